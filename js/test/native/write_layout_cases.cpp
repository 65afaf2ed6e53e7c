// Records seeded calls through the native library, loaded by file name, for
// the WebAssembly package to replay bit for bit. Each call's eight arrays
// lie in one buffer at given offsets, so that calls whose arrays share
// storage are recorded as they were made.
//
//   write_layout_cases FILE
//
// Text, one line each:
//   quorvel-layout-cases 1
//   case <name> <n> <buffer size> <offset of position, bound, weight,
//        scale_a, fraction, scale_b, coefficient, result>
//   before <hex>...   (the buffer before the call, each double's bits)
//   after <hex>...    (and after it)
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "edge_cases.h"
#include "inputs.h"
#include "kernel.h"
#include "loaded_library.h"

namespace {

using offsets = std::array<std::size_t, 8>;

struct layout_case {
  std::string name;
  std::int32_t n;
  std::vector<double> buffer;
  offsets at;
};

std::vector<double> inputs::*const members[8] = {
    &inputs::position, &inputs::bound,    &inputs::weight,      &inputs::scale_a,
    &inputs::fraction, &inputs::scale_b, &inputs::coefficient, &inputs::result};

// The arrays of `in` one after another in one buffer, sharing nothing.
layout_case apart(std::string name, const inputs &in) {
  layout_case c{std::move(name), in.n, {}, {}};
  for (int k = 0; k < 8; ++k) {
    c.at[k] = c.buffer.size();
    const auto &array = in.*members[k];
    c.buffer.insert(c.buffer.end(), array.begin(), array.end());
  }
  return c;
}

void write_doubles(std::FILE *f, const char *name, const std::vector<double> &values) {
  std::fputs(name, f);
  for (const double v : values) std::fprintf(f, " %016" PRIx64, bits_of(v));
  std::fputc('\n', f);
}

// `count` distinct positions, each element taking one at random; bounds
// mostly among them.
void few_distinct(std::mt19937_64 &rng, inputs &in, std::size_t count) {
  std::vector<double> values;
  for (std::size_t v = 0; v < count; ++v) values.push_back(static_cast<double>(v) * 0.75 - 300.0);
  std::uniform_int_distribution<std::size_t> pick(0, count - 1);
  for (auto &p : in.position) p = values[pick(rng)];
  for (auto &b : in.bound) b = (rng() % 8 == 0) ? b : values[pick(rng)];
  // Every value taken at least once where there is room for it.
  for (std::size_t v = 0; v < count && v < in.position.size(); ++v) in.position[v * 2 % in.position.size()] = values[v];
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_layout_cases FILE\n");
    return 2;
  }
  std::mt19937_64 rng(20261225);
  std::vector<layout_case> cases;

  for (const edge_case &e : edge_cases()) cases.push_back(apart("edge:" + e.name, e.given));

  // Every count limit of every path (kernel_limits.h), one below, at and
  // one above: vector groups, term blocks, the small frame, the CPU query's
  // count, the sorts' runs and passes, the sums' chunks, the combine's
  // groups, the frame, the tiles, the slots that wait past the frame and
  // the descending rows; positions as drawn, ascending and descending.
  using namespace quorvel;
  const std::int64_t limits[] = {
      1, 2, 4, 8, 16, 32, block_terms, avx2_min_count, small_frame_rows, 2 * block_terms,
      merge_run_rows, frame_merge_rows, packed_tie_run, sorted_sums_chunk,
      64 * words_ahead, laid_out_terms + general_pair_terms, search_batch, ascending_group_step,
      2 * ascending_group_step, few_position_values, ranked_tile_rows, lot_slots, frame_rows,
      frame_rows + lot_slots, 2 * frame_rows, kept_term_chunk, descending_keep_rows,
      descending_row_chunk, descending_sub_rows};
  std::vector<std::int32_t> sizes = {0, 3, 5, 7, 9, 15, 17, 100, 1000};
  for (const std::int64_t l : limits) {
    for (std::int64_t d = -1; d <= 1; ++d) sizes.push_back(static_cast<std::int32_t>(l + d));
  }
  sizes.push_back(16384);
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  // NaNs last; a strict weak order, as std::sort needs.
  const auto ascending = [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; };
  for (const std::int32_t n : sizes) {
    const int rounds = n <= 300 ? 6 : n <= 5000 ? 3 : 2;
    for (int round = 0; round < rounds; ++round) {
      shape s = random_shape(rng);
      if (round == 0) s.hard = 0.5;  // the FP edge values, densely
      inputs in = random_inputs(rng, n, s);
      if (n == 0) in = inputs{};
      // Large calls mostly ordinary, so that one NaN or huge weight does not
      // hide a wrong pair in every result.
      if (n > 300 && round > 0) keep_arithmetic_ordinary(rng, in, s.nonnegative);
      const char *order = "";
      if (round % 3 == 1) {
        std::sort(in.position.begin(), in.position.end(), ascending);
        order = "/ascending";
      } else if (round % 3 == 2) {
        std::sort(in.position.rbegin(), in.position.rend(), ascending);
        order = "/descending";
      }
      cases.push_back(apart("n=" + std::to_string(n) + "/round" + std::to_string(round) + order, in));
    }
  }

  // Past the frame, positions of exactly the distinct-value limit, one
  // fewer and one more.
  for (std::int64_t d = -1; d <= 1; ++d) {
    const std::int32_t n = static_cast<std::int32_t>(frame_rows + 500);
    shape s;
    s.hard = 0.0;
    inputs in = random_inputs(rng, n, s);
    keep_arithmetic_ordinary(rng, in, false);
    few_distinct(rng, in, static_cast<std::size_t>(few_position_values + d));
    cases.push_back(apart("distinct=" + std::to_string(few_position_values + d), in));
  }

  // Arrays that share storage: the whole of one array, or shifted by one
  // element, read and written. (Every other case's arrays touch, end to
  // start, sharing nothing.)
  struct sharing {
    const char *name;
    int array;     // the array placed over another
    int over;      // the one it is placed over
    long shift;    // elements after its start
  };
  const sharing sharings[] = {
      {"result=weight", 7, 2, 0},          {"result=coefficient", 7, 6, 0},
      {"result=position", 7, 0, 0},        {"result=position+1", 7, 0, 1},
      {"result=bound-1", 7, 1, -1},        {"weight=coefficient", 2, 6, 0},
      {"fraction=weight", 4, 2, 0},        {"scale_b=coefficient+1", 5, 6, 1},
      {"bound=position", 1, 0, 0},
  };
  for (const std::int32_t n : {1, 2, 5, 64, 300, 3100}) {
    for (const sharing &sh : sharings) {
      shape s = random_shape(rng);
      inputs in = random_inputs(rng, n, s);
      layout_case c = apart(std::string(sh.name) + "/n=" + std::to_string(n), in);
      c.buffer.push_back(1.5);  // room for a shift past the last array
      const long at = static_cast<long>(c.at[sh.over]) + sh.shift;
      if (at < 0) continue;
      c.at[sh.array] = static_cast<std::size_t>(at);
      cases.push_back(std::move(c));
    }
  }
  // Every array at once over the same storage.
  {
    inputs in = random_inputs(rng, 40, random_shape(rng));
    layout_case c = apart("all-eight-the-same", in);
    c.at.fill(c.at[2]);
    cases.push_back(std::move(c));
  }

  std::FILE *f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const integral_fn integral = loaded_integral();
  std::fprintf(f, "quorvel-layout-cases 1\n");
  for (layout_case &c : cases) {
    std::replace(c.name.begin(), c.name.end(), ' ', '_');
    std::fprintf(f, "case %s %d %zu", c.name.c_str(), c.n, c.buffer.size());
    for (const std::size_t o : c.at) std::fprintf(f, " %zu", o);
    std::fputc('\n', f);
    write_doubles(f, "before", c.buffer);
    if (c.n > 0) {
      double *b = c.buffer.data();
      integral(&c.n, b + c.at[0], b + c.at[1], b + c.at[2], b + c.at[3], b + c.at[4], b + c.at[5],
               b + c.at[6], b + c.at[7]);
    }
    write_doubles(f, "after", c.buffer);
  }
  if (std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("wrote %zu cases to %s\n", cases.size(), argv[1]);
  return 0;
}
