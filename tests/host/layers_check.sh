#!/usr/bin/env bash
# layers_check.sh: fails when xpmtool's code crosses its layers: the image formats
# (host/image/) include nothing of the commands (host/) and nothing of the system
# (host/sys/); the system includes nothing of either layer above it; both may include
# the rooms below them (message.h, named_file.h, fd_io.h), which include nothing of a
# layer; the system calls are retried after EINTR in fd_io alone, and temporary paths
# are removed (unlink, rmdir, remove) in cleanup alone.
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

rooms='message|named_file|fd_io'
report "image/ includes a file of the commands or of sys/" \
  "$(sources image | xargs grep -nE '#include "host/' | grep -vE "#include \"host/(image/[a-z0-9_]+|$rooms)\.h\"" || true)"
report "sys/ includes a file of a layer above it" \
  "$(sources sys | xargs grep -nE '#include "host/' | grep -vE "#include \"host/(sys/[a-z0-9_]+|$rooms)\.h\"" || true)"
report "a room below the layers includes a file of a layer" \
  "$(grep -nE '#include "host/' message.* named_file.h fd_io.* | grep -vE "#include \"host/($rooms)\.h\"" || true)"
report "EINTR outside fd_io" \
  "$(sources . | grep -v '^\./fd_io\.' | xargs grep -nw EINTR || true)"
# A call of the function itself, not of a member (TempPath's remove) through . or ->.
report "a path removed outside sys/cleanup" \
  "$(sources . | grep -vE '^\./sys/cleanup\.(h|cpp)$' |
     xargs grep -nE '(^|[^[:alnum:]_.>])(unlink|unlinkat|rmdir|remove|remove_all)[[:space:]]*\(' || true)"

[[ $status -eq 0 ]] && echo "the layers of host/ hold"
exit $status
