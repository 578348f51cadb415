# wine.cmake: runs the Windows programs of a cross build under Wine: a prefix of the
# build's own, created once at configure time, with no display and no debug output.
find_program(XPMFILTER_WINE wine)
find_program(XPMFILTER_WINEBOOT wineboot)
find_program(XPMFILTER_WINESERVER wineserver)
if(NOT XPMFILTER_WINE OR NOT XPMFILTER_WINEBOOT OR NOT XPMFILTER_WINESERVER)
  message(FATAL_ERROR "the Windows tests run under Wine: install wine and wine32:i386")
endif()

set(XPMFILTER_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(xpmfilter_wine_env env WINEPREFIX=${XPMFILTER_WINEPREFIX} WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= WAYLAND_DISPLAY=)
# The first start of Wine makes the prefix; the tests, which start Wine side by side,
# then find it ready. system.reg is the last file that a finished start leaves.
if(NOT EXISTS ${XPMFILTER_WINEPREFIX}/system.reg)
  message(STATUS "Creating the Wine prefix ${XPMFILTER_WINEPREFIX}")
  execute_process(COMMAND ${xpmfilter_wine_env} ${XPMFILTER_WINEBOOT} -i
    RESULT_VARIABLE wineboot_result OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${xpmfilter_wine_env} ${XPMFILTER_WINESERVER} -w)
  if(NOT wineboot_result EQUAL 0 OR NOT EXISTS ${XPMFILTER_WINEPREFIX}/system.reg)
    message(FATAL_ERROR "wineboot could not create ${XPMFILTER_WINEPREFIX}")
  endif()
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${xpmfilter_wine_env} ${XPMFILTER_WINE})

# A Windows program finds the DLLs it imports beside itself.
function(xpmfilter_copy_runtime_dlls target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_RUNTIME_DLLS:${target}> $<TARGET_FILE_DIR:${target}>
    COMMAND_EXPAND_LISTS)
endfunction()
