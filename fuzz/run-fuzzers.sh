#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset) and runs them for a bounded time
# on seeds made from the example decks and the test fixtures, and on the
# committed seeds under fuzz/seeds/. Any finding (a crash, a sanitizer
# report, a failed check, a hang or running out of memory) fails the script,
# and the input that caused it is kept under the build folder.
#
#   fuzz/run-fuzzers.sh               the short run: every target side by side
#                                     for VORTLIN_FUZZ_SECONDS (default 60)
#   fuzz/run-fuzzers.sh long MINUTES  a campaign: MINUTES per target, at most
#                                     VORTLIN_FUZZ_JOBS targets at a time
#                                     (default 4); what each target finds is
#                                     kept in the corpus folder for the next
#                                     campaign
#   fuzz/run-fuzzers.sh merge         minimises the kept corpora, with the
#                                     committed seeds, into fuzz/seeds/
#
#   VORTLIN_FUZZ_BUILD    build folder (default build/fuzz, the preset's own)
#   VORTLIN_FUZZ_CORPUS   the kept corpora, outside the build folder
#                         (default ~/.cache/vortlin-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-short}
case "$mode" in
  short) seconds=${VORTLIN_FUZZ_SECONDS:-60} ;;
  long)
    if ! [[ "${2:-}" =~ ^[1-9][0-9]*$ ]]; then
      echo "usage: $0 long MINUTES" >&2
      exit 2
    fi
    seconds=$(($2 * 60))
    ;;
  merge) ;;
  *)
    echo "usage: $0 [long MINUTES | merge]" >&2
    exit 2
    ;;
esac
build=${VORTLIN_FUZZ_BUILD:-build/fuzz}
kept=${VORTLIN_FUZZ_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/vortlin-fuzz}
jobs=${VORTLIN_FUZZ_JOBS:-4}

if [ "$build" = build/fuzz ]; then
  cmake --preset fuzz
else
  cmake --preset fuzz -B "$build"
fi
cmake --build "$build" -j8 --target fuzzers

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$build/fuzz-results"

shopt -s nullglob
decks=(examples/*.ccl tests/fixtures/golden/*/*.ccl tests/fixtures/decks/*.ccl)

# Seeds, made afresh from the decks for every run.
seeddeck() {
  mkdir -p "$1"
  local k=0
  for deck in "${decks[@]}"; do cp "$deck" "$1/deck$((k++))"; done
  # One point beyond the table's 1000, in few enough bytes for the length
  # the target is given.
  { echo LOADING; printf '0 1\n%.0s' $(seq 1001); } >"$1/thousandandone"
}

seedreada() {
  # Two leading bytes: a 132-character variable, then packets of 7 and of
  # 1 byte, so that terminators fall on packet boundaries.
  mkdir -p "$1"
  local k=0
  for deck in "${decks[@]}"; do
    { printf '\204\006'; cat "$deck"; } >"$1/lines$((k++))"
    { printf '\204\000'; head -c 60 "$deck"; } >"$1/lines$((k++))"
  done
}

seedfreeread() {
  # Every distinct word of the decks, one per seed.
  mkdir -p "$1"
  local k=0
  while IFS= read -r word; do
    printf '%s' "$word" >"$1/word$((k++))"
  done < <(cat "${decks[@]}" | tr -s ' \t\r' '\n\n\n' | sort -u | head -n 2000)
}

seedfit() {
  mkdir -p "$1"
  "$build/fuzz/fitseeds" "$1" "${decks[@]}"
}

seedwingfile() {
  # The example wings and the test wings.
  mkdir -p "$1"
  local k=0
  for wing in examples/wings/*.toml tests/fixtures/wings/*.toml; do cp "$wing" "$1/wing$((k++))"; done
}

seed() {
  case "$1" in
    fuzz_deck) seeddeck "$2" ;;
    fuzz_reada) seedreada "$2" ;;
    fuzz_freeread) seedfreeread "$2" ;;
    fuzz_fit) seedfit "$2" ;;
    fuzz_wingfile) seedwingfile "$2" ;;
    *) mkdir -p "$2" ;;  # a target without seeds starts from nothing
  esac
}

targets=()
for binary in "$build"/fuzz/fuzz_*; do
  [ -x "$binary" ] && targets+=("$(basename "$binary")")
done
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets built in $build/fuzz" >&2
  exit 1
fi

# Options of one target: inputs no longer than the faults they look for
# need, so that the time goes into more of them. A deck of 1001 short lines
# fits in 4096 bytes; the record reader takes no more.
lengthof() {
  case "$1" in
    fuzz_deck | fuzz_reada | fuzz_wingfile) echo -max_len=4096 ;;
  esac
}

# The committed seeds stay small: a deck seed is cut to 1 KB (the long decks
# are made afresh from the fixtures for every run).
seedlengthof() {
  case "$1" in
    fuzz_deck) echo -max_len=1024 ;;
    *) lengthof "$1" ;;
  esac
}

# The committed seeds of a target, when there are any.
seedsof() {
  [ -d "fuzz/seeds/$1" ] && echo "fuzz/seeds/$1"
  return 0
}

if [ "$mode" = merge ]; then
  for target in "${targets[@]}"; do
    [ -d "$kept/$target" ] || continue
    merged="$work/merged-$target"
    mkdir -p "$merged"
    # shellcheck disable=SC2046
    "$build/fuzz/$target" -merge=1 -timeout=20 -rss_limit_mb=2048 $(seedlengthof "$target") "$merged" "$kept/$target" $(seedsof "$target") \
      >"$work/$target.merge.log" 2>&1
    rm -rf "fuzz/seeds/$target"
    mkdir -p "fuzz/seeds/$target"
    cp "$merged"/* "fuzz/seeds/$target/" 2>/dev/null || true
    echo "$target: $(find "fuzz/seeds/$target" -type f | wc -l) seeds, $(cat "fuzz/seeds/$target"/* | wc -c) bytes"
  done
  exit 0
fi

rm -rf "$results"
mkdir -p "$results"

# One target: a fresh corpus in the short run, the kept one in a campaign;
# new inputs go into the first folder only.
runtarget() {
  local target=$1 corpus
  if [ "$mode" = long ]; then
    corpus="$kept/$target"
  else
    corpus="$work/$target"
  fi
  mkdir -p "$corpus" "$results/$target"
  seed "$target" "$work/seeds-$target"
  # shellcheck disable=SC2046
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 $(lengthof "$target") \
    -print_final_stats=1 -artifact_prefix="$results/$target/" \
    "$corpus" "$work/seeds-$target" $(seedsof "$target") >"$results/$target.log" 2>&1
}

report() {
  local target=$1 status=$2 runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$results/$target.log" | grep -o '[0-9]*$' || true)
  if [ "$status" -eq 0 ]; then
    echo "$target: ${runs:-?} executions, no finding"
  else
    echo "$target: FINDING (exit status $status); log and input in $results/" >&2
    grep -E 'ERROR:|SUMMARY:|runtime error|deadly signal|Test unit written' "$results/$target.log" >&2 || true
  fi
}

# The short run takes every target at once; a campaign at most $jobs.
width=${#targets[@]}
[ "$mode" = long ] && width=$jobs
failed=0
for ((first = 0; first < ${#targets[@]}; first += width)); do
  batch=("${targets[@]:first:width}")
  pids=()
  for target in "${batch[@]}"; do
    runtarget "$target" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    report "${batch[$i]}" "$status"
    [ "$status" -eq 0 ] || failed=1
  done
done
exit "$failed"
