// The accumulation pass evaluated step by step, exactly in the defined order.
//
// Every access goes through the caller's pointers at the moment the step
// makes it, so when result overlaps an array the pass reads, each step sees
// what the steps before it wrote. That is the defined outcome, and this is
// the path the entry point takes for such a call. It costs up to n^3
// comparisons.
#include "kernel.h"

namespace quorvel {

void accumulate_literal(std::int64_t n, const arrays &a) {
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
