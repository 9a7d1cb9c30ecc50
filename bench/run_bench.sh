#!/usr/bin/env bash
# make bench: builds veldix and veldix-show in Release, generates the
# benchmark lists into a scratch folder and prints the table of figures
# (bench/measure.py).
#
#   BENCH_BUILD  build folder (default build-release)
#   BENCH_RUNS   alternating runs a figure, at least 5 (default 11)
#   BENCH_KEEP   1: keep the generated lists (default: removed at the end)
#   BENCH_TABLE  where the table goes as Markdown (default doc/benchmarks.md)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-release}
runs=${BENCH_RUNS:-11}
if (( runs < 5 )); then
  echo "run_bench: BENCH_RUNS must be at least 5" >&2
  exit 2
fi
for tool in cmake python3 wc; do
  command -v "$tool" >/dev/null || { echo "run_bench: $tool is needed" >&2; exit 2; }
done

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ -f $build/CMakeCache.txt ]]; then
  generator=()  # the folder keeps the generator it was made with
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target veldix veldix-show gen_list peak_rss hostile_index -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

mkdir -p "$build"
scratch=$(mktemp -d "$build/bench-data.XXXXXX")
if [[ ${BENCH_KEEP:-0} != 1 ]]; then
  trap 'rm -rf "$scratch"' EXIT
else
  echo "run_bench: lists kept in $scratch" >&2
fi
mkdir "$scratch/work"

gen=$build/bench/gen_list
# 60000 topics make about 165 MB; 192% longer topics make twice the bytes
# with the same topics and tables (the index holds at most 65535 topics).
"$gen" --seed 1 "$scratch/realistic.lst"
"$gen" --seed 1 --length 192 "$scratch/doubled.lst"
"$gen" --seed 2 --order descending "$scratch/descending.lst"
"$gen" --seed 2 --order ascending "$scratch/ascending.lst"
# The main list: 60000 topics of 20-70 lines (160 MB), a table every two
# topics, nearly every one after a gap (29000 warnings, numbers of five
# digits); the dense list the same with topics of 8-16 lines (37 MB); a
# list of 13 MB, 16650 topics and 8400 tables; 5000 tables numbered 1, 3,
# 5.. against the same text numbered 1, 2, 3..
"$gen" --seed 3 --lines 20-70 --table-every 2 --gaps 97 "$scratch/gapped.lst"
"$gen" --seed 4 --lines 8-16 --table-every 2 --gaps 97 "$scratch/dense.lst"
"$gen" --seed 5 --topics 16650 --lines 8-24 --table-every 2 --gaps 3 "$scratch/small.lst"
"$gen" --seed 6 --order odd --tables 5000 "$scratch/odd.lst"
"$gen" --seed 6 --order ascending --tables 5000 "$scratch/consecutive.lst"
# Real shape: the sample's text repeated to 14 MB, every selector in every
# copy, tables renumbered.
python3 "$root/bench/repeat_list.py" "$root/examples/INTERRUP.LST" "$scratch/real.lst"

python3 "$root/bench/measure.py" --veldix "$build/veldix" --show "$build/show/veldix-show" \
  --wc "$(command -v wc)" \
  --peak-rss "$build/bench/peak_rss" --hostile-index "$build/bench/hostile_index" \
  --runs "$runs" --work "$scratch/work" --markdown "${BENCH_TABLE:-$root/doc/benchmarks.md}" \
  "$scratch/realistic.lst" "$scratch/doubled.lst" \
  "$scratch/descending.lst" "$scratch/ascending.lst" \
  "$scratch/gapped.lst" "$scratch/dense.lst" "$scratch/small.lst" \
  "$scratch/odd.lst" "$scratch/consecutive.lst" "$scratch/real.lst" || status=$?

# The static site (--html) of a 13 MB list and of the real-shaped 14 MB one
# against wc -l, its memory, and its front page at 16,000 topics; its table
# follows the compiler's in the Markdown.
mkdir "$scratch/site"
python3 "$root/bench/site_bench.py" --veldix "$build/veldix" \
  --writer "$build/show/veldix-show" --gen "$gen" --peak-rss "$build/bench/peak_rss" \
  --sample "$root/examples/INTERRUP.LST" \
  --wc "$(command -v wc)" --runs "$runs" --work "$scratch/site" >"$scratch/site.txt" || status=$?
cat "$scratch/site.txt"
{ printf '\nThe site (`bench/site_bench.py`):\n\n```\n'; cat "$scratch/site.txt"; printf '```\n'; } \
  >>"${BENCH_TABLE:-$root/doc/benchmarks.md}"
# Completing a selector: the reader's listing of a 16,000-topic index.
mkdir "$scratch/completion"
python3 "$root/bench/completion_bench.py" --veldix "$build/veldix" \
  --show "$build/show/veldix-show" --gen "$gen" \
  --completion "$root/packaging/completion/veldix.bash" --runs "$runs" \
  --work "$scratch/completion" >"$scratch/completion.txt" || status=$?
cat "$scratch/completion.txt"
{ printf '\nCompletion (`bench/completion_bench.py`):\n\n```\n'; cat "$scratch/completion.txt"; printf '```\n'; } \
  >>"${BENCH_TABLE:-$root/doc/benchmarks.md}"
# Search: --grep against grep -i -c, and the site's search data.
python3 "$root/bench/search_bench.py" --veldix "$build/veldix" \
  --show "$build/show/veldix-show" --list "$scratch/real.lst" \
  --runs "$runs" --work "$scratch/search" >"$scratch/search.txt" || status=$?
cat "$scratch/search.txt"
{ printf '\nSearch (`bench/search_bench.py`):\n\n```\n'; cat "$scratch/search.txt"; printf '```\n'; } \
  >>"${BENCH_TABLE:-$root/doc/benchmarks.md}"
exit "${status:-0}"
