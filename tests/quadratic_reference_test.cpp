// The O(n^2) evaluation the fuzzer compares with against the n^3
// reference: the same outputs, bit for bit, and the same floating-point
// flags raised, over many small blocks in every mode.
#include <gtest/gtest.h>

#include <cfenv>
#include <random>

#include "fp_environment.h"
#include "inputs.h"
#include "quadratic_reference.h"
#include "reference.h"

namespace {

TEST(quadratic_reference, same_as_the_step_by_step_reference) {
  std::mt19937_64 rng(2026);
  for (const fp_mode &mode : every_fp_mode()) {
    for (std::int32_t n = -1; n <= 48; ++n) {
      for (int round = 0; round < 12; ++round) {
        const inputs given = random_inputs(rng, n, random_shape(rng));
        const scoped_fp_mode scope(mode);
        inputs want = given;
        std::feclearexcept(FE_ALL_EXCEPT);
        call(reference_integral, want);
        const int want_flags = std::fetestexcept(ieee_flags);
        inputs got = given;
        std::feclearexcept(FE_ALL_EXCEPT);
        call(quadratic_reference_integral, got);
        const int got_flags = std::fetestexcept(ieee_flags);
        std::feclearexcept(FE_ALL_EXCEPT);
        ASSERT_EQ(compare_outputs(want, got), "") << mode_name(mode) << " n=" << n;
        ASSERT_EQ(got_flags, want_flags) << mode_name(mode) << " n=" << n;
      }
    }
  }
}

}  // namespace
