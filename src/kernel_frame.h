// The accumulation pass for a count whose rows all fit one frame, with the
// rows indexed in ascending order of position on the stack (the caller's
// arrays are never reordered).
//
// Row sums, by blocks of consecutive rows in that order: a block's
// thresholds run from lo to hi. In ascending index order, an element
// positioned below lo counts for every lane, so it is added to all of them
// with no compare; an element at or above hi counts for none and is not
// visited at all (a bitmap holds the elements below hi, walked in index
// order); only the few in between take a per-lane select. Every lane still
// adds exactly its own elements in ascending index order.
//
// Positions that already ascend in index order (NaNs anywhere), found by
// one pass, need neither the sort nor that pass: each row sum is then the
// running sum of the weights in index order taken just before the first
// element of the row's position.
//
// Ties: rows with equal positions have equal results, so one row per
// distinct position is evaluated and its result copied: sums and combine
// cost D x n for D distinct positions.
//
// Term sums from row sums: for a bound b that is not NaN, the elements below
// b are the elements below the smallest position p >= b, so a term's sum is
// the row sum of the row at p, found by a binary search without branches;
// no pass over the elements is needed for the terms.
//
// The combine goes by groups of rows in ascending order
// (combine::accumulate_ascending).
//
// Sums that no pair uses are not formed, as on the other paths: a row's own
// sum is formed when the row lies at or below the top active bound, and also
// for the rows at the smallest position above it when no position equals
// that bound (their sum is then the sum below the top bound, which that
// term's pairs use).
#ifndef QUORVEL_KERNEL_FRAME_H
#define QUORVEL_KERNEL_FRAME_H

#include <cstdint>

#include "kernel_combine.h"
#include "kernel_common.h"
#include "kernel_sums.h"

namespace quorvel {
namespace {

template <class V>
struct frame {
  using vec = typename V::vec;
  static constexpr index lanes = V::lanes;
  // Row sums per block: one add per lane for almost every element visited,
  // as in sums::sums_below_ascending, and as wide (measured).
  static constexpr int group_vectors = V::group_vectors;
  static constexpr index group_width = group_vectors * lanes;
  using order_t = std::uint16_t;

  static index smaller(index x, index y) { return x < y ? x : y; }

  // order[0, m): the rows whose position is not NaN, in ascending order of
  // position, ties in index order; returns m. `in_order` tells whether the
  // positions that are not NaN already ascend in index order, as in a
  // sorted table, where no sort is needed. `words` has 2 n entries.
  static index sort_rows(index n, const double *position, order_t *order, order_t *scratch,
                         std::uint64_t *words, bool &in_order) {
    // positions_ascend's test, made in the pass that lists the rows.
    index m = 0;
    in_order = true;
    double last = -infinity;
    for (index i = 0; i < n; ++i) {
      const double p = position[i];
      if (is_nan(p)) continue;
      in_order = in_order && !(p < last);
      last = p;
      order[m++] = static_cast<order_t>(i);
    }
    if (in_order) return m;
    if (m <= frame_merge_rows) {
      sort_by_merges(position, order, scratch, m);
    } else {
      sort_by_packed_keys(position, order, scratch, words, words + m, m);
    }
    return m;
  }

  // The row sums when the positions ascend in index order: the elements
  // below a row are then exactly those before the first element of its
  // position, in index order, so every sum is the running sum of the
  // weights taken just before that element, and the running sum stops at
  // the last row used. `rows` lists the first row of each position, a
  // subsequence of order.
  static void running_sums(const arrays &a, const order_t *order, const order_t *rows,
                           index used, double *below) {
    double sum = 0.0;
    index s = 0;
    for (index q = 0; q < used; ++q) {
      const index first = rows[q];
      while (order[s] != first) sum = sum + a.weight[order[s++]];
      below[q] = sum;
    }
  }

  // below[s] for s in [0, used): the ascending sum of the weights of the
  // elements below the position of rows[s], for rows listed in ascending
  // order of position. `bitmap` has a bit per element, all clear on entry.
  static void row_sums(index n, const arrays &a, const order_t *order, index m,
                       const order_t *rows, index used, double *below,
                       std::uint64_t *bitmap) {
    const double *position = a.position;
    const index words = (n + 63) / 64;
    index marked = 0;  // order[0, marked) have their bits set
    for (index base = 0; base < used; base += group_width) {
      const index count = smaller(group_width, used - base);
      // The last block is padded with its own top threshold: a copy of a
      // sum that is formed anyway.
      double threshold[group_width];
      for (index q = 0; q < group_width; ++q) {
        threshold[q] = position[rows[base + smaller(q, count - 1)]];
      }
      const double lo = threshold[0];
      const double hi = threshold[group_width - 1];
      while (marked < m && position[order[marked]] < hi) {
        const index k = order[marked++];
        bitmap[k / 64] |= std::uint64_t{1} << (k % 64);
      }
      vec acc[group_vectors];
      for (int g = 0; g < group_vectors; ++g) acc[g] = V::zero();
      for (index word = 0; word < words; ++word) {
        sums<V>::add_word(bitmap[word], word * 64, position, a.weight, threshold, lo, acc);
      }
      double out[group_width];
      for (int g = 0; g < group_vectors; ++g) V::store(out + g * lanes, acc[g]);
      for (index q = 0; q < count; ++q) below[base + q] = out[q];
    }
  }

  // The first row of each distinct position among order[0, m), in
  // ascending order, into distinct; returns how many. Rows with equal
  // positions have equal results: only these are evaluated.
  __attribute__((always_inline)) static index distinct_rows(const double *position,
                                                            const order_t *order, index m,
                                                            order_t *distinct) {
    index d = 0;
    for (index s = 0; s < m; ++s) {
      if (s == 0 || position[order[s]] != position[order[s - 1]]) distinct[d++] = order[s];
    }
    return d;
  }

  // The results, in result[0, d) in ascending order of position, to their
  // rows by way of `spent` (d entries no longer needed); rows whose
  // position is NaN have nothing below them and take +0.0.
  __attribute__((always_inline)) static void results_to_rows(index n, const arrays &a,
                                                             const order_t *order, index m,
                                                             index d, double *spent) {
    for (index q = 0; q < d; ++q) spent[q] = a.result[q];
    nan_rows_take_zero(n, a);
    const double *position = a.position;
    results_by_rank(m, order, [&](index i) { return position[i]; }, spent,
                    [&](index i, double x) { a.result[i] = x; });
  }

  // Sort, one row per distinct position, the row sums some pair uses, the
  // terms' sums from them and the combine by groups of rows, the results
  // to every row.
  template <index rows_held>
  __attribute__((noinline)) static void run(index n, const arrays &a, const survey &r) {
    // The sort's words are spent before the row sums, the term block and
    // the combine's arrays are formed: they share their storage. The
    // combine's arrays first: placed after the row sums, they made the
    // combine of cancelling_pairs 2048 about a tenth slower (avx512).
    union workspace {
      struct {
        typename combine<V>::ascending_space combine_space;
        double below[rows_held];
        typename combine<V>::term_block block;
      } sums;
      std::uint64_t words[2 * rows_held];
    } space;
    order_t order[rows_held];
    order_t scratch[rows_held];
    std::uint64_t bitmap[(rows_held + 63) / 64];
    static_assert(sizeof space + sizeof order + sizeof scratch + sizeof bitmap <= call_stack_bytes,
                  "the frame's arrays fit the stack budget");
    const double *position = a.position;

    bool in_order;
    const index m = sort_rows(n, position, order, scratch, space.words, in_order);
    double *below = space.sums.below;
    auto &block = space.sums.block;
    order_t *distinct = scratch;
    const index d = distinct_rows(position, order, m, distinct);
    // The distinct rows whose own sums some pair uses, a prefix.
    const auto position_of = [&](index q) { return position[distinct[q]]; };
    const index used = rows_used_for_terms(d, position_of, r.top_bound);
    // below[q]: the sum of distinct[q]; an unused sum reads +inf. The rows
    // whose position is NaN have nothing below them and keep +0.0.
    for (index q = used; q < d; ++q) below[q] = infinity;
    for (index w = 0; w < (n + 63) / 64; ++w) bitmap[w] = 0;
    if (in_order) {
      running_sums(a, order, distinct, used, below);
    } else {
      row_sums(n, a, order, m, distinct, used, below, bitmap);
    }

    // Each term's sum: the sum of the first distinct row whose position is
    // not below the bound.
    const auto formed_later = [](index) { return 0.0; };
    const auto from_rows = [&](typename combine<V>::term_block &b) {
      combine<V>::sums_from_rows(b, d, position_of, below, r.top_position);
    };
    // The lowest row has nothing below it, and every term that counts has
    // its bound above it: each of its pairs takes its own zero sum and adds
    // nothing, so its result stays +0.0 without a pass.
    const typename combine<V>::template listed_rows<order_t> rows{distinct + 1, position};
    combine<V>::every_term_ascending(n, a, r, block, formed_later, from_rows, d - 1, rows,
                                     below + 1, a.result + 1, &space.sums.combine_space);
    results_to_rows(n, a, order, m, d, below);
  }
};

}  // namespace
}  // namespace quorvel

#endif
