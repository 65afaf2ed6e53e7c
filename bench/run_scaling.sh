#!/usr/bin/env bash
# Builds the benchmarks, runs them all in one process, and writes the
# table (docs/benchmark.md) and the plot (docs/scaling.png).
set -eu -o pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
out=build/bench/scaling
mkdir -p "$out"
build/bench/bench/bench_integral --benchmark_out="$out/run.json" --benchmark_out_format=json \
  --benchmark_min_time=0.2 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "$@"
python3 bench/report.py "$out/run.json" docs/benchmark.md "$out/scaling.dat"
gnuplot -e "datafile='$out/scaling.dat'; outfile='docs/scaling.png'" bench/scaling.gp
echo "wrote docs/benchmark.md and docs/scaling.png"
