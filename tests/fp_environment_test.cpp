// Every path in every floating-point environment a host may set: the same
// bits as the step-by-step order under each rounding mode with and without
// flush-to-zero and denormals-are-zero, no trap where the step-by-step
// order raises nothing, and the caller's modes and flags left as found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <random>

#include "bits.h"
#include "fp_environment.h"
#include "inputs.h"
#include "path_test.h"
#include "paths.h"
#include "quadratic_reference.h"
#include "reference.h"

namespace {

using every_path = every_path_test;

INSTANTIATE_TEST_SUITE_P(kernel, every_path, ::testing::ValuesIn(all_paths()), path_name);

inputs filled(std::size_t n, double position, double bound) {
  inputs in;
  in.n = static_cast<std::int32_t>(n);
  in.position.assign(n, position);
  in.bound.assign(n, bound);
  in.weight.assign(n, 0.0);
  in.scale_a.assign(n, 1.0);
  in.fraction.assign(n, 0.0);
  in.scale_b.assign(n, 1.0);
  in.coefficient.assign(n, 0.0);
  in.result.assign(n, 9.0);
  return in;
}

// Two contributions to row 2 cancel to -0x1p-1023, which flush-to-zero
// makes -0.0; a third term adds nothing (its partial sum is zero). Adding
// +0.0 for that term would make the row +0.0. Padded with elements that add
// nothing, up to `n`.
inputs cancelling_to_a_subnormal(std::size_t n) {
  inputs in = filled(n, 50.0, 0.0);
  const double position[] = {0, 1, 10, 20}, bound[] = {5, 5, 0, 1000};
  const double weight[] = {1, 1, 0, -1};
  const double coefficient[] = {0x1p-1020, -(0x1p-1020 + 0x1p-1024), 1, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    in.position[i] = position[i];
    in.bound[i] = bound[i];
    in.weight[i] = weight[i];
    in.coefficient[i] = coefficient[i];
  }
  return in;
}

TEST_P(every_path, subnormal_row_under_flushing) {
  struct expectation {
    bool ftz, daz;
    double row2;
  };
  const expectation cases[] = {{false, false, -0x1p-1023},
                               {true, false, -0.0},
                               {false, true, -0x1p-1023},
                               {true, true, -0.0}};
  for (const std::size_t n : {4, 200}) {
    for (const expectation &e : cases) {
      const fp_mode mode{FE_TONEAREST, e.ftz, e.daz};
      const std::vector<fp_mode> settable = every_fp_mode();
      bool can = false;
      for (const fp_mode &m : settable) {
        can = can || (m.flush_tiny == e.ftz && m.denormals_are_zero == e.daz);
      }
      if (!can) continue;
      inputs want = cancelling_to_a_subnormal(n);
      inputs got = want;
      {
        const scoped_fp_mode scope(mode);
        call(reference_integral, want);
        call(GetParam().fn, got);
      }
      // On arm64, FZ flushes results like FTZ and reads denormals as zero.
      EXPECT_EQ(bits_of(want.result[2]), bits_of(e.row2)) << mode_name(mode) << " n=" << n;
      EXPECT_EQ(compare_outputs(want, got), "") << mode_name(mode) << " n=" << n;
    }
  }
}

// Random blocks built around the same cancellation: two terms above every
// position whose coefficients nearly cancel, so that each row ends on a
// small multiple of 2^-1024 (a subnormal, or a zero of either sign once
// flushed), with terms below every position, which add nothing, before,
// between and after them. Ties and signed integer weights.
inputs random_cancelling_block(std::mt19937_64 &rng, std::size_t n) {
  auto pick = [&](int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
  };
  inputs in = filled(n, 0.0, -1000.0);
  for (std::size_t i = 0; i < n; ++i) {
    in.position[i] = pick(0, 20);
    in.weight[i] = pick(-3, 3);
    if (pick(0, 3) == 0) in.coefficient[i] = pick(-2, 2);  // a term below every position
  }
  const double first = std::ldexp(static_cast<double>(pick(-20, 20)), -1024);
  const double second = -first + std::ldexp(static_cast<double>(pick(-3, 3)), -1024);
  const std::size_t a = rng() % n, b = rng() % n;
  in.coefficient[a] = first;
  in.bound[a] = 1000;
  in.coefficient[b] = a == b ? first : second;
  in.bound[b] = 1000;
  return in;
}

TEST_P(every_path, cancelling_blocks_in_every_mode) {
  std::mt19937_64 rng(11);
  for (const fp_mode &mode : every_fp_mode()) {
    for (int round = 0; round < 40; ++round) {
      const std::size_t n = 2 + rng() % (round < 30 ? 40 : 300);
      const inputs given = random_cancelling_block(rng, n);
      ASSERT_EQ(compare_in_mode(mode, reference_integral, GetParam().fn, given), "")
          << mode_name(mode) << " n=" << n;
    }
  }
}

// Outputs and raised flags of one call, the flags cleared before it.
struct outcome {
  inputs out;
  int flags;
};

outcome run_clean(integral_fn fn, const inputs &given) {
  outcome o{given, 0};
  std::feclearexcept(FE_ALL_EXCEPT);
  call(fn, o.out);
  o.flags = std::fetestexcept(ieee_flags);
  std::feclearexcept(FE_ALL_EXCEPT);
  return o;
}

// A host that traps on invalid operations, division by zero and overflow:
// on every block whose step-by-step evaluation raises none of the three,
// the library raises none either (with the traps on, one would stop the
// program), raises no flag the step-by-step evaluation does not raise, and
// leaves the control modes as they were.
TEST_P(every_path, no_trap_where_the_definition_raises_none) {
  std::mt19937_64 rng(47);
  int eligible = 0;
  for (const fp_mode &mode : every_fp_mode()) {
    for (int round = 0; round < 60; ++round) {
      const std::int32_t n = 1 + static_cast<std::int32_t>(rng() % (round < 40 ? 40 : 300));
      shape s = random_shape(rng);
      if (round % 2 == 0) s.hard = 0.0;
      const inputs given = random_inputs(rng, n, s);
      const scoped_fp_mode scope(mode);
      const outcome want = run_clean(reference_integral, given);
      if ((want.flags & trapped_flags) != 0) continue;
      ++eligible;
      inputs got = given;
      const std::uint64_t modes_before = control_modes();
      int raised = 0;
      {
        const scoped_traps traps;
        const std::uint64_t trapping_modes = control_modes();
        call(GetParam().fn, got);
        raised = std::fetestexcept(ieee_flags);
        EXPECT_EQ(control_modes(), trapping_modes) << mode_name(mode) << " n=" << n;
      }
      std::feclearexcept(FE_ALL_EXCEPT);
      EXPECT_EQ(control_modes(), modes_before);
      ASSERT_EQ(raised & trapped_flags, 0) << mode_name(mode) << " n=" << n;
      ASSERT_EQ(raised & ~want.flags, 0)
          << "flags the definition does not raise, " << mode_name(mode) << " n=" << n;
      ASSERT_EQ(compare_outputs(want.out, got), "") << mode_name(mode) << " n=" << n;
    }
  }
  // Clean blocks are common (about half); far fewer would mean the draw
  // went wrong.
  EXPECT_GT(eligible, static_cast<int>(every_fp_mode().size()) * 60 / 5);
}

// The same past the frame, against the O(n^2) evaluation (which raises
// the flags of the n^3 one), on a layout for each way the paths go there:
// NaN rows among distinct positions (terms' sums kept in result), a few
// values with NaNs among them (one row per value), positions ascending with
// NaNs among them (running sums), and most positions at the top with every
// term counting (tiles that form their own sums). A count that is not a
// multiple of 64, so that the last elements of every scan are a short run.
TEST_P(every_path, no_trap_past_the_frame) {
  if (GetParam().name == "literal") GTEST_SKIP() << "n^3 at these sizes";
  enum layout { nan_rows, few_values, ascending, crowded_top };
  std::mt19937_64 rng(3230);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int eligible = 0;
  for (const fp_mode &mode : every_fp_mode()) {
    for (const layout l : {nan_rows, few_values, ascending, crowded_top}) {
      shape s = random_shape(rng);
      s.few_positions = false;
      // Among thousands of elements one signalling NaN would make every
      // block raise: quiet NaNs only, from the layouts.
      s.hard = 0.0;
      if (l == crowded_top) s.active_terms = 1.0;
      inputs given = random_inputs(rng, 3230, s);
      keep_arithmetic_ordinary(rng, given, s.nonnegative);
      // Fractions far from 1 overflow the rescaling's square in every block.
      for (double &f : given.fraction) {
        if (!(std::fabs(f) <= 1.0)) f = 0.0;
      }
      double values[64];
      for (double &v : values) v = unit(rng);
      for (double &p : given.position) {
        switch (l) {
          case nan_rows:
            if (rng() % 10 == 0) p = std::nan("");
            break;
          case few_values:
            p = rng() % 20 == 0 ? std::nan("") : values[rng() % 64];
            break;
          case ascending:
            p = unit(rng);
            break;
          case crowded_top:
            if (rng() % 10 < 6) p = 1.0;
            break;
        }
      }
      if (l == ascending) {
        std::sort(given.position.begin(), given.position.end());
        for (double &p : given.position) {
          if (rng() % 20 == 0) p = std::nan("");
        }
      }
      const scoped_fp_mode scope(mode);
      const outcome want = run_clean(quadratic_reference_integral, given);
      if ((want.flags & trapped_flags) != 0) continue;
      ++eligible;
      inputs got = given;
      int raised = 0;
      {
        const scoped_traps traps;
        call(GetParam().fn, got);
        raised = std::fetestexcept(ieee_flags);
      }
      std::feclearexcept(FE_ALL_EXCEPT);
      ASSERT_EQ(raised & trapped_flags, 0) << mode_name(mode) << " layout " << l;
      ASSERT_EQ(raised & ~want.flags, 0)
          << "flags the definition does not raise, " << mode_name(mode) << " layout " << l;
      ASSERT_EQ(compare_outputs(want.out, got), "") << mode_name(mode) << " layout " << l;
    }
  }
  EXPECT_GT(eligible, static_cast<int>(every_fp_mode().size()) * 4 / 2);
}

// The smallest call that trapped once: nothing invalid happens in it.
TEST_P(every_path, one_element_under_traps) {
  for (const std::size_t n : {1, 3, 200}) {
    inputs got = filled(n, 0.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
      got.position[i] = static_cast<double>(i);
      got.weight[i] = 1.0;
      got.coefficient[i] = 1.0;
    }
    inputs want = got;
    call(reference_integral, want);
    {
      const scoped_traps traps;
      call(GetParam().fn, got);
      EXPECT_EQ(std::fetestexcept(trapped_flags), 0) << "n=" << n;
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(compare_outputs(want, got), "") << "n=" << n;
  }
}

// Flags the caller had raised before the call are still raised after it.
TEST_P(every_path, leaves_raised_flags_raised) {
  std::mt19937_64 rng(5);
  for (const std::int32_t n : {1, 17, 300}) {
    inputs got = random_inputs(rng, n, random_shape(rng));
    std::feraiseexcept(FE_ALL_EXCEPT);
    call(GetParam().fn, got);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_ALL_EXCEPT) << "n=" << n;
    std::feclearexcept(FE_ALL_EXCEPT);
  }
}

}  // namespace
