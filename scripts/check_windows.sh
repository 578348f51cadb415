#!/usr/bin/env bash
# check_windows.sh: cross-compiles the filter, the stand-in kernel and the unit tests as
# 32-bit Windows programs with MinGW-w64, checks the filter's export table (DllMain 1,
# fltInfo 100, fltLoad 101, fltSave 102, then fltInfoWith 103, fltLoadWith 104,
# fltVersion 105 and fltSaveWith 106, nothing else), the kernel's (the nine krn
# services) and what each DLL imports, runs the unit tests and the Windows host tests
# under Wine, then makes the ZIP package and checks what it holds: a plain C host
# builds against it alone, and its krncheck.exe passes its kernel.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ensure_packages "${base_packages[@]}" g++-mingw-w64-i686-posix googletest unzip
ensure_i386_packages wine wine32:i386

dir="${XPMFILTER_BUILD_ROOT:-$root/build}/mingw-i686"
triplet=i686-w64-mingw32
started=$(date +%s)

# Wine runs with a prefix of the build's own (the configure step creates it), no
# display and no debug output. One wineserver, started before the programs and kept
# until the end, serves them all: each program then starts in a fraction of a second,
# and none waits for a server that another is still bringing up.
export WINEPREFIX="$dir/wineprefix" WINEDEBUG=-all DISPLAY= WAYLAND_DISPLAY=
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

echo "== windows (mingw-i686) build"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXPMFILTER_WERROR=ON -DXPMFILTER_BUILD_TESTS=ON \
  -DXPMFILTER_BUILD_TOOL=OFF -DXPMFILTER_GTEST_FROM_SOURCE=ON >/dev/null
wineserver -p </dev/null >/dev/null 2>&1 &
wine cmd /c exit 0 </dev/null >/dev/null 2>&1
# A linker warning (an unresolved stdcall name, say) fails the build as well.
log=$(cmake --build "$dir" -j "$jobs" 2>&1) || { echo "$log"; exit 1; }
if grep -qi 'warning' <<<"$log"; then echo "$log"; echo "FAIL: the build warns"; exit 1; fi
built=$(date +%s)

filter=$dir/filter/xpmfilter.dll kernel=$dir/kernel/imgkernel.dll
fail() { echo "FAIL: $*" >&2; exit 1; }
dump() { "$triplet-objdump" -p "$1"; }

# "ordinal name" for every named export, in the order of the ordinals, and every
# ordinal that has an address.
exports() {
  dump "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { base = $NF }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^\t\[/ { gsub(/[][]/, ""); print $1 + base, $2; next }
    names { names = 0 }' | sort -n
}
addresses() { dump "$1" | sed -n 's/.*+base\[ *\([0-9]*\)\].*/\1/p' | tr '\n' ' '; }
imported_dlls() { dump "$1" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' '; }
imported_names() { dump "$1" | awk '/^\tDLL Name:/ { dll = $3 } /^\t[0-9a-f]+\t +[0-9]+ +[_A-Za-z]/ { print dll, $NF }'; }

"$triplet-objdump" -f "$filter" | grep -q 'file format pei-i386' || fail "xpmfilter.dll is not a 32-bit DLL"

want=$'1 DllMain\n100 fltInfo\n101 fltLoad\n102 fltSave\n103 fltInfoWith\n104 fltLoadWith\n105 fltVersion\n106 fltSaveWith'
got=$(exports "$filter")
[ "$got" = "$want" ] || fail "xpmfilter.dll exports"$'\n'"$got"$'\n'"expected"$'\n'"$want"
[ "$(addresses "$filter")" = "1 100 101 102 103 104 105 106 " ] || fail "xpmfilter.dll has addresses at $(addresses "$filter")"
echo "ok: xpmfilter.dll exports DllMain @1, fltInfo @100, fltLoad @101, fltSave @102," \
  "fltInfoWith @103, fltLoadWith @104, fltVersion @105, fltSaveWith @106, nothing else"

# The filter imports the kernel and needs no compiler runtime DLL.
[ "$(imported_dlls "$filter")" = "KERNEL32.dll imgkernel.dll msvcrt.dll " ] ||
  fail "xpmfilter.dll imports $(imported_dlls "$filter")"
imported_names "$filter" | grep -q '^imgkernel.dll krnRead$' || fail "xpmfilter.dll does not import krnRead"
echo "ok: xpmfilter.dll imports its krn functions from imgkernel.dll"

# The shipped kernel exports the nine services and nothing else (the test hooks live in
# the testing kernel, kernel/testing/imgkernel.dll).
kernel_exports=$(exports "$kernel" | awk '{ print $2 }' | sort)
want_kernel=$(printf '%s\n' krnOpen krnRead krnSeek krnWrite krnClose krnAlloc krnFree \
  krnPutPalette krnGetPalette | sort)
[ "$kernel_exports" = "$want_kernel" ] ||
  fail "imgkernel.dll exports"$'\n'"$kernel_exports"$'\n'"expected"$'\n'"$want_kernel"
[ "$(imported_dlls "$kernel")" = "KERNEL32.dll msvcrt.dll " ] || fail "imgkernel.dll imports $(imported_dlls "$kernel")"
for fn in _wsopen_s _read _write _lseeki64 _close; do
  imported_names "$kernel" | grep -q "^msvcrt.dll $fn\$" || fail "imgkernel.dll does not use $fn"
done
echo "ok: imgkernel.dll exports the nine krn functions alone and opens files through _wsopen_s"


echo "== windows tests under Wine"
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 300
tested=$(date +%s)
echo "== windows package"
(cd "$dir" && cpack -G ZIP >/dev/null)
zip=$dir/xpmfilter-$(sed -n 's/^project(xpmfilter VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")-win32.zip
[ -f "$zip" ] || fail "cpack made no $zip"
top=$(basename "$zip" .zip)
listing=$(unzip -Z1 "$zip")
for f in README.txt bin/xpmfilter.dll bin/imgkernel.dll lib/xpmfilter.dll.a lib/imgkernel.dll.a \
         lib/xpmfilter.def include/xpmfilter/xpmfilter.h include/xpmfilter/imgkernel.h \
         include/xpmfilter/layout_check.h bin/krncheck.exe; do
  grep -qx "$top/$f" <<<"$listing" || fail "$(basename "$zip") lacks $f"
done
# The kernel checker is the one program a host author gets; no test program comes along.
if grep -v -x "$top/bin/krncheck.exe" <<<"$listing" | grep -Eqi '\.(exe|pdb|o|obj)$|krn_testing|/testing/'; then
  fail "$(basename "$zip") holds a test file:"$'\n'"$listing"
fi
unpacked=$dir/package-check
rm -rf "$unpacked" && mkdir -p "$unpacked" && unzip -q "$zip" -d "$unpacked"
pkg=$unpacked/$top
# The packaged DLLs are the ones checked above, with the same export tables.
[ "$(exports "$pkg/bin/xpmfilter.dll")" = "$want" ] || fail "the packaged xpmfilter.dll exports other names"
[ "$(exports "$pkg/bin/imgkernel.dll" | awk '{ print $2 }' | sort)" = "$want_kernel" ] ||
  fail "the packaged imgkernel.dll is not the shipped kernel"
cmp -s "$pkg/lib/xpmfilter.def" "$root/filter/xpmfilter.def" || fail "the packaged xpmfilter.def differs"
echo "ok: $(basename "$zip") holds the DLLs, import libraries, xpmfilter.def, headers, krncheck.exe and README.txt"
# The packaged checker passes the packaged kernel, every line.
check=$(cd "$pkg/bin" && wine krncheck.exe --threads 4 imgkernel.dll </dev/null 2>&1 | tr -d '\r') ||
  fail "the packaged krncheck.exe failed:"$'\n'"$check"
grep -Eq '^(fail|warn) ' <<<"$check" && fail "the packaged krncheck.exe on imgkernel.dll:"$'\n'"$check"
echo "ok: the packaged krncheck.exe passes the packaged imgkernel.dll"

# A plain C host builds against the package alone.
"$triplet-gcc" -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$pkg/include" \
  "$root/tests/windows/import_check.c" "$pkg/lib/xpmfilter.dll.a" "$pkg/lib/imgkernel.dll.a" \
  -o "$unpacked/import_check.exe"
echo "ok: a C host links against the packaged import libraries, with the 32-bit record layout"
"$triplet-gcc" -std=c11 -Wall -Wextra -Werror -shared -I"$pkg/include" \
  "$root/tests/windows/plugin_host.c" "$pkg/lib/xpmfilter.dll.a" "$pkg/lib/imgkernel.dll.a" \
  -o "$unpacked/plugin_host.dll"
echo "ok: a host that is a DLL with its own DllMain builds against the package"

now=$(date +%s)
echo "ok: the Windows part took $((now - started)) s: build $((built - started)) s," \
  "tests under Wine $((tested - built)) s, package $((now - tested)) s"
