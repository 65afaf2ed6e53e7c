#!/usr/bin/env bash
# Builds the benchmarks, runs them all in one process, and writes the
# table (docs/benchmark.md) and the plot (docs/scaling.png). Repetitions of
# every benchmark are interleaved with the others, and the fastest is kept.
# Arguments go to the benchmark (--quorvel_largest=262144, a filter).
set -eu -o pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
out=build/bench/scaling
mkdir -p "$out"
build/bench/bench/bench_integral --benchmark_out="$out/run.json" --benchmark_out_format=json \
  --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/bench/CMakeCache.txt)
python3 bench/report.py "$out/run.json" docs/benchmark.md "$out/scaling.dat" \
  "$("${compiler:-g++}" --version | head -1)"
gnuplot -e "datafile='$out/scaling.dat'; outfile='docs/scaling.png'" bench/scaling.gp
echo "wrote docs/benchmark.md and docs/scaling.png"
