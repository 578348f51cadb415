# guide_examples.cmake: the example programs of docs/hosts.md, written out of the guide's
# own text into the build, so that what the tests compile and run is what the guide shows.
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
