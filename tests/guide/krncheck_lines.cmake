# krncheck_lines.cmake: the guide's table of krncheck's lines names exactly the lines that
# krncheck prints, in their order.
# usage: cmake -DKRNCHECK=... -DKERNEL=... -DGUIDE=docs/hosts.md [-DEMULATOR=...] -P krncheck_lines.cmake
execute_process(COMMAND ${EMULATOR} ${KRNCHECK} ${KERNEL} OUTPUT_VARIABLE output)
string(REGEX MATCHALL "(^|\n)(pass|warn|fail|skip) [a-z-]+:" printed "${output}")
list(TRANSFORM printed REPLACE "^\n?[a-z]+ ([a-z-]+):$" "\\1")
file(READ ${GUIDE} guide)
string(FIND "${guide}" "| Line | What is tried |" start)
string(SUBSTRING "${guide}" ${start} -1 table)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
string(REGEX MATCHALL "\n\\| `[a-z-]+` \\|" listed "${table}")
list(TRANSFORM listed REPLACE "^\n\\| `([a-z-]+)` \\|$" "\\1")
if(NOT printed STREQUAL listed OR printed STREQUAL "")
  message(FATAL_ERROR "krncheck prints the lines\n  ${printed}\nthe guide's table lists\n  ${listed}")
endif()
