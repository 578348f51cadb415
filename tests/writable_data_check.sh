#!/usr/bin/env bash
# writable_data_check.sh: fails when a built library or archive of the filter holds a
# writable data object of its own (in .data, .bss or their thread-local forms): every
# call keeps its state on its own stack, so that calls may run at once.
# Usage: writable_data_check.sh FILE...
set -euo pipefail

# What the toolchain itself puts there, never ours: the C runtime's start and end
# files (__dso_handle, the handle of our atexit registrations; completed.0, the flag
# that runs the destructors once; __TMC_END__, the end of the transactional clone
# table), and the compiler's pointer to the C++ personality routine that unwinding
# uses. The sections .data.rel.ro* are read-only once relocated and do not count.
allowed='^(__dso_handle|completed\.0|__TMC_END__|DW\.ref\.__gxx_personality_v0)$'

status=0
for file in "$@"; do
  found=$(objdump -t "$file" |
    awk '$0 ~ / O / {
           for (i = 1; i <= NF; i++)
             if ($i ~ /^\.(data|bss|tdata|tbss)/ && $i !~ /^\.data\.rel\.ro/) { print $NF; break }
         }' |
    grep -Ev "$allowed" | sort -u || true)
  if [[ -n $found ]]; then
    echo "$file: writable data of its own:"
    c++filt <<<"$found" | sed 's/^/  /'
    status=1
  else
    echo "$file: no writable data of its own"
  fi
done
exit $status
