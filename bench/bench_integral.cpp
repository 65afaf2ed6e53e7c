// Every evaluation path of the kernel's table, and its cost floor, side by
// side on the kinds of data the library meets.
//
// Names: run_path/<path>/<data>/<n> times one call (the rescaling pass and
// the path's accumulation, as the entry point makes it) on fresh copies of
// weight and coefficient; run_floor/<path>/<n> times the path's floor, one
// vectorised compare-and-add pass over n x n (threshold, element) pairs on
// the random data. Every benchmark reports `per_pair`: its time divided by
// n^2, the number of (row, term) pairs.
//
// Data (positions, bounds, weights and coefficients uniform in (-1, 1),
// scale factors in (0.5, 1.5), fractions in (0, 0.5), unless said):
//   random       as above
//   sorted       positions in ascending order
//   distinct64   positions drawn from 64 values
//   nonnegative  weights in (0, 1)
//
// Sizes from 256 to 65 536; `--quorvel_largest=N` sets the largest (262 144
// is the largest measured outside CI). The literal path runs only on random
// data up to 2048.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel.h"

namespace {

enum class data { random, sorted, distinct64, nonnegative };
const char *const data_names[] = {"random", "sorted", "distinct64", "nonnegative"};

struct problem {
  std::int64_t n;
  std::vector<double> position, bound, weight, scale_a, fraction, scale_b, coefficient;
};

problem make_problem(std::int64_t n, data kind) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(n) * 7919u + static_cast<std::uint64_t>(kind));
  std::uniform_real_distribution<double> signed_unit(-1.0, 1.0), unit(0.0, 1.0);
  problem p{n, {}, {}, {}, {}, {}, {}, {}};
  std::vector<double> values;
  for (int v = 0; v < 64; ++v) values.push_back(signed_unit(rng));
  for (std::int64_t i = 0; i < n; ++i) {
    p.position.push_back(kind == data::distinct64 ? values[rng() % 64] : signed_unit(rng));
    p.bound.push_back(signed_unit(rng));
    p.weight.push_back(kind == data::nonnegative ? unit(rng) : signed_unit(rng));
    p.scale_a.push_back(0.5 + unit(rng));
    p.fraction.push_back(0.5 * unit(rng));
    p.scale_b.push_back(0.5 + unit(rng));
    p.coefficient.push_back(signed_unit(rng));
  }
  if (kind == data::sorted) std::sort(p.position.begin(), p.position.end());
  return p;
}

// Time per (row, term) pair: n^2 pairs per call.
void report_per_pair(benchmark::State &state, std::int64_t n) {
  const double pairs = static_cast<double>(n) * static_cast<double>(n);
  state.counters["per_pair"] =
      benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate |
                                    benchmark::Counter::kInvert);
}

void run_path(benchmark::State &state, const quorvel::path *path, data kind) {
  const problem p = make_problem(state.range(0), kind);
  std::vector<double> weight, coefficient, result(static_cast<std::size_t>(p.n));
  for (auto _ : state) {
    // Each call rescales weight and coefficient in place: start afresh.
    weight = p.weight;
    coefficient = p.coefficient;
    const quorvel::arrays a{p.position.data(), p.bound.data(),    weight.data(),
                            p.scale_a.data(),  p.fraction.data(), p.scale_b.data(),
                            coefficient.data(), result.data()};
    quorvel::rescale(p.n, a);
    path->accumulate(p.n, a);
    benchmark::DoNotOptimize(result.data());
    benchmark::ClobberMemory();
  }
  report_per_pair(state, p.n);
}

void run_floor(benchmark::State &state, const quorvel::path *path) {
  const problem p = make_problem(state.range(0), data::random);
  std::vector<double> out(static_cast<std::size_t>(p.n));
  for (auto _ : state) {
    path->floor(p.n, p.position.data(), p.weight.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report_per_pair(state, p.n);
}

// The machines are shared: over repetitions, the fastest run is the one
// least disturbed by other work.
double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

#if defined(QUORVEL_HAVE_X86_PATHS)
// What the per-call CPU query costs (CPUID traps to the hypervisor in a
// virtual machine): the reason small counts skip it.
void cpu_query(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::cpu_has_avx2());
}
#endif

void register_all(std::int64_t largest) {
  std::vector<std::int64_t> sizes;
  for (std::int64_t n = 256; n <= largest; n *= 2) {
    // Every power of two to 16 384, then every fourth.
    if (n <= 16384 || n == 65536 || n == 262144 || n == largest) sizes.push_back(n);
  }
  for (const quorvel::path &path : quorvel::paths) {
    if (!path.runs_here()) continue;
    const std::string name = path.name;
    if (path.floor == nullptr) {
      auto *b = benchmark::RegisterBenchmark(("run_path/" + name + "/random").c_str(), run_path,
                                             &path, data::random);
      for (std::int64_t n : sizes) {
        if (n <= 2048) b->Arg(n);
      }
      // Seconds per call at the top: one repetition.
      b->Unit(benchmark::kMillisecond)->Repetitions(1);
      continue;
    }
    for (int kind = 0; kind < 4; ++kind) {
      auto *b = benchmark::RegisterBenchmark(
          ("run_path/" + name + "/" + data_names[kind]).c_str(), run_path, &path,
          static_cast<data>(kind));
      for (std::int64_t n : sizes) b->Arg(n);
      b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
    }
    auto *f = benchmark::RegisterBenchmark(("run_floor/" + name).c_str(), run_floor, &path);
    for (std::int64_t n : sizes) f->Arg(n);
    f->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
  }
#if defined(QUORVEL_HAVE_X86_PATHS)
  benchmark::RegisterBenchmark("cpu_query", cpu_query);
  for (const quorvel::path &path : quorvel::paths) {
    if (path.floor == nullptr || !path.runs_here()) continue;
    benchmark::RegisterBenchmark(("run_path/" + std::string(path.name) + "_small/random").c_str(),
                                 run_path, &path, data::random)
        ->Arg(16)
        ->Arg(64)
        ->Arg(128);
  }
#endif
}

}  // namespace

int main(int argc, char **argv) {
  std::int64_t largest = 65536;
  const std::string flag = "--quorvel_largest=";
  int kept = 1;
  for (int a = 1; a < argc; ++a) {
    if (std::strncmp(argv[a], flag.c_str(), flag.size()) == 0) {
      largest = std::strtoll(argv[a] + flag.size(), nullptr, 10);
    } else {
      argv[kept++] = argv[a];
    }
  }
  argc = kept;
  register_all(largest);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
