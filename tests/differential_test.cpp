// Every path against the plain reference, bit for bit, on the hand-worked
// cases and on seeded random argument blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <random>

#include "edge_cases.h"
#include "fp_environment.h"
#include "inputs.h"
#include "path_test.h"
#include "paths.h"
#include "quadratic_reference.h"
#include "reference.h"

namespace {

using every_path = every_path_test;

INSTANTIATE_TEST_SUITE_P(kernel, every_path, ::testing::ValuesIn(all_paths()), path_name);

TEST_P(every_path, hand_worked_cases) {
  for (const edge_case &c : edge_cases()) {
    inputs got = c.given;
    call(GetParam().fn, got);
    EXPECT_EQ(compare_outputs(c.expected, got), "") << c.name;
  }
}

TEST(reference, hand_worked_cases) {
  for (const edge_case &c : edge_cases()) {
    inputs got = c.given;
    call(reference_integral, got);
    EXPECT_EQ(compare_outputs(c.expected, got), "") << c.name;
  }
}

void expect_same_as_reference(integral_fn fn, const inputs &given, const std::string &what) {
  inputs want = given;
  call(reference_integral, want);
  inputs got = given;
  call(fn, got);
  ASSERT_EQ(compare_outputs(want, got), "") << what;
}

// Every size up to a few vector groups, then a sparser sweep: covers a
// full group, a padded last group and a single padded group of every path.
TEST_P(every_path, random_small_sizes) {
  std::mt19937_64 rng(20261222);
  for (std::int32_t n = -2; n <= 400; n += (n < 130 ? 1 : 13)) {
    for (int round = 0; round < 3; ++round) {
      const shape s = random_shape(rng);
      const inputs in = random_inputs(rng, n, s);
      expect_same_as_reference(GetParam().fn, in,
                               "n=" + std::to_string(n) + " round " + std::to_string(round));
    }
  }
}

// Sizes at and around the row-tile boundaries (frame_rows rows in the
// frame, the spill into later rows above that, three tiles) and active
// term counts around one and two blocks. Few active terms keep the n^3
// reference affordable.
TEST_P(every_path, random_tile_boundaries) {
  std::mt19937_64 rng(7);
  struct size_case {
    std::int64_t n;
    std::int64_t active;
  };
  constexpr std::int64_t rows = quorvel::frame_rows;
  constexpr std::int64_t block = quorvel::block_terms;
  const size_case sizes[] = {{block - 1, block - 1}, {block, block},         {block + 1, block + 1},
                             {3 * block, 2 * block}, {3 * block, 2 * block + 1},
                             {rows - 1, 30},         {rows, 30},             {rows + 1, block + 3},
                             {rows + 130, 40},       {2 * rows, 12},         {3 * rows + 100, 6}};
  for (const size_case &sc : sizes) {
    for (const bool nonnegative : {false, true}) {
      shape s = random_shape(rng);
      s.nonnegative = nonnegative;
      s.active_terms = static_cast<double>(sc.active) / static_cast<double>(sc.n);
      const inputs in = random_inputs(rng, static_cast<std::int32_t>(sc.n), s);
      expect_same_as_reference(GetParam().fn, in,
                               "n=" + std::to_string(sc.n) + (nonnegative ? " nonnegative" : ""));
    }
  }
}

// The paths do the same operations on the same values as the plain
// evaluation, so they agree in every floating-point environment, not only
// the default one: every rounding mode, with and without flush-to-zero and
// denormals-are-zero, the reference evaluated under the same mode. Every
// size up to a few vector groups, and past the small frame.
TEST_P(every_path, every_fp_mode) {
  std::mt19937_64 rng(31);
  for (const fp_mode &mode : every_fp_mode()) {
    for (std::int32_t n = 1; n <= 300; n += (n < 40 ? 1 : 37)) {
      for (int round = 0; round < 2; ++round) {
        const inputs given = random_inputs(rng, n, random_shape(rng));
        ASSERT_EQ(compare_in_mode(mode, reference_integral, GetParam().fn, given), "")
            << mode_name(mode) << " n=" << n;
      }
    }
  }
}

// Past the frame, in every floating-point environment, against the O(n^2)
// evaluation (the n^3 reference would take minutes with many active terms):
// one row past the frame (two tiles), term chunks of the sorted sums with a
// few terms over (4 x 1024 + 4), a first tile with spilled row sums; with
// ties, hard values and sorted positions among the draws.
TEST_P(every_path, past_the_frame_in_every_fp_mode) {
  if (GetParam().name == "literal") GTEST_SKIP() << "n^3 at these sizes";
  std::mt19937_64 rng(3073);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (const fp_mode &mode : every_fp_mode()) {
    for (const std::int32_t n : {3073, 4100, 5200}) {
      shape s = random_shape(rng);
      s.active_terms = 0.5;
      inputs given = random_inputs(rng, n, s);
      if (rng() % 3 == 0) {
        for (double &p : given.position) p = unit(rng);
        std::sort(given.position.begin(), given.position.end());
      }
      ASSERT_EQ(compare_in_mode(mode, quadratic_reference_integral, GetParam().fn, given), "")
          << mode_name(mode) << " n=" << n;
    }
  }
}

// Layouts that the tiles past the frame treat apart, against the O(n^2)
// evaluation: a position shared by more rows than a tile can take (at the
// top, and in the middle), three values only, many NaN positions (whose
// entries hold row sums during the call), positions in two far clusters with
// bounds in the lower one and one above all, bounds equal to positions,
// and positions descending. Sizes just past the frame and across several
// tiles, sub-tiles and rounds of terms.
TEST_P(every_path, past_the_frame_layouts) {
  if (GetParam().name == "literal") GTEST_SKIP() << "n^3 at these sizes";
  enum layout { top_run, middle_run, three_values, many_nans, two_clusters, bounds_on_positions,
                descending };
  std::mt19937_64 rng(6151);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), low(-1.0, -0.9), high(0.0, 1.0);
  for (const std::int32_t n : {3073, 5200}) {
    for (const layout l : {top_run, middle_run, three_values, many_nans, two_clusters,
                           bounds_on_positions, descending}) {
      shape s = random_shape(rng);
      s.active_terms = 0.5;
      s.hard = 0.02;
      inputs in = random_inputs(rng, n, s);
      for (std::int32_t i = 0; i < n; ++i) {
        double &p = in.position[i];
        double &b = in.bound[i];
        switch (l) {
          case top_run:
            p = rng() % 10 < 6 ? 1.0 : unit(rng);
            break;
          case middle_run:
            p = rng() % 10 < 6 ? 0.25 : unit(rng);
            break;
          case three_values:
            p = static_cast<double>(rng() % 3);
            b = static_cast<double>(rng() % 4) - 0.5 * static_cast<double>(rng() % 2);
            break;
          case many_nans:
            if (rng() % 10 < 3) p = std::nan("");
            break;
          case two_clusters:
            p = rng() % 2 == 0 ? low(rng) : high(rng);
            b = i == n / 2 ? 2.0 : low(rng);
            break;
          case bounds_on_positions:
          case descending:
            break;
        }
      }
      if (l == bounds_on_positions) {
        for (double &b : in.bound) b = in.position[rng() % n];
      }
      if (l == descending) {
        std::sort(in.position.begin(), in.position.end(),
                  [](double x, double y) { return x > y; });
      }
      inputs want = in;
      call(quadratic_reference_integral, want);
      inputs got = in;
      call(GetParam().fn, got);
      ASSERT_EQ(compare_outputs(want, got), "") << "n=" << n << " layout " << l;
    }
  }
}

// Layouts that the sorted-order path treats apart: positions already sorted
// (NaNs among them), heavy ties, few distinct positions, and bounds equal to
// the positions at the edges of the blocks of rows it forms (every
// 32nd row in sorted order, and one either side), at sizes around those
// blocks and up to the whole frame.
TEST_P(every_path, sorted_tied_and_block_edge_layouts) {
  std::mt19937_64 rng(777);
  enum layout { sorted_with_nans, three_values, sixty_four_values, bounds_at_block_edges };
  for (const std::int32_t n : {257, 300, 513, 1025, 3072}) {
    for (const layout l : {sorted_with_nans, three_values, sixty_four_values, bounds_at_block_edges}) {
      shape s = random_shape(rng);
      s.active_terms = n > 1000 ? 0.01 : 0.1;
      inputs in = random_inputs(rng, n, s);
      std::uniform_real_distribution<double> unit(-1.0, 1.0);
      std::vector<double> sorted(in.position);
      switch (l) {
        case sorted_with_nans:
          for (double &p : in.position) p = unit(rng);
          std::sort(in.position.begin(), in.position.end());
          for (int k = 0; k < 5; ++k) in.position[rng() % n] = std::nan("");
          break;
        case three_values:
        case sixty_four_values: {
          const int d = l == three_values ? 3 : 64;
          for (double &p : in.position) p = static_cast<double>(rng() % d);
          break;
        }
        case bounds_at_block_edges:
          std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return a < b; });
          for (std::int32_t j = 0; j < n; ++j) {
            const std::size_t edge = (rng() % (sorted.size() / 32 + 1)) * 32 + rng() % 3;
            in.bound[j] = sorted[std::min<std::size_t>(edge > 0 ? edge - 1 : 0, sorted.size() - 1)];
          }
          break;
      }
      if (l != bounds_at_block_edges) {
        for (std::int32_t j = 0; j < n; ++j) {
          if (rng() % 2 == 0) in.bound[j] = in.position[rng() % n];
        }
      }
      expect_same_as_reference(GetParam().fn, in,
                               "n=" + std::to_string(n) + " layout " + std::to_string(l));
    }
  }
}

// Overlapping arrays on one buffer, the dispatching entry against the
// reference on identical memory: each written array onto every other
// argument at several offsets. Only result on position, bound, weight or
// coefficient takes the literal path; every other layout rescales step by
// step and then takes a fast path, up to sizes the literal path would take
// minutes on.
TEST(dispatch, every_overlap_layout) {
  std::mt19937_64 rng(4321);
  const int written[] = {2, 6, 7};  // weight, coefficient, result
  for (const std::int32_t n : {40, 300, 2000}) {
    for (const int w : written) {
      for (int other = 0; other < 8; ++other) {
        if (other == w) continue;
        const bool literal = w == 7 ? other <= 2 || other == 6 : other == 7;
        // The n^3 reference is affordable at the largest size only with few
        // active terms, and the literal path not at all.
        if (n == 2000 && (literal || w == 6)) continue;
        std::vector<std::int32_t> shifts{0};
        if (n == 300) shifts.push_back(1);
        if (n == 40) shifts = {-3, 0, 1, n - 1};
        for (const std::int32_t shift : shifts) {
          shape s = random_shape(rng);
          if (n == 300) s.active_terms = 0.3;
          if (n == 2000) s.active_terms = 0.01;
          // Each array's own values at its own place, then array w moved
          // onto `other`.
          const inputs fill = random_inputs(rng, n, s);
          const std::vector<double> *values[8] = {
              &fill.position, &fill.bound,       &fill.weight, &fill.scale_a,
              &fill.fraction, &fill.scale_b, &fill.coefficient, &fill.result};
          std::vector<double> buffer(10 * static_cast<std::size_t>(n), 1.0);
          std::ptrdiff_t offset[8];
          for (int a = 0; a < 8; ++a) {
            offset[a] = static_cast<std::ptrdiff_t>(a) * n + n / 2;
            for (std::int32_t i = 0; i < n; ++i) buffer[offset[a] + i] = (*values[a])[i];
          }
          offset[w] = offset[other] + shift;
          auto run = [&](integral_fn f) {
            std::vector<double> b = buffer;
            double *p[8];
            for (int a = 0; a < 8; ++a) p[a] = b.data() + offset[a];
            f(&n, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
            return b;
          };
          inputs want, got;
          want.weight = run(reference_integral);
          got.weight = run(through_dispatch);
          ASSERT_EQ(compare_outputs(want, got), "")
              << "n=" << n << " array " << w << " on " << other << " shift " << shift;
        }
      }
    }
  }
}

// Large enough for several tiles with spilled row sums; the fast paths
// against each other, since the n^3 reference would take minutes.
TEST(fast_paths, agree_on_many_tiles) {
  std::mt19937_64 rng(99);
  for (const bool nonnegative : {false, true}) {
    shape s = random_shape(rng);
    s.nonnegative = nonnegative;
    s.active_terms = 0.8;
    const inputs given = random_inputs(rng, 20000, s);
    inputs first = given;
    call(path_named("portable"), first);
    for (const named_path &p : all_paths()) {
      if (p.name == "literal" || p.name == "portable" || !p.runs_here) continue;
      inputs got = given;
      call(p.fn, got);
      EXPECT_EQ(compare_outputs(first, got), "") << p.name;
    }
  }
}

}  // namespace
