// The exported routine: reads the count once and hands the call to the
// evaluation path that fits it.
#include "quorvel.h"

#include <type_traits>

#include "kernel.h"

#if defined(_WIN32)
// Exported through quorvel.def, by name and as ordinal 1.
#define QUORVEL_EXPORT
#else
#define QUORVEL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QUORVEL_EXPORT void integral(
    const int32_t *n, const double *position, const double *bound,
    double *weight, const double *scale_a, const double *fraction,
    const double *scale_b, double *coefficient, double *result) {
  const std::int64_t count = *n;
  if (count <= 0) return;
  const quorvel::arrays a{position, bound,   weight,      scale_a,
                          fraction, scale_b, coefficient, result};
  quorvel::integral_dispatch(count, a);
}

// The header's function type is the routine's own.
static_assert(std::is_same<decltype(integral), quorvel_integral_fn>::value,
              "quorvel_integral_fn differs from integral");

