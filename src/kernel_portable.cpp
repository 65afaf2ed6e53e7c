// The fast path in plain C++, one double per "vector": for targets without
// a dedicated instruction-set path, and as a reference path everywhere.
#include "kernel.h"
#include "kernel_body.h"

namespace quorvel {
namespace {

struct portable_ops {
  using vec = double;
  using mask = bool;
  static constexpr index lanes = 1;
  static constexpr int sum_vectors = 8;
  static constexpr int row_vectors = 8;

  static double load(const double *p) { return *p; }
  static void store(double *p, double v) { *p = v; }
  static double broadcast(double x) { return x; }
  static double zero() { return 0.0; }
  static double add(double a, double b) { return a + b; }
  static double mul(double a, double b) { return a * b; }
  // The smaller of two values that are not NaN.
  static double min(double a, double b) { return a < b ? a : b; }
  static bool less(double a, double b) { return a < b; }
  static bool nonzero(double a) { return a != 0.0; }
  static double select(bool m, double if_set, double if_clear) {
    return m ? if_set : if_clear;
  }
  static double and_mask(bool m, double v) { return m ? v : 0.0; }
  static bool any_zero(double v) { return v == 0.0; }
};

}  // namespace

void integral_portable(std::int64_t n, const arrays &a) {
  fast_kernel<portable_ops>::run(n, a);
}

void below_position_sums_portable(std::int64_t n, const double *position,
                     const double *weight, double *out) {
  fast_kernel<portable_ops>::floor_pass(n, position, weight, out);
}

}  // namespace quorvel
