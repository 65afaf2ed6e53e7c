#include "reference.h"

#include <cmath>

void reference_rescaling_pass(std::int32_t count, double *weight, const double *scale_a,
                              const double *fraction, const double *scale_b,
                              double *coefficient, double *result) {
  for (std::int32_t i = 0; i < count; i++) {
    result[i] = +0.0;
    if (!(coefficient[i] == 0.0)) {
      double product = scale_a[i] * scale_b[i];
      coefficient[i] = product * coefficient[i];
    }
    if (!(weight[i] == 0.0)) {
      double d = 1.0 - fraction[i];
      double square = d * d;
      weight[i] = weight[i] / square;
    }
  }
}

// One statement per defined step, no cleverness: the cost is n^3. The
// ordered comparisons are the quiet ones (std::isless): a comparison with a
// NaN is false and raises nothing, which is what a host that traps on
// invalid operations may expect of the library.
void reference_integral(const std::int32_t *n, const double *position,
                        const double *bound, double *weight,
                        const double *scale_a, const double *fraction,
                        const double *scale_b, double *coefficient,
                        double *result) {
  const std::int32_t count = *n;
  if (count <= 0) return;

  reference_rescaling_pass(count, weight, scale_a, fraction, scale_b, coefficient, result);

  for (std::int32_t i = 0; i < count; i++) {
    for (std::int32_t j = 0; j < count; j++) {
      if (coefficient[j] == 0.0) continue;
      double sum = +0.0;
      for (std::int32_t k = 0; k < count; k++) {
        bool below_row = std::isless(position[k], position[i]);
        bool below_term = std::isless(position[k], bound[j]);
        if (below_row && below_term) sum = sum + weight[k];
      }
      if (sum == 0.0) continue;
      double contribution = sum * coefficient[j];
      result[i] = contribution + result[i];
    }
  }
}
