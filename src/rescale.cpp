// The rescaling pass, shared by every path: step by step in the defined
// order, every access through the caller's pointers at the moment the step
// makes it, so that when arrays overlap (result on scale_a, weight on
// coefficient, ...) each step sees what the steps before it wrote.
#include "kernel.h"

namespace quorvel {

void rescale(std::int64_t n, const arrays &a) {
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
}

}  // namespace quorvel
