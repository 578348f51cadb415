#!/usr/bin/env bash
# layers_check.sh: fails when xpmtool's code crosses its layers: the image formats
# (host/image/) include nothing of the commands (host/) and of the system (host/sys/)
# only fd_io; the system includes nothing of either layer above it; the system calls
# are retried after EINTR in fd_io alone, and temporary paths are removed (unlink,
# rmdir, remove) in cleanup alone.
# Usage: layers_check.sh SOURCE-DIR
set -euo pipefail
cd "$1/host"

status=0
report() {  # report WHAT FINDINGS
  [[ -z $2 ]] && return 0
  echo "$1:"
  sed 's/^/  /' <<<"$2"
  status=1
}

sources() { find "$@" -name '*.h' -o -name '*.cpp'; }

report "image/ includes a file of the commands, or of sys/ other than fd_io.h" \
  "$(sources image | xargs grep -nE '#include "host/' | grep -vE '#include "host/(image/[a-z_]+|sys/fd_io|named_file)\.h"' || true)"
report "sys/ includes a file of a layer above it" \
  "$(sources sys | xargs grep -nE '#include "host/' | grep -vE '#include "host/(sys/[a-z_]+|named_file)\.h"' || true)"
report "named_file.h includes a file of a layer" \
  "$(grep -nE '#include "host/' named_file.h || true)"
report "EINTR outside sys/fd_io" \
  "$(sources . | grep -v '^\./sys/fd_io\.' | xargs grep -nw EINTR || true)"
# A call of the function itself, not of a member (TempPath's remove) through . or ->.
report "a path removed outside sys/cleanup" \
  "$(sources . | grep -vE '^\./sys/cleanup\.(h|cpp)$' |
     xargs grep -nE '(^|[^[:alnum:]_.>])(unlink|unlinkat|rmdir|remove|remove_all)[[:space:]]*\(' || true)"

[[ $status -eq 0 ]] && echo "the layers of host/ hold"
exit $status
