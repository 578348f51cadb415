# run_replaced.cmake: runs the guide's example host with a kernel that renames a wider
# file over its input once the probe has closed it; the host reports the 16 x 16 probe,
# then the load's -9, and saves nothing.
# usage: cmake -DHOST=... -DKERNEL_DIR=... -DSAMPLE=... -DDIR=... -P run_replaced.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
file(COPY_FILE ${SAMPLE} ${DIR}/in.xpm)
string(REPEAT "a" 64 row)
file(WRITE ${DIR}/wider.xpm "/* XPM */\nstatic char *wider[] = {\n\"64 16 1 1\",\n\"a c red\",\n")
foreach(y RANGE 15)
  file(APPEND ${DIR}/wider.xpm "\"${row}\",\n")
endforeach()
file(APPEND ${DIR}/wider.xpm "};\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${KERNEL_DIR}
  EXAMPLE_REPLACE_FROM=${DIR}/wider.xpm EXAMPLE_REPLACE_TO=${DIR}/in.xpm
  ${HOST} in.xpm out.xpm WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT output STREQUAL "in.xpm: 16 x 16, 8 bits per pixel\n"
   OR NOT errors MATCHES "in.xpm: changed since the probe, or failed \\(-9\\)" OR EXISTS ${DIR}/out.xpm)
  message(FATAL_ERROR "status ${status}\n${output}${errors}")
endif()
