#!/usr/bin/env bash
# bench.sh: builds the benchmark program in Release and runs it: our loader and saver
# against libXpm and SDL2_image on the same generated files, then the table of ratios;
# then bench/batch_threads.sh, the CPU time of an xpmtool batch against one quantizer
# thread a worker.
# Arguments are passed on to the program (Google Benchmark flags, or --smoke). JOBS=N
# bounds the build jobs.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ensure_packages "${base_packages[@]}" libbenchmark-dev libxpm-dev libsdl2-image-dev

dir="${XPMFILTER_BUILD_ROOT:-$root/build}/bench"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXPMFILTER_BUILD_BENCH=ON \
  -DXPMFILTER_BUILD_TESTS=OFF -DXPMFILTER_BUILD_TOOL=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target xpm_bench xpmtool
"$dir/bench/xpm_bench" --benchmark_color=false --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true "$@"
bash "$root/bench/batch_threads.sh" "$dir/host/xpmtool"
