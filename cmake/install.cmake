# install.cmake: what `cmake --install` puts in a prefix: the versioned filter and
# kernel libraries, the public headers, the CMake package and the pkg-config file.
include(CMakePackageConfigHelpers)

set_target_properties(xpmfilter imgkernel PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
if(WIN32)
  # xpmfilter.dll and imgkernel.dll, the names the module-definition file gives.
  set_target_properties(xpmfilter imgkernel PROPERTIES PREFIX "" IMPORT_PREFIX "")
endif()

# The headers live in include/xpmfilter/, in the tree and installed; a host writes
# #include <xpmfilter/xpmfilter.h>. They include each other by their bare names.
set(xpmfilter_public_headers
  ${PROJECT_SOURCE_DIR}/include/xpmfilter/xpmfilter.h
  ${PROJECT_SOURCE_DIR}/include/xpmfilter/imgkernel.h
  ${PROJECT_SOURCE_DIR}/include/xpmfilter/layout_check.h)
foreach(target xpmfilter imgkernel)
  target_include_directories(${target} INTERFACE
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
# Every host of the filter also needs the kernel: it opens the files it hands to fltInfo
# and the filter imports every krn function. Only for the installed package: in the
# build tree each program names its kernel, the shipped one or the testing one.
target_link_libraries(xpmfilter INTERFACE $<INSTALL_INTERFACE:xpmfilter::imgkernel>)

install(TARGETS xpmfilter imgkernel EXPORT xpmfilterTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(FILES ${xpmfilter_public_headers}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/xpmfilter COMPONENT Development)

set(xpmfilter_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/xpmfilter)
install(EXPORT xpmfilterTargets NAMESPACE xpmfilter::
  DESTINATION ${xpmfilter_cmakedir} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/xpmfilterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/xpmfilterConfig.cmake
  INSTALL_DESTINATION ${xpmfilter_cmakedir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/xpmfilterConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/xpmfilterConfig.cmake
  ${PROJECT_BINARY_DIR}/xpmfilterConfigVersion.cmake
  DESTINATION ${xpmfilter_cmakedir} COMPONENT Development)

file(RELATIVE_PATH xpmfilter_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" xpmfilter_pc_to_prefix "${xpmfilter_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/xpmfilter.pc.in ${PROJECT_BINARY_DIR}/xpmfilter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/xpmfilter.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

if(TARGET xpmtool)
  install(FILES ${PROJECT_SOURCE_DIR}/host/xpmtool.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
