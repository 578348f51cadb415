# guide_examples.cmake: the example programs of docs/hosts.md, written out of the guide's
# own text into the build and its hosts tested, so that the tests run what the guide shows.
set(xpmfilter_guide ${PROJECT_SOURCE_DIR}/docs/hosts.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${xpmfilter_guide})

# Writes the guide's C block that begins with "/* NAME:" to OUT.
function(xpmfilter_guide_example name out)
  file(READ ${xpmfilter_guide} guide)
  set(fence "```c\n")
  string(FIND "${guide}" "${fence}/* ${name}:" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "docs/hosts.md has no C block that begins with /* ${name}:")
  endif()
  string(LENGTH "${fence}" fence_length)
  math(EXPR start "${start} + ${fence_length}")
  string(SUBSTRING "${guide}" ${start} -1 rest)
  string(FIND "${rest}" "\n```" end)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${rest}" 0 ${end} code)
  file(CONFIGURE OUTPUT ${out} CONTENT "${code}" @ONLY)
endfunction()

# The guide's host example_STEM.c written out of the guide into SRC and built with our
# kernel and the filter into RUN/STEM; the test guide_example_STEM runs the calling
# folder's run_STEM.cmake on it, with the guide and a folder of its own for the files.
function(xpmfilter_guide_host stem src run)
  set(target example_${stem})
  xpmfilter_guide_example(${target}.c ${src}/${target}.c)
  add_executable(${target} ${src}/${target}.c)
  target_link_libraries(${target} PRIVATE imgkernel xpmfilter)
  set_target_properties(${target} PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF RUNTIME_OUTPUT_DIRECTORY ${run}/${stem})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  if(WIN32)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:xpmfilter> $<TARGET_FILE:imgkernel>
        $<TARGET_FILE_DIR:${target}>)
  endif()
  add_test(NAME guide_${target} COMMAND ${CMAKE_COMMAND}
    -DHOST=$<TARGET_FILE:${target}> -DGUIDE=${xpmfilter_guide} -DDIR=${CMAKE_CURRENT_BINARY_DIR}/${stem}
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -P ${CMAKE_CURRENT_SOURCE_DIR}/run_${stem}.cmake)
endfunction()
