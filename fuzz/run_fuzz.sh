#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60)
# on a scratch copy of its seed corpus, so the corpus in the tree stays as
# written. Prints each target's executions and coverage; a finding stops
# the script with its input kept under $FUZZ_BUILD/findings.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD:-build-fuzz}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDIX_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target compiler_fuzz number_fuzz show_fuzz

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings="$build/findings"
mkdir -p "$findings"

status=0
# Whole lists want room; a number or a pair does not.
for target in compiler_fuzz:8192 number_fuzz:512 show_fuzz:16384; do
  max_len=${target#*:}
  target=${target%:*}
  corpus="$scratch/${target%_fuzz}"
  cp -r "fuzz/corpus/${target%_fuzz}" "$corpus"
  log="$scratch/$target.log"
  echo "== $target: ${seconds}s"
  # -timeout: a run that takes this long is a hang, and a finding.
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$findings/$target-" "$corpus" \
      >"$log" 2>&1; then
    status=1
    echo "$target: FINDING (inputs in $findings)"
    grep -E -A30 'invariant violated|ERROR: |runtime error|SUMMARY' "$log" | head -60 || tail -40 "$log"
  fi
  # The last status row carries the coverage; the stats give the executions.
  grep -E '^#[0-9]+' "$log" | tail -1 || true
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' \
    "$log" || true
  echo "corpus: $(ls "$corpus" | wc -l) inputs"
done
exit $status
