// The literal evaluation, each fast path and the cost floor side by side.
//
// Every benchmark reports `per_pair`: its time divided by n^2, the number
// of (row, term) pairs. The floor is one vectorised compare-and-add pass
// over n x n (threshold, element) pairs, which the row sums alone need.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "kernel.h"

namespace {

struct problem {
  std::int64_t n;
  std::vector<double> position, bound, weight, scale_a, fraction, scale_b, coefficient;
};

// Positions and bounds spread alike, every coefficient nonzero. Weights
// are nonnegative (masses) unless `signed_weights`.
problem make_problem(std::int64_t n, bool signed_weights) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(n) * 7919u + (signed_weights ? 1 : 0));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  problem p{n, {}, {}, {}, {}, {}, {}, {}};
  for (std::int64_t i = 0; i < n; ++i) {
    p.position.push_back(100.0 * unit(rng));
    p.bound.push_back(100.0 * unit(rng));
    const double w = 0.5 + unit(rng);
    p.weight.push_back(signed_weights && unit(rng) < 0.5 ? -w : w);
    p.scale_a.push_back(0.5 + unit(rng));
    p.fraction.push_back(0.5 * unit(rng));
    p.scale_b.push_back(0.5 + unit(rng));
    p.coefficient.push_back(unit(rng) - 0.5);
  }
  return p;
}

// Time per (row, term) pair: n^2 pairs per call.
void report_per_pair(benchmark::State &state, std::int64_t n) {
  const double pairs = static_cast<double>(n) * static_cast<double>(n);
  state.counters["per_pair"] =
      benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate |
                                    benchmark::Counter::kInvert);
}

using path_fn = void (*)(std::int64_t, const quorvel::arrays &);

void run_path(benchmark::State &state, path_fn path, bool signed_weights) {
  const problem p = make_problem(state.range(0), signed_weights);
  std::vector<double> weight, coefficient, result(static_cast<std::size_t>(p.n));
  for (auto _ : state) {
    // Each call rescales weight and coefficient in place: start afresh.
    weight = p.weight;
    coefficient = p.coefficient;
    path(p.n, quorvel::arrays{p.position.data(), p.bound.data(), weight.data(),
                              p.scale_a.data(), p.fraction.data(), p.scale_b.data(),
                              coefficient.data(), result.data()});
    benchmark::DoNotOptimize(result.data());
    benchmark::ClobberMemory();
  }
  report_per_pair(state, p.n);
}

using floor_fn = void (*)(std::int64_t, const double *, const double *, double *);

void run_floor(benchmark::State &state, floor_fn floor) {
  const problem p = make_problem(state.range(0), false);
  std::vector<double> out(static_cast<std::size_t>(p.n));
  for (auto _ : state) {
    floor(p.n, p.position.data(), p.weight.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report_per_pair(state, p.n);
}

// The machines are shared: over repetitions, the fastest run is the one
// least disturbed by other work.
double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void literal_sizes(benchmark::internal::Benchmark *b) {
  for (std::int64_t n : {256, 512, 1024, 2048}) b->Arg(n);
  // Seconds per call at the top: one repetition.
  b->Unit(benchmark::kMillisecond)->Repetitions(1);
}
void library_sizes(benchmark::internal::Benchmark *b) {
  for (std::int64_t n : {256, 512, 1024, 2048, 4096, 8192, 16384, 65536}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
}

}  // namespace

BENCHMARK_CAPTURE(run_path, literal, quorvel::integral_literal, false)->Apply(literal_sizes);
#if defined(QUORVEL_HAVE_X86_PATHS)
BENCHMARK_CAPTURE(run_path, avx2, quorvel::integral_avx2, false)->Apply(library_sizes);
BENCHMARK_CAPTURE(run_path, sse2, quorvel::integral_sse2, false)->Apply(library_sizes);
BENCHMARK_CAPTURE(run_path, avx2_signed_weights, quorvel::integral_avx2, true)->Apply(library_sizes);
BENCHMARK_CAPTURE(run_path, sse2_signed_weights, quorvel::integral_sse2, true)->Apply(library_sizes);
BENCHMARK_CAPTURE(run_floor, avx2, quorvel::below_position_sums_avx2)->Apply(library_sizes);
BENCHMARK_CAPTURE(run_floor, sse2, quorvel::below_position_sums_sse2)->Apply(library_sizes);
#endif
BENCHMARK_CAPTURE(run_path, portable, quorvel::integral_portable, false)->Apply(library_sizes);
BENCHMARK_CAPTURE(run_floor, portable, quorvel::below_position_sums_portable)->Apply(library_sizes);



#if defined(QUORVEL_HAVE_X86_PATHS)
// What the per-call CPU query costs (CPUID traps to the hypervisor in a
// virtual machine): the reason small counts skip it.
void cpu_query(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::cpu_has_avx2());
}
BENCHMARK(cpu_query);
BENCHMARK_CAPTURE(run_path, sse2_small, quorvel::integral_sse2, false)->Arg(16)->Arg(64)->Arg(128);
BENCHMARK_CAPTURE(run_path, avx2_small, quorvel::integral_avx2, false)->Arg(16)->Arg(64)->Arg(128);
#endif
BENCHMARK_MAIN();
