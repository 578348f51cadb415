#!/usr/bin/env bash
# run.sh: builds the libFuzzer targets with clang 14 and runs one target, or all of
# them side by side, for the given number of minutes (a decimal such as 0.5 is fine),
# starting from the generated seed corpus. Any crash, leak or timeout fails the run.
#   bash fuzz/run.sh fuzz_info|fuzz_load|fuzz_load_x11|fuzz_save|fuzz_host|all MINUTES
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

if [ $# -ne 2 ]; then
  echo "usage: $0 TARGET|all MINUTES" >&2
  exit 2
fi
target=$1
seconds=$(awk -v m="$2" 'BEGIN { s = int(m * 60 + 0.5); if (s < 1) s = 1; print s }')

ensure_packages "${base_packages[@]}" clang-14 libclang-rt-14-dev
out="${XPMFILTER_BUILD_ROOT:-$root/build}/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$out/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXPMFILTER_BUILD_FUZZ=ON -DXPMFILTER_WERROR=ON \
  -DXPMFILTER_BUILD_TESTS=OFF -DXPMFILTER_BUILD_TOOL=OFF >/dev/null
if ! cmake --build "$out/build" -j "$jobs" --target fuzz_all >"$out/build.log" 2>&1; then
  cat "$out/build.log" >&2
  exit 1
fi

all_targets=()
for t in fuzz_info fuzz_load fuzz_load_x11 fuzz_save fuzz_host; do
  [ -x "$out/build/fuzz/$t" ] && all_targets+=("$t")
done
if [ "$target" = all ]; then
  targets=("${all_targets[@]}")
elif [ -x "$out/build/fuzz/$target" ]; then
  targets=("$target")
else
  echo "no fuzz target $target (built: ${all_targets[*]})" >&2
  exit 2
fi

# The seeds are made afresh on every run; what a run finds is kept in the corpus.
mkdir -p "$out/seeds/xpm" "$out/seeds/save" "$out/seeds/host"
"$out/build/fuzz/make_seeds" "$out/seeds/xpm" "$out/seeds/save" "$out/seeds/host"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

fuzz_one() {  # fuzz_one TARGET: runs it, logs to $out/TARGET.log
  local t=$1 seeds=("$out/seeds/xpm")
  [ "$t" = fuzz_save ] && seeds=("$out/seeds/save")
  # The host reads XPM files too.
  [ "$t" = fuzz_host ] && seeds=("$out/seeds/host" "$out/seeds/xpm")
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t" "$out/tmp/$t"
  TMPDIR="$out/tmp/$t" "$out/build/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$t/" "$out/corpus/$t" "${seeds[@]}" >"$out/$t.log" 2>&1
}

pids=()
for t in "${targets[@]}"; do
  fuzz_one "$t" & pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log" | tail -1)
    echo "$t: ${seconds}s, ${runs:-?} executions, no finding"
  else
    failed=1
    echo "$t: FAILED; log $out/$t.log, inputs in $out/artifacts/$t/" >&2
    grep -E 'ERROR|finding|SUMMARY|Test unit written' "$out/$t.log" | head -20 >&2 || true
  fi
done
exit $failed
