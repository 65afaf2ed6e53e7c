// The argument block of one call as owned arrays, and a seeded generator of
// argument blocks that favours the values where exactness is hard to keep.
#ifndef QUORVEL_TESTS_INPUTS_H
#define QUORVEL_TESTS_INPUTS_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "quorvel.h"

struct inputs {
  std::int32_t n = 0;
  std::vector<double> position, bound, weight, scale_a, fraction, scale_b, coefficient, result;
};

using integral_fn = quorvel_integral_fn *;

// Calls f on the arrays of `in`, in place.
inline void call(integral_fn f, inputs &in) {
  f(&in.n, in.position.data(), in.bound.data(), in.weight.data(), in.scale_a.data(),
    in.fraction.data(), in.scale_b.data(), in.coefficient.data(), in.result.data());
}

// Empty when all three outputs and the untouched inputs match bit for bit.
std::string compare_outputs(const inputs &want, const inputs &got);

struct shape {
  // Share of terms with a nonzero coefficient, 0 to 1.
  double active_terms = 0.7;
  // All rescaled weights >= 0 and no NaN anywhere in weight or fraction.
  bool nonnegative = false;
  // Draw positions and bounds from a few values, so that ties are common.
  bool few_positions = false;
  // Share of entries taken from the hard values instead of ordinary ones.
  double hard = 0.1;
};

// A random argument block of n elements (arrays sized max(n, 0), at least 1).
inputs random_inputs(std::mt19937_64 &rng, std::int32_t n, const shape &s);

// A random shape: every combination turns up over a few hundred draws.
shape random_shape(std::mt19937_64 &rng);

// Rescaled weights and coefficients at most 2^30 in magnitude, not NaN
// (random_inputs' draws are replaced where they are not), positions and
// bounds as drawn: for calls large enough that one NaN or huge weight would
// hide a wrong pair in every result.
void keep_arithmetic_ordinary(std::mt19937_64 &rng, inputs &in, bool nonnegative);

#endif
