// A deliberately plain evaluation of the routine, written apart from the
// library so that every path of the library can be checked against it.
#ifndef QUORVEL_TESTS_REFERENCE_H
#define QUORVEL_TESTS_REFERENCE_H

#include <cstdint>

// Same arguments and same in-place behaviour as integral(); arrays may
// overlap, and each step then sees what the steps before it wrote.
void reference_integral(const std::int32_t *n, const double *position,
                        const double *bound, double *weight,
                        const double *scale_a, const double *fraction,
                        const double *scale_b, double *coefficient,
                        double *result);

// The rescaling pass alone, one element after another: result zeroed, the
// nonzero coefficient times the product of its two scales, the nonzero
// weight over the square of one minus its fraction. Shared by both plain
// evaluations; arrays may overlap as above.
void reference_rescaling_pass(std::int32_t count, double *weight, const double *scale_a,
                              const double *fraction, const double *scale_b,
                              double *coefficient, double *result);

#endif
