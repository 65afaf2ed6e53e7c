// The routine evaluated in O(n^2) from the definition: for values that are
// not NaN, the elements below both a row's position and a term's bound are
// the elements below the smaller of the two, so every partial sum is the
// sum below one threshold. Written apart from the library for the fuzzer,
// which needs a yardstick faster than the n^3 reference; a unit test checks
// it against that reference.
#ifndef QUORVEL_TESTS_QUADRATIC_REFERENCE_H
#define QUORVEL_TESTS_QUADRATIC_REFERENCE_H

#include <cstdint>

// Same arguments and outputs as integral() for arrays that do not overlap,
// with the same floating-point flags raised as the n^3 reference.
void quadratic_reference_integral(const std::int32_t *n, const double *position,
                                  const double *bound, double *weight,
                                  const double *scale_a, const double *fraction,
                                  const double *scale_b, double *coefficient,
                                  double *result);

#endif
