// Every path against the plain reference, bit for bit, on the hand-worked
// cases and on seeded random argument blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>

#include "bits.h"
#include "edge_cases.h"
#include "fp_environment.h"
#include "inputs.h"
#include "kernel_limits.h"
#include "limit_cases.h"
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
      inputs in = random_inputs(rng, static_cast<std::int32_t>(sc.n), s);
      if (sc.n > 300) keep_arithmetic_ordinary(rng, in, s.nonnegative);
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
// one row past the frame (two tiles), two chunks of sorted sums with a few
// terms over, a first tile with spilled row sums; with ties, hard values
// and sorted positions among the draws. (at_every_limit puts every limit
// and one either side in two of the modes.)
TEST_P(every_path, past_the_frame_in_every_fp_mode) {
  if (GetParam().name == "literal") GTEST_SKIP() << "n^3 at these sizes";
  std::mt19937_64 rng(3073);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  constexpr auto past_frame = static_cast<std::int32_t>(quorvel::frame_rows + 1);
  constexpr auto two_chunks = static_cast<std::int32_t>(2 * quorvel::sorted_sums_chunk + 4);
  for (const fp_mode &mode : every_fp_mode()) {
    for (const std::int32_t n : {past_frame, two_chunks, 5200}) {
      shape s = random_shape(rng);
      s.active_terms = 0.5;
      inputs given = random_inputs(rng, n, s);
      // Just past the frame every hard value; above, ordinary weights and
      // coefficients, so that the results are not all NaN.
      if (n > past_frame) keep_arithmetic_ordinary(rng, given, s.nonnegative);
      if (rng() % 3 == 0) {
        for (double &p : given.position) p = unit(rng);
        std::sort(given.position.begin(), given.position.end());
      }
      ASSERT_EQ(compare_in_mode(mode, quadratic_reference_integral, GetParam().fn, given), "")
          << mode_name(mode) << " n=" << n;
    }
  }
}

// Every named limit and one either side (limit_cases.h), against the
// plain evaluations, rounding to nearest and rounding downward. Up to twice
// the small frame the n^3 reference, and the literal path too; above that
// the O(n^2) evaluation (itself checked against the n^3 one). Each case's
// reference outputs are computed once and shared by every path.
TEST_P(every_path, at_every_limit) {
  constexpr std::int64_t cubic_most = 2 * quorvel::small_frame_rows;
  static const std::vector<limit_case> cases = limit_cases(20261225);
  const fp_mode modes[] = {{FE_TONEAREST, false, false}, {FE_DOWNWARD, false, false}};
  static std::vector<inputs> wanted[2];
  const bool literal = GetParam().name == "literal";
  for (int m = 0; m < 2; ++m) {
    const scoped_fp_mode scope(modes[m]);
    if (wanted[m].empty()) {
      for (const limit_case &c : cases) {
        inputs want = c.given;
        call(c.given.n <= cubic_most ? reference_integral : quadratic_reference_integral, want);
        wanted[m].push_back(std::move(want));
      }
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
      if (literal && cases[k].given.n > cubic_most) continue;  // n^3 at these sizes
      inputs got = cases[k].given;
      call(GetParam().fn, got);
      ASSERT_EQ(compare_outputs(wanted[m][k], got), "")
          << cases[k].name << " (n=" << cases[k].given.n << ") " << mode_name(modes[m]);
    }
  }
}

// Empty when `fn` gives the O(n^2) evaluation's bits on `in`; otherwise
// what differs.
std::string against_quadratic(integral_fn fn, const inputs &in) {
  inputs want = in;
  call(quadratic_reference_integral, want);
  inputs got = in;
  call(fn, got);
  return compare_outputs(want, got);
}

// Layouts that the tiles past the frame treat apart, against the O(n^2)
// evaluation: a position shared by more rows than a tile can take (at the
// top, and in the middle), three values only, many NaN positions (whose
// entries hold row sums during the call), positions in two far clusters with
// bounds in the lower one and one above all, bounds equal to positions,
// positions descending or ascending (with ties and NaNs among them: the sums
// are then running sums), positions from as many values as are evaluated
// once per value and from one more, and positions above the bounds by a
// margin, so that
// rows done while their terms live park their results past the empty
// entries (a few hundred: the slots on the stack), or too many for those
// (the tiles that form their own sums). Sizes just past the frame and across several
// tiles, sub-tiles and rounds of terms.
TEST_P(every_path, past_the_frame_layouts) {
  if (GetParam().name == "literal") GTEST_SKIP() << "n^3 at these sizes";
  enum layout { top_run, middle_run, three_values, many_nans, two_clusters, bounds_on_positions,
                descending, above_bounds_a_little, above_bounds_too_far, ascending_with_nans,
                most_values, one_value_too_many };
  std::mt19937_64 rng(6151);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), low(-1.0, -0.9), high(0.0, 1.0);
  for (const std::int32_t n : {static_cast<std::int32_t>(quorvel::frame_rows + 1), 5200}) {
    for (const layout l : {top_run, middle_run, three_values, many_nans, two_clusters,
                           bounds_on_positions, descending, above_bounds_a_little,
                           above_bounds_too_far, ascending_with_nans, most_values,
                           one_value_too_many}) {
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
          case above_bounds_a_little:
          case above_bounds_too_far: {
            // Every term live until the rows fall below its bound, the
            // positions shifted above the bounds by half the results that
            // can wait on the stack, or by more than that many.
            const double lot = static_cast<double>(quorvel::lot_slots);
            const double shift = (l == above_bounds_a_little ? lot / 2 : lot + 300) / n;
            p = high(rng);
            b = high(rng) - shift;
            if (in.coefficient[i] == 0.0) in.coefficient[i] = unit(rng);
            break;
          }
          case bounds_on_positions:
          case descending:
          case ascending_with_nans:
          case most_values:
          case one_value_too_many:
            break;  // laid out below, over the whole arrays
        }
      }
      if (l == bounds_on_positions) {
        for (double &b : in.bound) b = in.position[rng() % n];
      }
      if (l == descending) {
        std::sort(in.position.begin(), in.position.end(),
                  [](double x, double y) { return x > y; });
      }
      if (l == most_values || l == one_value_too_many) {
        // As many distinct values as are evaluated once each, or one more;
        // NaNs among the rows; every bound on a value or just below one, and
        // none on the top value, so that the top bound lies between two
        // positions.
        const std::int64_t count =
            quorvel::few_position_values + (l == one_value_too_many ? 1 : 0);
        std::vector<double> values(count);
        for (double &v : values) v = unit(rng);
        const double top = *std::max_element(values.begin(), values.end());
        for (std::int32_t i = 0; i < n; ++i) {
          in.position[i] = i < count ? values[i] : values[rng() % count];
          if (i >= count && rng() % 20 == 0) in.position[i] = std::nan("");
          const double v = values[rng() % count];
          in.bound[i] = v == top || rng() % 2 == 0 ? v - 1e-9 : v;
        }
        std::shuffle(in.position.begin(), in.position.end(), rng);
      }
      if (l == ascending_with_nans) {
        // Ascending in index order, a few rows to each value, NaNs among them.
        for (double &p : in.position) p = std::round(unit(rng) * 4096.0) / 4096.0;
        std::sort(in.position.begin(), in.position.end());
        for (double &p : in.position) {
          if (rng() % 10 == 0) p = std::nan("");
        }
      }
      keep_arithmetic_ordinary(rng, in, s.nonnegative);
      ASSERT_EQ(against_quadratic(GetParam().fn, in), "") << "n=" << n << " layout " << l;
    }
  }
}

// Positions a few units in the last place apart, in a frame, where rows are
// sorted by the top 24 bits of words that hold a key (from the highest bit
// where the keys differ) over the row's index: keys that differ only below
// those bits tie in their words and are put in order apart, by insertion in
// short runs and by the byte sort when a run is long. `clusters` gives runs of up
// to 16 such keys among random positions of both signs; `long_run` one run
// of 300; `one_cluster` only positions within 4000 units of each other, so
// that every bit that differs is in the words. Sizes at the largest count so
// sorted, and one past it.
TEST_P(every_path, positions_units_in_the_last_place_apart) {
  if (GetParam().name == "literal") GTEST_SKIP() << "n^3 at these sizes";
  enum layout { clusters, long_run, one_cluster };
  std::mt19937_64 rng(8831);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const auto ulps_from = [](double x, std::uint64_t k) {
    const std::uint64_t b = bits_of(x) + k;
    double y;
    std::memcpy(&y, &b, sizeof y);
    return y;
  };
  constexpr auto largest_packed = static_cast<std::int32_t>(quorvel::frame_rows);
  for (const std::int32_t n : {1500, largest_packed, largest_packed + 1}) {
    for (const layout l : {clusters, long_run, one_cluster}) {
      shape s = random_shape(rng);
      s.active_terms = 0.5;
      s.hard = 0.02;
      inputs in = random_inputs(rng, n, s);
      const double base = unit(rng);
      for (std::int32_t i = 0; i < n; ++i) {
        double &p = in.position[i];
        switch (l) {
          case clusters:
            if (rng() % 2 == 0) p = ulps_from(std::floor(unit(rng) * 64.0) / 64.0 + 0.5 / 64.0, rng() % 16);
            break;
          case long_run:
            if (i % 5 == 0 && i / 5 < 300) p = ulps_from(0.5, rng() % 300);
            break;
          case one_cluster:
            p = ulps_from(base, rng() % 4000);
            break;
        }
      }
      for (double &b : in.bound) {
        if (rng() % 2 == 0) b = in.position[rng() % n];
      }
      keep_arithmetic_ordinary(rng, in, s.nonnegative);
      ASSERT_EQ(against_quadratic(GetParam().fn, in), "") << "n=" << n << " layout " << l;
    }
  }
}

// The sorted-order path combines groups of rows (48 rows on AVX2, 24 on
// SSE2 and portable: multiples of ascending_group_step on every path), one
// row per distinct position in ascending order, and treats a term apart by
// whether its bound lies below a group's lowest row, at or above its
// highest, or inside. Every ascending_group_step-th of those rows begins a
// group of some path and the row before it ends one.
constexpr std::int64_t group_edge_rows = quorvel::ascending_group_step;

// The positions of those rows: distinct, no NaN, ascending.
std::vector<double> distinct_ascending(std::vector<double> position) {
  position.erase(std::remove_if(position.begin(), position.end(),
                                [](double p) { return std::isnan(p); }),
                 position.end());
  std::sort(position.begin(), position.end());
  position.erase(std::unique(position.begin(), position.end()), position.end());
  return position;
}

// Distinct positions whose sums below, in ascending order, run in chunks of
// group_edge_rows rows: in about half the chunks (chosen two by two, so
// that the wider groups too are as often free of zero sums as not) every
// second row's sum is exactly zero (weights +1, -1 on neighbours), in the
// others the sums alternate 1 and 2. The weights are integers and the
// fractions 0, so every sum is exact in any order. Every bound is a chunk's
// lowest or highest position, or the next double below or above it: many
// term sums are exactly zero, in groups whose row sums are all nonzero too.
// Three more terms have an infinite or NaN coefficient: two at and just
// below the lowest position, whose zero sum every row takes, and one at the
// lowest row of the first chunk past the first whose sum is zero, which the
// rows above take. They add nothing to those rows; a path that added 0
// times their coefficient would turn the rows into NaN.
void zero_sums_at_group_edges_layout(std::mt19937_64 &rng, inputs &in) {
  const std::int64_t n = in.n;
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (double &p : in.position) p = unit(rng);
  std::vector<std::int64_t> order(static_cast<std::size_t>(n));
  for (std::int64_t r = 0; r < n; ++r) order[r] = r;
  std::sort(order.begin(), order.end(),
            [&](std::int64_t x, std::int64_t y) { return in.position[x] < in.position[y]; });
  const std::int64_t chunks = (n + group_edge_rows - 1) / group_edge_rows;
  std::vector<bool> zero_pair(static_cast<std::size_t>(chunks / 2) + 1);
  for (std::size_t c = 0; c < zero_pair.size(); ++c) zero_pair[c] = rng() % 2 == 0;
  // The sum below the row of rank r in ascending order (r = n: of all).
  const auto sum_below = [&](std::int64_t r) {
    if (r == 0) return 0.0;
    const bool odd = r % 2 == 1;
    return zero_pair[r / (2 * group_edge_rows)] ? (odd ? 1.0 : 0.0) : (odd ? 2.0 : 1.0);
  };
  for (std::int64_t r = 0; r < n; ++r) {
    in.weight[order[r]] = sum_below(r + 1) - sum_below(r);
    in.fraction[order[r]] = 0.0;
  }
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int64_t lowest = static_cast<std::int64_t>(rng() % chunks) * group_edge_rows;
    const std::int64_t r =
        rng() % 2 == 0 ? lowest : std::min(lowest + group_edge_rows - 1, n - 1);
    const double p = in.position[order[r]];
    const std::uint64_t side = rng() % 3;
    in.bound[j] = side == 0   ? std::nextafter(p, -INFINITY)
                  : side == 1 ? std::nextafter(p, INFINITY)
                              : p;
  }
  // The lowest row of the first chunk past the first whose sum is zero.
  std::int64_t zero_row = 0;
  for (std::int64_t r = group_edge_rows; r < n && zero_row == 0; r += group_edge_rows) {
    if (sum_below(r) == 0.0) zero_row = r;
  }
  const double lowest = in.position[order[0]];
  const std::int64_t first = static_cast<std::int64_t>(rng() % n);
  const std::int64_t a = first, b = (first + 1) % n, c = (first + 2) % n;
  for (const std::int64_t j : {a, b, c}) {
    in.scale_a[j] = 1.0;
    in.scale_b[j] = 1.0;
  }
  in.bound[a] = lowest;
  in.coefficient[a] = INFINITY;
  in.bound[b] = std::nextafter(lowest, -INFINITY);
  in.coefficient[b] = NAN;
  in.bound[c] = in.position[order[zero_row]];
  in.coefficient[c] = -INFINITY;
}

// Layouts that the sorted-order path treats apart: positions already sorted
// (NaNs among them), heavy ties, few distinct positions, bounds equal to
// the positions at the edges of its groups of rows (every 24th row in
// sorted order, the one before it, and one either side of the two), and
// bounds at those edges with many exactly zero sums, at sizes around those
// groups and up to the whole frame.
TEST_P(every_path, sorted_tied_and_block_edge_layouts) {
  std::mt19937_64 rng(777);
  enum layout {
    sorted_with_nans,
    three_values,
    sixty_four_values,
    bounds_at_block_edges,
    zero_sums_at_group_edges
  };
  for (const std::int32_t n : {257, 300, 513, 1025, static_cast<std::int32_t>(quorvel::frame_rows)}) {
    for (const layout l : {sorted_with_nans, three_values, sixty_four_values,
                           bounds_at_block_edges, zero_sums_at_group_edges}) {
      shape s = random_shape(rng);
      s.active_terms = n > 1000 ? 0.01 : 0.1;
      // Group edges need many distinct positions, on which the n^3
      // reference is slowest (its comparisons follow no order). Each term
      // meets every group, so a few terms do at the whole frame.
      if (l == bounds_at_block_edges) {
        s.few_positions = false;
        if (n > 2000) s.active_terms = 0.005;
      }
      if (l == zero_sums_at_group_edges && n > 1000) s.active_terms = n > 2000 ? 0.001 : 0.02;
      inputs in = random_inputs(rng, n, s);
      // The two smallest sizes keep every hard value (but for the zero
      // sums, which are about values); at the larger ones the comparison
      // must see every pair.
      if (n > 300 || l == zero_sums_at_group_edges) keep_arithmetic_ordinary(rng, in, s.nonnegative);
      std::uniform_real_distribution<double> unit(-1.0, 1.0);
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
        case bounds_at_block_edges: {
          const std::vector<double> rows = distinct_ascending(in.position);
          const auto count = static_cast<std::int64_t>(rows.size());
          for (std::int32_t j = 0; j < n && count > 0; ++j) {
            const auto edge =
                static_cast<std::int64_t>(rng() % (count / group_edge_rows + 1)) * group_edge_rows;
            const std::int64_t r = edge - 2 + static_cast<std::int64_t>(rng() % 4);
            in.bound[j] = rows[std::clamp<std::int64_t>(r, 0, count - 1)];
          }
          break;
        }
        case zero_sums_at_group_edges:
          zero_sums_at_group_edges_layout(rng, in);
          break;
      }
      if (l != bounds_at_block_edges && l != zero_sums_at_group_edges) {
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
    inputs given = random_inputs(rng, 20000, s);
    keep_arithmetic_ordinary(rng, given, s.nonnegative);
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
