#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60)
# on a scratch copy of its seed corpus, so the corpus in the tree stays as
# written. Every target runs its whole time: a finding is kept under
# $FUZZ_BUILD/findings and fuzzing goes on. Prints each target's executions
# and coverage; exits non-zero when any target found anything.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD:-build-fuzz}
# Each target with the longest input it is given: whole lists want room, a
# number does not. A new target is one more word here.
targets=(compiler_fuzz:8192 number_fuzz:512 show_fuzz:16384)

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDIX_FUZZ=ON -DVELDIX_WERROR=ON >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]%:*}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings="$build/findings"
mkdir -p "$findings"

found=()
for entry in "${targets[@]}"; do
  target=${entry%:*}
  max_len=${entry#*:}
  corpus="$scratch/${target%_fuzz}"
  cp -r "fuzz/corpus/${target%_fuzz}" "$corpus"
  log="$scratch/$target.log"
  stamp="$scratch/$target.start"
  touch "$stamp"
  echo "== $target: ${seconds}s"
  # One job at a time in a child process, so that a crash, a hang (30 s)
  # or running out of memory is kept and the fuzzing goes on to its end.
  status=0
  "$build/fuzz/$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=30 -max_len="$max_len" \
    -artifact_prefix="$findings/$target-" "$corpus" >"$log" 2>&1 || status=$?
  new=$(find "$findings" -maxdepth 1 -name "$target-*" -newer "$stamp" | wc -l)
  if [ "$status" -ne 0 ] || [ "$new" -ne 0 ]; then
    found+=("$target")
    echo "$target: FINDING (status $status, $new inputs in $findings)"
    grep -E -A30 'invariant violated|ERROR: |runtime error|SUMMARY' "$log" | head -60 || tail -40 "$log"
  fi
  # The last status row carries the executions and the coverage.
  grep -E '^#[0-9]+' "$log" | tail -1 || true
  grep -E '^INFO: (fuzzed for|exiting)' "$log" || true
  echo "corpus: $(find "$corpus" -type f | wc -l) inputs"
done
if [ ${#found[@]} -gt 0 ]; then
  echo "fuzz: findings in ${found[*]}"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no finding"
