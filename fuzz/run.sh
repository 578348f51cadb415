#!/usr/bin/env bash
# run.sh: builds the libFuzzer targets with clang 14 and runs one target, or all of
# them side by side, for the given number of minutes (a decimal such as 0.5 is fine),
# starting from the generated seed corpus, with any further arguments passed on to
# libFuzzer (-fork=3, say). Any crash, leak or timeout fails the run.
#   bash fuzz/run.sh fuzz_info|fuzz_load|fuzz_load_x11|fuzz_load_details|fuzz_save|fuzz_save_with|fuzz_host|all MINUTES [FLAG...]
# "check" is the test command's stage, the same on every run: each target replays the
# inputs of fuzz/regressions/TARGET/, then makes a fixed number of runs from a fixed seed.
#   bash fuzz/run.sh check
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

if [ $# -eq 1 ] && [ "$1" = check ]; then
  target=all check=1
elif [ $# -ge 2 ] && [ "$1" != check ]; then
  target=$1 check=0
  seconds=$(awk -v m="$2" 'BEGIN { s = int(m * 60 + 0.5); if (s < 1) s = 1; print s }')
  shift 2
  extra=("$@")
else
  echo "usage: $0 TARGET|all MINUTES [FLAG...]" >&2
  echo "       $0 check" >&2
  exit 2
fi

ensure_packages "${base_packages[@]}" clang-14 libclang-rt-14-dev
out="${XPMFILTER_BUILD_ROOT:-$root/build}/fuzz"
mkdir -p "$out" && out=$(cd "$out" && pwd)
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$out/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXPMFILTER_BUILD_FUZZ=ON -DXPMFILTER_WERROR=ON \
  -DXPMFILTER_BUILD_TESTS=OFF -DXPMFILTER_BUILD_TOOL=OFF >/dev/null
if ! cmake --build "$out/build" -j "$jobs" --target fuzz_all >"$out/build.log" 2>&1; then
  cat "$out/build.log" >&2
  exit 1
fi

all_targets=()
for t in fuzz_info fuzz_load fuzz_load_x11 fuzz_load_details fuzz_save fuzz_save_with fuzz_host; do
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
mkdir -p "$out/seeds/xpm" "$out/seeds/save" "$out/seeds/host" "$out/seeds/save_with"
"$out/build/fuzz/make_seeds" "$out/seeds/xpm" "$out/seeds/save" "$out/seeds/host" "$out/seeds/save_with"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The runs of each target in the check, from seed 1: each takes some 20 seconds.
declare -A check_runs=([fuzz_info]=60000 [fuzz_load]=40000 [fuzz_load_x11]=40000 [fuzz_load_details]=30000 [fuzz_save]=40000 [fuzz_save_with]=40000 [fuzz_host]=40000)
regressions="$root/fuzz/regressions"
fixed_addresses=()
setarch "$(uname -m)" -R true 2>/dev/null && fixed_addresses=(setarch "$(uname -m)" -R)
for dir in "$regressions"/*/; do
  [ -d "$dir" ] || continue
  name=$(basename "$dir")
  if [ -z "${check_runs[$name]+set}" ]; then
    echo "$regressions/$name: no fuzz target of that name" >&2
    exit 2
  fi
done

fuzz_one() {  # fuzz_one TARGET: runs it, logs to $out/TARGET.log
  local t=$1 seeds=("$out/seeds/xpm")
  [ "$t" = fuzz_save ] && seeds=("$out/seeds/save")
  [ "$t" = fuzz_save_with ] && seeds=("$out/seeds/save_with")
  # The host reads XPM files too.
  [ "$t" = fuzz_host ] && seeds=("$out/seeds/host" "$out/seeds/xpm")
  local program=("$out/build/fuzz/$t" -timeout=10 -rss_limit_mb=2048 -max_len=65536
    -artifact_prefix="$out/artifacts/$t/")
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t" "$out/tmp/$t"
  export TMPDIR="$out/tmp/$t"
  if [ "$check" = 0 ]; then
    "${program[@]}" -max_total_time="$seconds" -print_final_stats=1 "${extra[@]}" \
      "$out/corpus/$t" "${seeds[@]}" >"$out/$t.log" 2>&1
    return
  fi
  # Every input a fuzzer has flagged, as file arguments: each runs once.
  local found=()
  [ -d "$regressions/$t" ] && mapfile -t found < <(find "$regressions/$t" -type f | LC_ALL=C sort)
  : >"$out/$t.log"
  if [ ${#found[@]} -gt 0 ]; then
    "${program[@]}" "${found[@]}" >>"$out/$t.log" 2>&1 || return 1
  fi
  # A corpus of the seeds alone and an empty TMPDIR, so that no earlier run changes
  # what this one does; no reloading of the corpus on a timer, and the addresses without
  # randomization where the system lets us (loops over buffers run by their alignment).
  # The scratch files are named relative to the empty TMPDIR, so that no byte of the
  # checkout's own path reaches compared code (and from there libFuzzer's mutations):
  # the runs are the same in every clone.
  rm -rf "$out/check/$t" "$TMPDIR"
  mkdir -p "$out/check/$t" "$TMPDIR"
  (cd "$TMPDIR" && TMPDIR=. "${fixed_addresses[@]}" "${program[@]}" -seed=1 -runs="${check_runs[$t]}" \
    -reload=0 -print_final_stats=1 "$out/check/$t" "${seeds[@]}") >>"$out/$t.log" 2>&1
  echo "${#found[@]}" >"$out/check/$t.replayed"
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
    # -fork prints no final statistics; its last status line counts the runs.
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9][0-9]*\): .*/\1/p' "$out/$t.log" | tail -1)
    if [ "$check" = 1 ]; then
      echo "$t: inputs of fuzz/regressions/$t: $(cat "$out/check/$t.replayed"), then ${runs:-?} executions from seed 1, no finding"
    else
      echo "$t: ${seconds}s, ${runs:-?} executions, no finding"
    fi
  else
    failed=1
    echo "$t: FAILED; log $out/$t.log, inputs in $out/artifacts/$t/" >&2
    grep -E 'ERROR|finding|SUMMARY|Test unit written' "$out/$t.log" | head -20 >&2 || true
  fi
done
exit $failed
