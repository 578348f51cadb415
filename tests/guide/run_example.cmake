# run_example.cmake: runs the guide's example host as the guide shows it: on the sample,
# then on its own copy, with the example kernel and with ours, and expects its lines and
# the same saved bytes every time. On Linux it also asks the system's loader which
# kernel the example host gets: the example's.
# usage: cmake -DHOST=... -DHOST_OURS=... -DSAMPLE=... -DDIR=... [-DEMULATOR=...] [-DWINDOWS=1] -P run_example.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/first ${DIR}/again ${DIR}/ours)
file(COPY ${SAMPLE} DESTINATION ${DIR})
get_filename_component(sample_name ${SAMPLE} NAME)

function(run_host host in out)
  execute_process(COMMAND ${EMULATOR} ${host} ${in} ${out} WORKING_DIRECTORY ${DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REPLACE "\r\n" "\n" output "${output}")
  set(want "${in}: 16 x 16, 8 bits per pixel\n7 colors\nsaved ${out}\n")
  if(NOT status EQUAL 0 OR NOT output STREQUAL want)
    message(FATAL_ERROR "${host} ${in} ${out}: status ${status}\n${output}${errors}\nexpected\n${want}")
  endif()
endfunction()

run_host(${HOST} ${sample_name} first/copy.xpm)
run_host(${HOST} first/copy.xpm again/copy.xpm)
run_host(${HOST_OURS} ${sample_name} ours/copy.xpm)
foreach(other again ours)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/first/copy.xpm ${DIR}/${other}/copy.xpm
    RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${other}/copy.xpm differs from first/copy.xpm")
  endif()
endforeach()

if(NOT WINDOWS)
  get_filename_component(host_dir ${HOST} DIRECTORY)
  execute_process(COMMAND env LD_TRACE_LOADED_OBJECTS=1 ${HOST} OUTPUT_VARIABLE loaded)
  if(NOT loaded MATCHES "libimgkernel\\.so\\.1 => ${host_dir}/libimgkernel\\.so\\.1")
    message(FATAL_ERROR "the example host does not get the example kernel:\n${loaded}")
  endif()
endif()
message(STATUS "ok: the example host, with the example kernel and with ours")
