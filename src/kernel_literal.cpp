// The routine evaluated step by step, exactly in the defined order.
//
// Every access goes through the caller's pointers at the moment the step
// makes it, so when arrays overlap (result aliasing weight, say) each step
// sees what the steps before it wrote. That is the defined outcome, and this
// is the path the entry point takes whenever a written array overlaps another
// argument. It costs up to n^3 comparisons.
#include "kernel.h"

namespace quorvel {

void integral_literal(std::int64_t n, const arrays &a) {
  for (std::int64_t i = 0; i < n; ++i) {
    a.result[i] = 0.0;
    if (a.coefficient[i] != 0.0) {
      a.coefficient[i] = (a.scale_a[i] * a.scale_b[i]) * a.coefficient[i];
    }
    if (a.weight[i] != 0.0) {
      const double d = 1.0 - a.fraction[i];
      a.weight[i] = a.weight[i] / (d * d);
    }
  }
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) {
      if (a.coefficient[j] == 0.0) continue;
      double s = 0.0;
      for (std::int64_t k = 0; k < n; ++k) {
        // Quiet comparisons: false with a NaN, and no invalid flag for a
        // quiet NaN.
        if (__builtin_isless(a.position[k], a.position[i]) &&
            __builtin_isless(a.position[k], a.bound[j])) {
          s = s + a.weight[k];
        }
      }
      if (s != 0.0) a.result[i] = (s * a.coefficient[j]) + a.result[i];
    }
  }
}

}  // namespace quorvel
