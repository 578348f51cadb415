# package.cmake: the Windows package: `cpack` in a MinGW-w64 build makes a ZIP of the
# two DLLs, their import libraries, xpmfilter.def, the public headers and README.txt.
install(FILES ${PROJECT_SOURCE_DIR}/filter/xpmfilter.def
  DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows/README.txt DESTINATION . COMPONENT Development)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME xpmfilter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME xpmfilter-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# One folder of the package's name holds everything; the DLLs carry no debug sections.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
