#!/usr/bin/env bash
# run.sh: the main job on the bundled sample: installs what the build needs, builds
# everything that `cmake --install` installs (the filter, the kernel, xpmtool,
# krncheck), shows what the filter reports about samples/sunrise.xpm, and converts it to
# build/sunrise.png. JOBS=N bounds the build's jobs.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ensure_packages "${base_packages[@]}"

dir="${XPMFILTER_BUILD_ROOT:-$root/build}/release"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXPMFILTER_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null

cd "$root"
"$dir/host/xpmtool" info samples/sunrise.xpm
"$dir/host/xpmtool" convert samples/sunrise.xpm build/sunrise.png
echo "wrote build/sunrise.png"
