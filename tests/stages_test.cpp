// The kernel's stages on their own, on every fast path this CPU runs (the
// others reported as skipped): the sorts against std::stable_sort, the
// count of distinct positions and the plan of tiles at their capacities
// and one past, the moves of parked results on hand-built layouts against
// where the design says each result lies, and the combine's kinds of term
// at the edges of its groups of rows against the pairs taken one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "kernel.h"
#include "kernel_limits.h"
#include "limit_cases.h"
#include "stage_probes.h"

namespace {

using stage_probes::order_t;
using stage_probes::probes;

struct named_probes {
  const probes *p;
  bool runs_here;
};

bool path_runs_here(const char *name) {
  for (const quorvel::path &p : quorvel::paths) {
    if (std::strcmp(p.name, name) == 0) return p.runs_here();
  }
  return false;
}

std::vector<named_probes> every_fast_path() {
  std::vector<named_probes> all{{&stage_probes::portable, path_runs_here("portable")}};
  // The tests' own path (eight_lane_path.cpp), which runs everywhere.
  all.push_back({&stage_probes::eight_lanes, true});
#if defined(QUORVEL_HAVE_X86_PATHS)
  all.push_back({&stage_probes::sse2, path_runs_here("sse2")});
  all.push_back({&stage_probes::avx2, path_runs_here("avx2")});
  all.push_back({&stage_probes::avx512, path_runs_here("avx512")});
#endif
  return all;
}

void PrintTo(const named_probes &p, std::ostream *os) { *os << p.p->path; }

class stages : public ::testing::TestWithParam<named_probes> {
 protected:
  void SetUp() override {
    if (!GetParam().runs_here) GTEST_SKIP() << GetParam().p->path << " does not run on this CPU";
  }
  const probes &stage() const { return *GetParam().p; }
};

INSTANTIATE_TEST_SUITE_P(kernel, stages, ::testing::ValuesIn(every_fast_path()),
                         [](const ::testing::TestParamInfo<named_probes> &info) {
                           return std::string(info.param.p->path);
                         });

double ulps_from(double x, std::int64_t k) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  b += static_cast<std::uint64_t>(k);
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// Keys that the sorts treat apart.
enum class keys { random, few_values, all_equal, signed_zeros, tied_runs, ulp_runs, descending };
const char *key_name(keys k) {
  const char *names[] = {"random", "few_values", "all_equal", "signed_zeros",
                         "tied_runs", "ulp_runs", "descending"};
  return names[static_cast<int>(k)];
}

// m keys of the given kind, none NaN. tied_runs: runs of equal keys one
// longer than the sorts' insertion runs; ulp_runs: runs of keys a few
// units in the last place apart, one longer and one shorter than the
// packed sort's runs of tied words.
std::vector<double> make_keys(std::mt19937_64 &rng, keys kind, std::int64_t m) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> key(static_cast<std::size_t>(m));
  for (std::int64_t i = 0; i < m; ++i) {
    double &k = key[i];
    switch (kind) {
      case keys::random: k = unit(rng); break;
      case keys::few_values: k = static_cast<double>(rng() % 5) - 2.0; break;
      case keys::all_equal: k = 0.75; break;
      case keys::signed_zeros: k = rng() % 3 == 0 ? 0.0 : rng() % 2 == 0 ? -0.0 : unit(rng); break;
      case keys::tied_runs:
        k = static_cast<double>(i / (quorvel::merge_run_rows + 1) % 7);
        break;
      case keys::ulp_runs: {
        const std::int64_t run = i / (quorvel::packed_tie_run + (i / 64 % 2 == 0 ? 1 : -1));
        k = ulps_from(0.5 + static_cast<double>(run % 9) / 16.0, static_cast<std::int64_t>(rng() % 8));
        break;
      }
      case keys::descending: k = static_cast<double>(m - i) / 8.0; break;
    }
  }
  if (kind == keys::tied_runs || kind == keys::ulp_runs) std::shuffle(key.begin(), key.end(), rng);
  return key;
}

std::vector<order_t> stable_order(const std::vector<double> &key, const std::vector<order_t> &from) {
  std::vector<order_t> order = from;
  std::stable_sort(order.begin(), order.end(), [&](order_t x, order_t y) { return key[x] < key[y]; });
  return order;
}

const std::int64_t sort_sizes[] = {0, 1, 2, quorvel::merge_run_rows - 1, quorvel::merge_run_rows,
                                   quorvel::merge_run_rows + 1, 100, quorvel::frame_merge_rows,
                                   quorvel::frame_merge_rows + 1, quorvel::frame_rows};

TEST_P(stages, sorts_are_stable_sorts) {
  std::mt19937_64 rng(16);
  for (const keys kind : {keys::random, keys::few_values, keys::all_equal, keys::signed_zeros,
                          keys::tied_runs, keys::ulp_runs, keys::descending}) {
    for (const std::int64_t m : sort_sizes) {
      const std::vector<double> key = make_keys(rng, kind, m);
      std::vector<order_t> start(static_cast<std::size_t>(m));
      std::iota(start.begin(), start.end(), order_t{0});
      // The sorts are handed an order that is not the index order.
      std::shuffle(start.begin(), start.end(), rng);
      const std::vector<order_t> want = stable_order(key, start);
      std::vector<order_t> scratch(static_cast<std::size_t>(m) + 1);
      std::vector<std::uint64_t> from(static_cast<std::size_t>(m) + 1), to(from.size());
      const std::string what = std::string(key_name(kind)) + " m=" + std::to_string(m);

      std::vector<order_t> got = start;
      stage().sort_by_merges(key.data(), got.data(), scratch.data(), m);
      EXPECT_EQ(got, want) << "merges, " << what;
      got = start;
      stage().sort_by_bytes(key.data(), got.data(), scratch.data(), m);
      EXPECT_EQ(got, want) << "bytes, " << what;
      // The packed sort puts rows that tie in index order: it is handed
      // the index order, as the frame hands it.
      std::vector<order_t> indices(static_cast<std::size_t>(m));
      std::iota(indices.begin(), indices.end(), order_t{0});
      got = indices;
      stage().sort_by_packed_keys(key.data(), got.data(), scratch.data(), from.data(), to.data(), m);
      EXPECT_EQ(got, stable_order(key, indices)) << "packed keys, " << what;
    }
  }
}

// The frame's sort: NaN positions left out, ties in index order, no sort
// for positions that already ascend.
TEST_P(stages, frame_sort_leaves_out_nans) {
  std::mt19937_64 rng(17);
  for (const keys kind : {keys::random, keys::few_values, keys::signed_zeros, keys::ulp_runs}) {
    for (const std::int64_t n : sort_sizes) {
      for (const bool ascending : {false, true}) {
        std::vector<double> position = make_keys(rng, kind, n);
        if (ascending) std::sort(position.begin(), position.end());
        for (double &p : position) {
          if (rng() % 10 == 0) p = std::nan("");
        }
        std::vector<order_t> kept;
        bool ascends = true;
        double last = -INFINITY;
        for (std::int64_t i = 0; i < n; ++i) {
          if (std::isnan(position[i])) continue;
          kept.push_back(static_cast<order_t>(i));
          ascends = ascends && !(position[i] < last);
          last = position[i];
        }
        std::vector<order_t> order(static_cast<std::size_t>(quorvel::frame_rows));
        bool in_order = false;
        const std::int64_t m = stage().frame_sort(n, position.data(), order.data(), in_order);
        order.resize(static_cast<std::size_t>(m));
        const std::string what = std::string(key_name(kind)) + " n=" + std::to_string(n) +
                                 (ascending ? " ascending" : "");
        EXPECT_EQ(in_order, ascends) << what;
        EXPECT_EQ(order, stable_order(position, kept)) << what;
      }
    }
  }
}

// Past the frame, one row per distinct position up to few_position_values
// of them; one more and the stage declines.
TEST_P(stages, distinct_positions_up_to_their_capacity) {
  std::mt19937_64 rng(18);
  const std::int32_t n = static_cast<std::int32_t>(quorvel::frame_rows + 1);
  std::vector<double> value(static_cast<std::size_t>(quorvel::few_position_values));
  for (const std::int64_t d : {std::int64_t{1}, quorvel::few_position_values - 1,
                               quorvel::few_position_values, quorvel::few_position_values + 1}) {
    const inputs in = positions_from_values(rng, n, d);
    const std::int64_t found = stage().distinct_positions(n, in.position.data(), value.data());
    if (d > quorvel::few_position_values) {
      EXPECT_EQ(found, stage().too_many_values) << d << " values";
    } else {
      EXPECT_EQ(found, d) << d << " values";
    }
  }
}

quorvel::arrays arrays_of(inputs &in) {
  return quorvel::arrays{in.position.data(), in.bound.data(),    in.weight.data(),
                         in.scale_a.data(),  in.fraction.data(), in.scale_b.data(),
                         in.coefficient.data(), in.result.data()};
}

// `tiles` groups of ranked_tile_rows rows, each group at one position of
// its own (powers of two, so that the plan's first bytes tell them apart):
// each group makes one tile. No term may live, so no result waits.
inputs tile_groups(std::int64_t tiles) {
  inputs in;
  const std::int64_t n = tiles * quorvel::ranked_tile_rows;
  in.n = static_cast<std::int32_t>(n);
  for (std::vector<double> *v : {&in.position, &in.bound, &in.weight, &in.scale_a, &in.fraction,
                                 &in.scale_b, &in.coefficient, &in.result}) {
    v->assign(static_cast<std::size_t>(n), 0.0);
  }
  for (std::int64_t i = 0; i < n; ++i) {
    in.position[i] = std::ldexp(1.0, static_cast<int>(i / quorvel::ranked_tile_rows) - 300);
  }
  return in;
}

// The plan of tiles with every term's sum kept: fits with exactly lot_slots
// results waiting and with exactly ranked_max_tiles tiles, and declines,
// naming why, at one more of either.
TEST_P(stages, plan_fits_to_its_limits) {
  std::mt19937_64 rng(19);
  const std::int32_t n = static_cast<std::int32_t>(quorvel::frame_rows + quorvel::lot_slots);
  struct plan_case {
    std::string name;
    inputs in;
    const char *outcome;
  };
  std::vector<plan_case> cases;
  cases.push_back({"lot_slots-1 waiting", results_waiting(rng, n, quorvel::lot_slots - 1), "fits"});
  cases.push_back({"lot_slots waiting", results_waiting(rng, n, quorvel::lot_slots), "fits"});
  cases.push_back({"lot_slots+1 waiting", results_waiting(rng, n, quorvel::lot_slots + 1),
                   "too_many_waiting"});
  cases.push_back({"ranked_max_tiles tiles", tile_groups(quorvel::ranked_max_tiles), "fits"});
  cases.push_back({"ranked_max_tiles+1 tiles", tile_groups(quorvel::ranked_max_tiles + 1),
                   "too_many_tiles"});
  for (const std::int64_t run : {quorvel::ranked_tile_rows, quorvel::ranked_tile_rows + 1}) {
    cases.push_back({"a run of " + std::to_string(run) + " at the top",
                     shared_position(rng, n, run, true), "fits"});
  }
  for (plan_case &c : cases) {
    std::int64_t tiles = -1;
    EXPECT_STREQ(stage().plan_tiles(c.in.n, arrays_of(c.in), tiles), c.outcome) << c.name;
    if (c.name == "ranked_max_tiles tiles") EXPECT_EQ(tiles, quorvel::ranked_max_tiles);
  }
}

// The order key of a position, as the kernel's: bits that order as the
// values do, -0.0 as +0.0.
std::uint64_t order_key(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  if (bits == 0x8000000000000000ull) bits = 0;
  return bits ^ ((0 - (bits >> 63)) | 0x8000000000000000ull);
}

// Where the design puts every result as the lowest key done falls: a live
// term's entry keeps its sum; a row done whose term is not live holds its
// result; the q-th row done whose term is live (parked) has the q-th place:
// the entries of rows not done whose terms are not live, in index order,
// then the lot.
std::string check_places(const inputs &in, std::uint64_t t, const std::vector<double> &lot,
                         const std::vector<double> &term_sum, const std::vector<double> &value) {
  const auto done = [&](std::int64_t i) {
    return !std::isnan(in.position[i]) && order_key(in.position[i]) >= t;
  };
  const auto live = [&](std::int64_t j) {
    return !std::isnan(in.bound[j]) && bits_of(in.coefficient[j]) << 1 != 0 &&
           order_key(in.bound[j]) < t;
  };
  std::vector<const double *> places;
  for (std::int64_t i = 0; i < in.n; ++i) {
    if (!done(i) && !live(i)) places.push_back(&in.result[i]);
  }
  for (const double &slot : lot) places.push_back(&slot);
  std::size_t parked = 0;
  for (std::int64_t i = 0; i < in.n; ++i) {
    const std::string at = "row " + std::to_string(i);
    if (live(i) && bits_of(in.result[i]) != bits_of(term_sum[i])) return at + ": term sum lost";
    if (!done(i)) continue;
    const double where = live(i) ? *places[parked++] : in.result[i];
    if (bits_of(where) != bits_of(value[i])) return at + (live(i) ? " (parked)" : "") + ": moved wrong";
  }
  return "";
}

// Tiles by descending position on hand-built layouts: after each tile's
// moves, every result where the design says it lies.
TEST_P(stages, move_results_puts_every_result_in_its_place) {
  enum layout { mixed, bounds_below_all, ties_and_nans };
  std::mt19937_64 rng(20);
  for (const layout l : {mixed, bounds_below_all, ties_and_nans}) {
    const std::int32_t n = 300;
    inputs in = distinct_positions(rng, n, false);
    std::vector<double> term_sum(n), value(n);
    for (std::int32_t i = 0; i < n; ++i) {
      in.position[i] = static_cast<double>(i);
      if (l == ties_and_nans) in.position[i] = static_cast<double>(i / 40 * 40);
      in.bound[i] = l == bounds_below_all ? -1.0 : static_cast<double>(rng() % (n + 20)) - 10.5;
      if (l != bounds_below_all && rng() % 6 == 0) in.coefficient[i] = rng() % 2 ? 0.0 : -0.0;
      else if (in.coefficient[i] == 0.0) in.coefficient[i] = 1.0;
      if (l == ties_and_nans && rng() % 8 == 0) in.position[i] = std::nan("");
      if (l == ties_and_nans && rng() % 8 == 0) in.bound[i] = std::nan("");
      term_sum[i] = 1000.0 + i;
      value[i] = 5000.0 + i;
    }
    std::shuffle(in.position.begin(), in.position.end(), rng);
    // Before any tile every term that may live holds its sum.
    for (std::int32_t j = 0; j < n; ++j) in.result[j] = term_sum[j];
    std::vector<double> lot(static_cast<std::size_t>(quorvel::lot_slots), -1.0);
    std::uint64_t hi = ~std::uint64_t{0};
    // Tiles of 40 positions (a tile of one key where they tie), then the
    // fall to the lowest key, below every position.
    for (double bottom = 280; bottom >= -40; bottom -= 40) {
      const std::uint64_t lo = bottom < 0 ? 0 : order_key(bottom);
      std::vector<double> tile_values;
      for (std::int32_t i = 0; i < n; ++i) {
        const double p = in.position[i];
        if (!std::isnan(p) && order_key(p) >= lo && order_key(p) < hi) tile_values.push_back(value[i]);
      }
      const bool one_key = l == ties_and_nans && bottom >= 0;
      if (one_key) {
        // Every row of the tile has one position and one result.
        for (std::int32_t i = 0; i < n; ++i) {
          if (!std::isnan(in.position[i]) && in.position[i] == bottom) value[i] = 7000.0 + bottom;
        }
        tile_values.assign(1, 7000.0 + bottom);
      }
      stage().move_results(n, arrays_of(in), hi, lo, tile_values.empty() ? nullptr : tile_values.data(),
                           one_key, lot.data());
      hi = lo;
      ASSERT_EQ(check_places(in, lo, lot, term_sum, value), "")
          << "layout " << l << ", down to " << bottom;
    }
  }
}

// The terms between the rows bucketed by group, on hand-built layouts:
// every term of a group in that group's range, whatever the order and
// however many fall in one group (the counts go in interleaved lanes).
TEST_P(stages, bucketing_lists_each_group_its_terms) {
  enum layout { one_group, spread, descending_groups, every_other_group_empty };
  std::mt19937_64 rng(22);
  const std::int64_t most_groups =
      (quorvel::frame_rows + stage().ascending_width - 1) / stage().ascending_width;
  for (const layout l : {one_group, spread, descending_groups, every_other_group_empty}) {
    for (const std::int64_t groups : {std::int64_t{1}, std::int64_t{2}, std::int64_t{7}, most_groups}) {
      for (const std::int64_t count : {std::int64_t{0}, std::int64_t{1}, std::int64_t{5},
                                       quorvel::block_terms}) {
        std::vector<std::uint8_t> between(count), group_of(count);
        for (std::int64_t k = 0; k < count; ++k) {
          between[k] = static_cast<std::uint8_t>((k * 37) % quorvel::block_terms);
          std::int64_t g = static_cast<std::int64_t>(rng() % groups);
          if (l == one_group) g = groups / 2;
          if (l == descending_groups) g = (count - 1 - k) * groups / count;
          if (l == every_other_group_empty) g = g / 2 * 2;
          group_of[k] = static_cast<std::uint8_t>(g);
        }
        std::vector<std::uint8_t> start(groups + 1), by_group(count);
        stage().bucket_by_group(between.data(), count, group_of.data(), groups, start.data(),
                                by_group.data());
        const std::string what = "layout " + std::to_string(l) + ", " + std::to_string(count) +
                                 " terms in " + std::to_string(groups) + " groups";
        ASSERT_EQ(start[0], 0) << what;
        ASSERT_EQ(start[groups], count) << what;
        for (std::int64_t g = 0; g < groups; ++g) {
          ASSERT_LE(start[g], start[g + 1]) << what;
          std::vector<std::uint8_t> want, got(by_group.begin() + start[g], by_group.begin() + start[g + 1]);
          for (std::int64_t k = 0; k < count; ++k) {
            if (group_of[k] == g) want.push_back(between[k]);
          }
          std::sort(want.begin(), want.end());
          std::sort(got.begin(), got.end());
          EXPECT_EQ(got, want) << what << ", group " << g;
        }
      }
    }
  }
}

// The combine's pairs one by one, as defined: the row's own sum or the
// term's, by whether the bound lies below the row; a zero sum adds nothing.
void pairs_one_by_one(std::int64_t count, const double *position, const double *below, double *acc,
                      std::int64_t terms, const double *bound, const double *coefficient,
                      const double *term_below) {
  for (std::int64_t q = 0; q < count; ++q) {
    for (std::int64_t t = 0; t < terms; ++t) {
      const double s = bound[t] < position[q] ? term_below[t] : below[q];
      if (s != 0.0) acc[q] = s * coefficient[t] + acc[q];
    }
  }
}

// Terms below a group, above it and inside it, at the group's lowest and
// highest rows and one double either side, with zero sums among the rows'
// and the terms': on whole groups and a padded last one, with few bounds
// inside a group (laid out), many (chosen pairs for all), and spread over
// many groups (kinds changing from group to group).
TEST_P(stages, combine_term_kinds_at_group_edges) {
  enum layout { edges, zero_sums, many_inside, spread };
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const std::int64_t w = stage().ascending_width;
  for (const layout l : {edges, zero_sums, many_inside, spread}) {
    for (const std::int64_t count : {w, w + 1, 3 * w, 3 * w + 5, quorvel::frame_rows}) {
      std::vector<double> position(count), below(count), acc(count);
      for (std::int64_t q = 0; q < count; ++q) {
        position[q] = static_cast<double>(q + 1) / 4.0;
        below[q] = l == zero_sums && (q / w) % 2 == 0 && rng() % 3 == 0 ? 0.0 : unit(rng);
        acc[q] = unit(rng);
      }
      const std::int64_t groups = (count + w - 1) / w;
      const std::int64_t terms = quorvel::block_terms;
      std::vector<double> bound(terms), coefficient(terms), term_below(terms);
      for (std::int64_t t = 0; t < terms; ++t) {
        const std::int64_t g = static_cast<std::int64_t>(rng() % groups);
        const std::int64_t edge = rng() % 2 == 0 ? g * w : std::min((g + 1) * w - 1, count - 1);
        double b = position[edge];
        switch (rng() % 3) {
          case 0: b = std::nextafter(b, -INFINITY); break;
          case 1: b = std::nextafter(b, INFINITY); break;
          default: break;
        }
        if (l == many_inside) b = position[std::min(w / 2, count - 1)] + unit(rng) / 16.0;
        if (l == spread) b = position[rng() % count];
        if (rng() % 16 == 0) b = rng() % 2 == 0 ? -1.0 : 2.0 * count;  // below or above all
        bound[t] = b;
        coefficient[t] = unit(rng);
        term_below[t] = l == zero_sums && rng() % 3 == 0 ? 0.0 : unit(rng);
      }
      std::vector<double> want = acc;
      pairs_one_by_one(count, position.data(), below.data(), want.data(), terms, bound.data(),
                       coefficient.data(), term_below.data());
      stage().accumulate_ascending(count, position.data(), below.data(), acc.data(), terms,
                                   bound.data(), coefficient.data(), term_below.data());
      for (std::int64_t q = 0; q < count; ++q) {
        ASSERT_EQ(bits_of(acc[q]), bits_of(want[q]))
            << "layout " << l << ", " << count << " rows, row " << q;
      }
    }
  }
}

}  // namespace
