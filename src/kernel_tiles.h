// The accumulation pass of a fast path: rows in tiles, the row sums of a
// tile in the frame (and, past it, in result entries of later rows), the
// terms in blocks with their sums, and the combine of each block into the
// tile's rows.
#ifndef QUORVEL_KERNEL_TILES_H
#define QUORVEL_KERNEL_TILES_H

#include "kernel_combine.h"
#include "kernel_common.h"
#include "kernel_descending.h"
#include "kernel_sorted.h"
#include "kernel_sums.h"

namespace quorvel {
namespace {

template <class V>
struct tiles {
  static index smaller(index x, index y) { return x < y ? x : y; }

  // Rows beyond the frame keep their sums in result[first + rows ...], which
  // belongs to rows of later tiles: rows - frame entries must fit there, so
  // a tile takes rows <= (remaining + frame) / 2.
  template <index frame>
  static index tile_rows(index remaining) {
    return remaining <= frame ? remaining : (remaining + frame) / 2;
  }

  // A count up to small_frame_rows: every row in one tile, the sums by
  // plain scans. Kept out of line so that a small call takes only the
  // small frame.
  __attribute__((noinline)) static void run_small(index n, const arrays &a, const survey &r) {
    double frame_below[small_frame_rows];
    typename combine<V>::term_block block;
    sums<V>::sums_below(a.position, frame_below, n, n, a, r, sums<V>::sums_of::rows);
    // The block's sums are formed by one scan over its bounds, below.
    const auto later = [](index) { return 0.0; };
    for (index next = 0; next < n;) {
      next = combine<V>::gather_terms(block, next, n, a, r, later);
      sums<V>::sums_below(block.bound, block.below, block.count, n, a, r,
                          sums<V>::sums_of::terms);
      if (r.nonnegative) combine<V>::drop_zero_sums(block);
      if (block.count == 0) continue;
      combine<V>::accumulate(n, a.position, frame_below, a.result, block, r.nonnegative);
    }
  }

  // Any count: rows in tiles, the sums of a tile's rows and of every chunk
  // of terms by sorted thresholds (sums_below_sorted).
  __attribute__((noinline)) static void run_large(index n, const arrays &a, const survey &r) {
    constexpr auto rows_kind = sums<V>::sums_of::rows;
    constexpr auto terms_kind = sums<V>::sums_of::terms;
    constexpr index chunk = sums<V>::sort_chunk;
    double frame_below[frame_rows];
    double term_below[chunk];
    typename combine<V>::term_block block;
    const auto every = [](index) { return true; };
    for (index first = 0; first < n;) {
      const index rows = tile_rows<frame_rows>(n - first);
      const index in_frame = smaller(rows, frame_rows);
      const index spilled = rows - in_frame;
      const double *position = a.position + first;
      double *acc = a.result + first;
      double *spill = a.result + first + rows;

      sums<V>::sums_below_sorted(position, frame_below, in_frame, n, a, r, rows_kind, every);
      sums<V>::sums_below_sorted(position + in_frame, spill, spilled, n, a, r, rows_kind, every);
      for (index q = 0; q < rows; ++q) acc[q] = 0.0;

      for (index start = 0; start < n; start += chunk) {
        const index end = smaller(start + chunk, n);
        // The sums of the chunk's terms that can add anything.
        const auto active = [&](index q) {
          return r.counts(a.coefficient[start + q], a.bound[start + q]);
        };
        sums<V>::sums_below_sorted(a.bound + start, term_below, end - start, n, a, r,
                                   terms_kind, active);
        const auto term_sum = [&](index j) { return term_below[j - start]; };
        for (index next = start; next < end;) {
          next = combine<V>::gather_terms(block, next, end, a, r, term_sum);
          if (r.nonnegative) combine<V>::drop_zero_sums(block);
          if (block.count == 0) continue;
          combine<V>::accumulate(in_frame, position, frame_below, acc, block, r.nonnegative);
          combine<V>::accumulate(spilled, position + in_frame, spill, acc + in_frame, block,
                                 r.nonnegative);
        }
      }
      first += rows;
    }
  }

  // The accumulation pass on rescaled arrays; result is all +0.0 already.
  static void run(index n, const arrays &a) {
    const survey r = survey_of(n, a);
    // With no term that can add anything, every result stays +0.0.
    if (!r.any_term) return;
    if (n <= small_frame_rows) {
      run_small(n, a, r);
    } else if (n <= frame_rows) {
      sorted_rows<V>::template run<frame_rows>(n, a, r);
    } else {
      descending_tiles<V>::run(n, a, r);
    }
  }
};

}  // namespace
}  // namespace quorvel

#endif
