// Times two copies of one fast path (compare_revision_path.cpp, each from
// its own revision) call by call in one process: the calls of the two
// alternate on the same data, each order as often as the other, so that
// the host's load, which moves from second to second on a shared machine,
// falls on both alike. Checks that both give the same bits, and prints the
// fastest, tenth-percentile and median call of each and their ratios.
// usage: compare_revisions N KIND ROUNDS   (KIND random, sorted, nonnegative)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel.h"

namespace quorvel {
void compare_first(std::int64_t n, const arrays &a);
void compare_second(std::int64_t n, const arrays &a);
}  // namespace quorvel

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s N KIND ROUNDS\n", argv[0]);
    return 2;
  }
  const long n = std::atol(argv[1]);
  const std::string kind = argv[2];
  const int rounds = std::atoi(argv[3]);
  if (n < 1 || rounds < 1 || (kind != "random" && kind != "sorted" && kind != "nonnegative")) {
    std::fprintf(stderr, "N and ROUNDS positive, KIND random, sorted or nonnegative\n");
    return 2;
  }
  // As the benchmark's data, on weights and coefficients as rescaled.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(-1, 1), positive(0, 1);
  std::vector<double> position(n), bound(n), weight(n), coefficient(n), unused(n, 1.0);
  std::vector<double> first(n), second(n);
  for (long i = 0; i < n; ++i) {
    position[i] = u(rng);
    bound[i] = u(rng);
    weight[i] = kind == "nonnegative" ? positive(rng) : u(rng);
    coefficient[i] = u(rng);
  }
  if (kind == "sorted") std::sort(position.begin(), position.end());
  quorvel::arrays a{position.data(), bound.data(), weight.data(),      unused.data(),
                    unused.data(),   unused.data(), coefficient.data(), first.data()};
  quorvel::arrays b = a;
  b.result = second.data();
  std::vector<double> t_first, t_second;
  const auto timed = [&](bool is_first) {
    std::vector<double> &out = is_first ? first : second;
    std::fill(out.begin(), out.end(), 0.0);
    const auto t0 = std::chrono::steady_clock::now();
    if (is_first) {
      quorvel::compare_first(n, a);
    } else {
      quorvel::compare_second(n, b);
    }
    const auto t1 = std::chrono::steady_clock::now();
    (is_first ? t_first : t_second)
        .push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  };
  for (int r = 0; r < rounds; ++r) {
    timed(r % 2 == 0);
    timed(r % 2 != 0);
  }
  if (std::memcmp(first.data(), second.data(), n * sizeof(double)) != 0) {
    std::printf("the two revisions give different bits\n");
    return 1;
  }
  std::sort(t_first.begin(), t_first.end());
  std::sort(t_second.begin(), t_second.end());
  const auto at = [](const std::vector<double> &v, double q) {
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
  };
  std::printf("n %ld %s: first min %.2f p10 %.2f median %.2f us, second min %.2f p10 %.2f "
              "median %.2f us, second / first min %.4f p10 %.4f median %.4f\n",
              n, kind.c_str(), t_first[0], at(t_first, 0.1), at(t_first, 0.5), t_second[0],
              at(t_second, 0.1), at(t_second, 0.5), t_second[0] / t_first[0],
              at(t_second, 0.1) / at(t_first, 0.1), at(t_second, 0.5) / at(t_first, 0.5));
  return 0;
}
