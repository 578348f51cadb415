#!/usr/bin/env bash
# check_install.sh: installs a build into a fresh prefix (libraries without a run path,
# krncheck, which must pass the installed kernel), then builds two hosts against
# the installed tree only: tiny_host through find_package(xpmfilter), which probes and
# loads a small XPM and checks two pixels, and c_consumer through pkg-config, which probes
# it. The installed xpmtool runs too.
# usage: check_install.sh BUILD-DIR LIBDIR WITH-TOOL(0|1) GENERATOR CC CXX [C-FLAGS [CXX-FLAGS]]
set -euo pipefail
build=$1 libdir=$2 with_tool=$3 generator=$4 cc=$5 cxx=$6 cflags=${7:-} cxxflags=${8:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
sample=$here/tiny.xpm
expected="fltInfo 1: 4 x 3, 8 bits per pixel, 12 bytes"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_output() {  # expect_output WHAT EXPECTED COMMAND...
  local what=$1 want=$2 got; shift 2
  got=$("$@") || fail "$what exited with $?: $got"
  [ "$got" = "$want" ] || fail "$what printed '$got', expected '$want'"
  echo "ok: $what"
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# Versioned libraries with their SONAME and links, headers, package files.
for lib in xpmfilter imgkernel; do
  real=$prefix/$libdir/lib$lib.so.1.1.0
  [ -f "$real" ] || fail "lib$lib.so.1.1.0 is not installed"
  [ "$(readlink "$prefix/$libdir/lib$lib.so.1")" = "lib$lib.so.1.1.0" ] || fail "lib$lib.so.1 link"
  [ "$(readlink "$prefix/$libdir/lib$lib.so")" = "lib$lib.so.1" ] || fail "lib$lib.so link"
  readelf -d "$real" | grep -q "SONAME.*\[lib$lib\.so\.1\]" || fail "lib$lib has no SONAME lib$lib.so.1"
  # No run path: the installed filter finds the kernel that the host loaded, or the
  # one the system's loader finds, never the build tree's.
  if readelf -d "$real" | grep -Eq '\((RPATH|RUNPATH)\)'; then
    fail "the installed lib$lib carries a run path: $(readelf -d "$real" | grep -E 'R(UN)?PATH')"
  fi
done
for f in include/xpmfilter/xpmfilter.h include/xpmfilter/imgkernel.h \
         "$libdir/cmake/xpmfilter/xpmfilterConfig.cmake" \
         "$libdir/cmake/xpmfilter/xpmfilterConfigVersion.cmake" \
         "$libdir/pkgconfig/xpmfilter.pc"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
# The installed kernel is the shipped one, without the test hooks.
nm -D --defined-only "$prefix/$libdir/libimgkernel.so.1.1.0" | grep -q krnTest &&
  fail "the installed libimgkernel has the test hooks"
echo "ok: installed tree"

# The installed kernel checker passes the installed kernel, every line.
[ -x "$prefix/bin/krncheck" ] || fail "krncheck is not installed"
check=$("$prefix/bin/krncheck" --threads 4 "$prefix/$libdir/libimgkernel.so.1") || fail "krncheck failed:"$'\n'"$check"
grep -Eq '^(fail|warn) ' <<<"$check" && fail "krncheck on the installed kernel:"$'\n'"$check"
echo "ok: the installed krncheck passes the installed kernel"

cmake -S "$here" -B "$work/build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" >/dev/null
cmake --build "$work/build" >/dev/null
expect_output "find_package host" "$expected"$'\n'"fltLoad 1: 3 rows, (3,0) #0000FF (1,1) #FF0000" \
  "$work/build/tiny_host" "$sample"

# pkg-config gives no run path, so the loader is told where the libraries are.
read -r -a pc_flags <<<"$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs xpmfilter)"
read -r -a c_flags <<<"$cflags"
"$cc" "${c_flags[@]}" -std=c11 -pedantic -Wall -Wextra -Werror "$here/c_consumer.c" \
  "${pc_flags[@]}" -o "$work/c_consumer"
expect_output "pkg-config host" "$expected" env LD_LIBRARY_PATH="$prefix/$libdir" "$work/c_consumer" "$sample"

if [ "$with_tool" = 1 ]; then
  [ -f "$prefix/share/man/man1/xpmtool.1" ] || fail "the manual page is not installed"
  if readelf -d "$prefix/bin/xpmtool" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "the installed xpmtool's run path names the build tree"
  fi
  # The installed tool finds the installed filter on its own.
  cp "$sample" "$work/tiny.xpm"
  expect_output "installed xpmtool" "tiny.xpm: XPM, 4 x 3, 8 bits per pixel, 12 bytes; 3 colors, 1 character per pixel, keys c; a file of 199 bytes" \
    sh -c 'cd "$1" && "$2" info tiny.xpm' sh "$work" "$prefix/bin/xpmtool"
fi
