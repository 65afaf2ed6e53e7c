#include "limit_cases.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "kernel_limits.h"

namespace {

// A random block whose weights and coefficients stay ordinary, so that one
// NaN or huge value does not hide a wrong pair in every result.
inputs ordinary_block(std::mt19937_64 &rng, std::int32_t n, double active) {
  shape s = random_shape(rng);
  s.active_terms = active;
  inputs in = random_inputs(rng, n, s);
  keep_arithmetic_ordinary(rng, in, s.nonnegative);
  return in;
}

std::string offset_name(const char *limit, int offset) {
  return std::string(limit) + (offset < 0 ? "-1" : offset > 0 ? "+1" : "");
}

}  // namespace

inputs positions_from_values(std::mt19937_64 &rng, std::int32_t n, std::int64_t values) {
  inputs in = ordinary_block(rng, n, 0.5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> value(static_cast<std::size_t>(values));
  for (double &v : value) v = unit(rng);
  for (std::int32_t i = 0; i < n; ++i) {
    in.position[i] = i < values ? value[i] : value[rng() % values];
    if (i >= values && rng() % 20 == 0) in.position[i] = std::nan("");
    if (rng() % 2 == 0) in.bound[i] = value[rng() % values];
  }
  std::shuffle(in.position.begin(), in.position.end(), rng);
  return in;
}

inputs shared_position(std::mt19937_64 &rng, std::int32_t n, std::int64_t run, bool at_top) {
  inputs in = ordinary_block(rng, n, 0.5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (std::int32_t i = 0; i < n; ++i) {
    in.position[i] = i < run ? (at_top ? 1.0 : 0.25) : unit(rng);
    in.bound[i] = unit(rng);
  }
  std::shuffle(in.position.begin(), in.position.end(), rng);
  return in;
}

inputs results_waiting(std::mt19937_64 &rng, std::int32_t n, std::int64_t lead) {
  inputs in = ordinary_block(rng, n, 1.0);
  std::uniform_real_distribution<double> coefficient(0.5, 2.0);
  for (std::int32_t i = 0; i < n; ++i) {
    in.position[i] = static_cast<double>(i);
    in.bound[i] = static_cast<double>(i - lead);
    in.coefficient[i] = rng() % 2 == 0 ? coefficient(rng) : -coefficient(rng);
  }
  std::shuffle(in.position.begin(), in.position.end(), rng);
  std::shuffle(in.bound.begin(), in.bound.end(), rng);
  return in;
}

inputs distinct_positions(std::mt19937_64 &rng, std::int32_t n, bool ascending) {
  inputs in = ordinary_block(rng, n, 0.5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (double &p : in.position) p = unit(rng);
  if (ascending) std::sort(in.position.begin(), in.position.end());
  for (double &b : in.bound) {
    if (rng() % 4 == 0) b = in.position[rng() % n];
  }
  return in;
}

inputs active_terms(std::mt19937_64 &rng, std::int32_t n, std::int64_t active) {
  inputs in = ordinary_block(rng, n, 0.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), inner(-0.5, 0.5), coefficient(-2.0, 2.0);
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  for (std::int32_t i = 0; i < n; ++i) {
    in.position[i] = unit(rng);
    in.coefficient[i] = 0.0;
  }
  // Bounds inside (-0.5, 0.5) lie above the lowest position, which the
  // row at -1.0 holds.
  in.position[order[0]] = -1.0;
  for (std::int64_t k = 0; k < active; ++k) {
    const std::int32_t j = order[k];
    in.bound[j] = inner(rng);
    in.coefficient[j] = coefficient(rng);
    if (in.coefficient[j] == 0.0) in.coefficient[j] = 1.0;
    in.scale_a[j] = 1.0;
    in.scale_b[j] = 1.0;
  }
  return in;
}

std::vector<std::int64_t> halving_tiles(std::int64_t n) {
  std::vector<std::int64_t> tiles;
  for (std::int64_t left = n; left > 0;) {
    const std::int64_t half = (left + quorvel::descending_keep_rows) / 2;
    tiles.push_back(std::min(half, left));
    left -= tiles.back();
  }
  return tiles;
}

std::vector<limit_case> limit_cases(std::uint64_t seed) {
  using namespace quorvel;
  std::mt19937_64 rng(seed);
  std::vector<limit_case> cases;
  const auto add = [&](const char *limit, int offset, inputs in) {
    cases.push_back({offset_name(limit, offset), std::move(in)});
  };
  const auto count = [](std::int64_t n) { return static_cast<std::int32_t>(n); };
  // Past the frame, with more results waiting than the stack holds: the
  // tiles that form their own sums.
  const std::int64_t crowded = 2 * lot_slots;
  for (const int d : {-1, 0, 1}) {
    // The counts where one stage hands over to the next: random blocks
    // with every kind of value.
    for (const auto &[name, limit] : {std::pair{"avx2_min_count", avx2_min_count},
                                      std::pair{"small_frame_rows", small_frame_rows},
                                      std::pair{"frame_rows", frame_rows}}) {
      shape s = random_shape(rng);
      inputs in = random_inputs(rng, count(limit + d), s);
      if (limit + d > small_frame_rows + 1) keep_arithmetic_ordinary(rng, in, s.nonnegative);
      add(name, d, std::move(in));
    }
    // One block of terms, and one term either side, in the small frame and
    // in the frame.
    for (const std::int64_t n : {small_frame_rows, frame_rows}) {
      add(n == frame_rows ? "block_terms_at_frame_rows" : "block_terms_at_small_frame_rows", d,
          active_terms(rng, count(n), block_terms + d));
    }
    // The frame's sorts, on distinct positions (every row sorted).
    add("frame_merge_rows", d, distinct_positions(rng, count(frame_merge_rows + d), false));
    // One row per value past the frame, up to the most values it takes.
    add("few_position_values", d,
        positions_from_values(rng, count(frame_rows + 1), few_position_values + d));
    // A tile's worth of rows at one position, at the top and inside.
    add("ranked_tile_rows_at_top", d,
        shared_position(rng, count(frame_rows + 1), ranked_tile_rows + d, true));
    add("ranked_tile_rows_inside", d,
        shared_position(rng, count(frame_rows + 1), ranked_tile_rows + d, false));
    // As many results waiting as the stack holds.
    add("lot_slots", d, results_waiting(rng, count(frame_rows + lot_slots), lot_slots + d));
    // A chunk of kept term sums, formed by sorted groups and by running sums.
    add("kept_term_chunk", d, distinct_positions(rng, count(kept_term_chunk + d), false));
    add("kept_term_chunk_ascending", d, distinct_positions(rng, count(kept_term_chunk + d), true));
    // Rounds of terms in the tiles that form their own sums.
    add("descending_round_terms", d,
        results_waiting(rng, count(2 * descending_round_terms + d), crowded));
    // Such tiles of the sizes where their steps change: the sums kept in
    // the frame, a sub-tile, a chunk of row sums.
    for (const auto &[name, rows] : {std::pair{"descending_keep_rows", descending_keep_rows},
                                     std::pair{"descending_sub_rows", descending_sub_rows},
                                     std::pair{"descending_row_chunk", descending_row_chunk}}) {
      std::int64_t n = frame_rows + 1;
      for (;; ++n) {
        const std::vector<std::int64_t> tiles = halving_tiles(n);
        if (std::find(tiles.begin(), tiles.end(), rows + d) != tiles.end()) break;
      }
      add(name, d, results_waiting(rng, count(n), crowded));
    }
  }
  return cases;
}
