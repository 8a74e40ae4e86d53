#!/usr/bin/env bash
# Whole-process timing of vortlin-check against vortlin on a deck written by
# makedeck.py (1000 stations unless told): the two programs run in turn, run
# by run, and each pair's ratio is taken, so that a drift in the machine's
# speed moves both alike. Bash's own clock times each process to the
# millisecond (/usr/bin/time reads only hundredths, too coarse for runs of
# 60 ms). Prints the medians of both and of the ratios.
#
#   bench/checkrun.sh path/to/vortlin-check path/to/vortlin [pairs] [stations]
set -euo pipefail
usage="usage: checkrun.sh path/to/vortlin-check path/to/vortlin [pairs] [stations]"
check=$(realpath "${1:?$usage}")
program=$(realpath "${2:?$usage}")
pairs=${3:-21}
stations=${4:-1000}
here=$(dirname "$(realpath "$0")")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/makedeck.py" "$stations" "$work/deck.ccl"
cd "$work"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

TIMEFORMAT=%3R
checks=() programs=() ratios=()
"$check" deck.ccl >/dev/null 2>&1 || true  # one run unmeasured: the files in the cache
for ((r = 1; r <= pairs; r++)); do
  c=$({ time "$check" deck.ccl >/dev/null 2>&1; } 2>&1)
  v=$({ time "$program" <<<deck.ccl >/dev/null 2>&1; } 2>&1)
  checks+=("$c") programs+=("$v")
  ratios+=("$(awk -v c="$c" -v v="$v" 'BEGIN { printf "%.4f", c / v }')")
done
echo "vortlin-check $(printf '%s\n' "${checks[@]}" | median) s, vortlin $(printf '%s\n' "${programs[@]}" | median) s," \
  "ratio $(printf '%s\n' "${ratios[@]}" | median) (medians of $pairs pairs, $stations stations)"
