#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset) and runs each one for a bounded
# time on seeds made from the example decks and the test fixtures. The
# targets run side by side; any finding (a crash, a sanitizer report, a
# failed check, a hang or running out of memory) fails the script, and the
# input that caused it is kept under the build folder.
#
#   VORTLIN_FUZZ_BUILD    build folder (default build/fuzz, the preset's own)
#   VORTLIN_FUZZ_SECONDS  time per target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VORTLIN_FUZZ_BUILD:-build/fuzz}
seconds=${VORTLIN_FUZZ_SECONDS:-60}

if [ "$build" = build/fuzz ]; then
  cmake --preset fuzz
else
  cmake --preset fuzz -B "$build"
fi
cmake --build "$build" -j8 --target fuzzers

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$build/fuzz-results"
rm -rf "$results"
mkdir -p "$results"

shopt -s nullglob
decks=(examples/*.ccl tests/fixtures/golden/*/*.ccl tests/fixtures/decks/*.ccl)

# Seeds, made afresh from the decks for every run.
seeddeck() {
  mkdir -p "$1"
  local k=0
  for deck in "${decks[@]}"; do cp "$deck" "$1/deck$((k++))"; done
  # One point beyond the table's 1000.
  { echo LOADING; seq 1001 | sed 's/$/ 1.0/'; } >"$1/thousandandone"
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

seed() {
  case "$1" in
    fuzz_deck) seeddeck "$2" ;;
    fuzz_reada) seedreada "$2" ;;
    fuzz_freeread) seedfreeread "$2" ;;
    fuzz_fit) seedfit "$2" ;;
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

pids=()
for target in "${targets[@]}"; do
  corpus="$work/$target"
  seed "$target" "$corpus"
  mkdir -p "$results/$target"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$results/$target/" "$corpus" \
    >"$results/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$results/$target.log" | grep -o '[0-9]*$' || true)
  if [ "$status" -eq 0 ]; then
    echo "$target: ${runs:-?} executions, no finding"
  else
    failed=1
    echo "$target: FINDING (exit status $status); log and input in $results/" >&2
    grep -E 'ERROR:|SUMMARY:|runtime error|deadly signal|Test unit written' "$results/$target.log" >&2 || true
  fi
done
exit "$failed"
