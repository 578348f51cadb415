#!/usr/bin/env bash
# xvfb.sh: a virtual X server for the tests that read XPM through a real one.
#   xvfb.sh start DIR   starts Xvfb on a display it picks itself, which is free, and
#                       writes its number to DIR/display and the server's pid to DIR/pid
#   xvfb.sh stop DIR    stops that server
set -euo pipefail
dir=$2
case $1 in
start)
  mkdir -p "$dir"
  rm -f "$dir/display" "$dir/pid"
  # -displayfd: the server picks a free display and writes its number once it listens.
  exec 3>"$dir/display.tmp"
  Xvfb -displayfd 3 -screen 0 64x64x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 3>&3 &
  echo $! >"$dir/pid"
  exec 3>&-
  for _ in $(seq 100); do
    if [ -s "$dir/display.tmp" ]; then
      mv "$dir/display.tmp" "$dir/display"
      exit 0
    fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
  ;;
stop)
  if [ -s "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/pid" "$dir/display"
  fi
  ;;
*)
  echo "usage: xvfb.sh start|stop DIR" >&2
  exit 2
  ;;
esac
