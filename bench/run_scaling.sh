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
# The CPU as /proc/cpuinfo names it, with its family, model and AVX flags.
cpu=$(awk -F': *' '/^model name/ && !n {n = $2} /^cpu family/ && !f {f = $2}
  /^model[ \t]*:/ && !m {m = $2} /^flags/ && !x {x = $2}
  END {s = ""; k = split(x, a, " "); for (i = 1; i <= k; i++) if (a[i] ~ /^avx/) s = s " " a[i];
       printf "%s, family %s, model %s, flags%s", n, f, m, s}' /proc/cpuinfo 2>/dev/null || true)
python3 bench/report.py "$out/run.json" docs/benchmark.md "$out/scaling.dat" \
  "$("${compiler:-g++}" --version | head -1)" "$cpu"
gnuplot -e "datafile='$out/scaling.dat'; outfile='docs/scaling.png'" bench/scaling.gp
echo "wrote docs/benchmark.md and docs/scaling.png"
