#!/usr/bin/env bash
# Whole-process timing of vortlin on a 1000-station deck (two fits of a
# system of order 3000): the deck is written by makedeck.py into a temporary
# folder, the program answers the prompt from a pipe, and /usr/bin/time -v
# measures each run. Prints every run's wall time and the median.
#
#   bench/wholerun.sh path/to/vortlin [runs] [stations]
set -euo pipefail
program=$(realpath "${1:?usage: wholerun.sh path/to/vortlin [runs] [stations]}")
runs=${2:-7}
stations=${3:-1000}
here=$(dirname "$(realpath "$0")")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/makedeck.py" "$stations" "$work/deck.ccl"
cd "$work"

walls=()
for ((r = 1; r <= runs; r++)); do
  printf 'deck.ccl\n' | /usr/bin/time -v -o time.txt "$program" >console.txt 2>stderr.txt
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt | awk -F: '{ print $(NF-1) * 60 + $NF }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
  echo "run $r: ${wall} s wall, ${rss} kB"
  walls+=("$wall")
done
median=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median of $runs runs: $median s wall ($stations stations, threads: ${OMP_NUM_THREADS:-default})"
grep -a "Condition number" console.txt | tr -d '\r'
