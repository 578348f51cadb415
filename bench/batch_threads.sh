#!/usr/bin/env bash
# batch_threads.sh: the CPU time of a -j 4 batch that reduces the colors of noisy icons,
# by default against the same batch with OMP_NUM_THREADS=1 (one quantizer thread a
# worker) and with --threads of every core; the goal is 1.2 times that of one thread.
# Usage: batch_threads.sh [--smoke] XPMTOOL   (--smoke: a few icons, one run, no goal)
set -euo pipefail
smoke=0
if [[ ${1:-} == --smoke ]]; then smoke=1; shift; fi
tool=$1
icons=40 runs=3
[[ $smoke -eq 1 ]] && icons=4 runs=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 96 x 96 icons of random samples: thousands of colors, reduced to a palette of 256.
for i in $(seq 1 "$icons"); do
  { printf 'P6\n96 96\n255\n'; head -c $((96 * 96 * 3)) /dev/urandom; } >"$work/icon$i.ppm"
done

# The least CPU time (user + system, the workers' included) of runs batches, in seconds.
cpu_seconds() {  # cpu_seconds ENV-ASSIGNMENT... -- ARGS...
  local env=() best=
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  for _ in $(seq 1 "$runs"); do
    rm -rf "$work/out"
    local TIMEFORMAT='%3U %3S' line
    line=$({ time env "${env[@]}" "$tool" convert -q --colors 256 -j 4 -o "$work/out" --to xpm "$@" "$work"/icon*.ppm >/dev/null; } 2>&1)
    local total
    total=$(awk '{ printf "%.3f", $1 + $2 }' <<<"$line")
    if [[ -z $best ]] || awk -v a="$total" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$total; fi
  done
  echo "$best"
}

bounded=$(cpu_seconds -- )
one=$(cpu_seconds OMP_NUM_THREADS=1 -- )
every=$(cpu_seconds -- --threads "$(nproc)")
ratio=$(awk -v a="$bounded" -v b="$one" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "ok" : "MISS") }')
[[ $smoke -eq 1 ]] && verdict="(smoke run)"

echo
echo "Batch of $icons noisy 96 x 96 icons to XPM, -j 4 (CPU seconds, the least of $runs runs):"
printf '  %-44s %8s\n' "default (one quantizer thread a worker)" "$bounded"
printf '  %-44s %8s\n' "OMP_NUM_THREADS=1" "$one"
printf '  %-44s %8s\n' "--threads $(nproc) (every core a worker)" "$every"
printf '  %-44s %8s %s\n' "default / OMP_NUM_THREADS=1 (goal <= 1.2)" "$ratio" "$verdict"
