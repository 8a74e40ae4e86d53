#!/usr/bin/env bash
# Whole-process timing of vortlin over deck sizes and thread counts: for
# each size a deck from makedeck.py, for each thread count (OMP_NUM_THREADS)
# the median wall time of several runs (the clock read around each run). With a second
# program the two are run in turn, run by run, and their ratio is printed.
#
#   bench/threadsweep.sh path/to/vortlin [other/vortlin] [runs]
# Sizes and thread counts: STATIONS="40 100 250 500 1000", THREADS="1 2 4 8 15".
set -euo pipefail
first=$(realpath "${1:?usage: threadsweep.sh path/to/vortlin [other/vortlin] [runs]}")
second=${2:+$(realpath "$2")}
runs=${3:-5}
here=$(dirname "$(realpath "$0")")
stations=${STATIONS:-40 100 250 500 1000}
threads=${THREADS:-1 2 4 8 15}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

wall() {  # program, threads: one run's wall seconds
  local start end
  start=$(date +%s%N)
  printf 'deck.ccl\n' | OMP_NUM_THREADS=$2 "$1" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%8s %7s %10s' stations threads first
[[ -n $second ]] && printf ' %10s %7s' second ratio
printf '\n'
for s in $stations; do
  python3 "$here/makedeck.py" "$s" deck.ccl
  for t in $threads; do
    a=() b=()
    for ((r = 1; r <= runs; r++)); do
      a+=("$(wall "$first" "$t")")
      [[ -n $second ]] && b+=("$(wall "$second" "$t")")
    done
    ma=$(printf '%s\n' "${a[@]}" | median)
    printf '%8s %7s %10s' "$s" "$t" "$ma"
    if [[ -n $second ]]; then
      mb=$(printf '%s\n' "${b[@]}" | median)
      printf ' %10s %7.2f' "$mb" "$(awk -v x="$ma" -v y="$mb" 'BEGIN { print (y > 0) ? x / y : 0 }')"
    fi
    printf '\n'
  done
done
