#include "quadratic_reference.h"

#include <cmath>
#include <vector>

#include "reference.h"

namespace {

bool is_nan(double x) { return x != x; }

}  // namespace

void quadratic_reference_integral(const std::int32_t *n, const double *position,
                                  const double *bound, double *weight,
                                  const double *scale_a, const double *fraction,
                                  const double *scale_b, double *coefficient,
                                  double *result) {
  const std::int32_t count = *n;
  if (count <= 0) return;

  reference_rescaling_pass(count, weight, scale_a, fraction, scale_b, coefficient, result);

  std::vector<bool> active(count);
  bool any_active = false;
  for (std::int32_t j = 0; j < count; j++) {
    active[j] = !(coefficient[j] == 0.0);
    any_active = any_active || active[j];
  }
  if (!any_active) return;

  // The sum below each row's own position, formed only when some pair
  // takes it: some active term's bound is at or above the row's position.
  // Every comparison of positions is made all the same, as the step-by-step
  // order makes them (and so raises what they raise).
  std::vector<double> below_row(count, 0.0);
  for (std::int32_t i = 0; i < count; i++) {
    bool used = false;
    for (std::int32_t j = 0; j < count; j++) {
      if (active[j] && !is_nan(position[i]) && !is_nan(bound[j]) &&
          !std::isless(bound[j], position[i])) {
        used = true;
      }
    }
    double sum = +0.0;
    for (std::int32_t k = 0; k < count; k++) {
      const bool below = std::isless(position[k], position[i]);
      if (below && used) sum = sum + weight[k];
    }
    below_row[i] = sum;
  }

  // The sum below each active term's bound, formed only when some row's
  // position lies above the bound.
  std::vector<double> below_term(count, 0.0);
  for (std::int32_t j = 0; j < count; j++) {
    if (!active[j]) continue;
    bool used = false;
    for (std::int32_t i = 0; i < count; i++) {
      if (!is_nan(position[i]) && !is_nan(bound[j]) && std::isless(bound[j], position[i])) {
        used = true;
      }
    }
    double sum = +0.0;
    for (std::int32_t k = 0; k < count; k++) {
      const bool below = std::isless(position[k], bound[j]);
      if (below && used) sum = sum + weight[k];
    }
    below_term[j] = sum;
  }

  // Each pair takes the sum below the smaller threshold; nothing lies below
  // a NaN.
  for (std::int32_t i = 0; i < count; i++) {
    for (std::int32_t j = 0; j < count; j++) {
      if (!active[j]) continue;
      if (is_nan(position[i]) || is_nan(bound[j])) continue;
      const double sum = std::isless(bound[j], position[i]) ? below_term[j] : below_row[i];
      if (sum == 0.0) continue;
      double contribution = sum * coefficient[j];
      result[i] = contribution + result[i];
    }
  }
}
