// The accumulation pass of a fast path: rows in tiles, the row sums of a
// tile in the frame (and, past it, in result entries of later rows), the
// terms in blocks with their sums, and the combine of each block into the
// tile's rows.
#ifndef QUORVEL_KERNEL_TILES_H
#define QUORVEL_KERNEL_TILES_H

#include "kernel_combine.h"
#include "kernel_common.h"
#include "kernel_sorted.h"
#include "kernel_sums.h"

namespace quorvel {
namespace {

template <class V>
struct tiles {
  // The whole call with a frame of `frame` row sums. Kept out of line so
  // that a small call takes only the small frame.
  template <index frame>
  __attribute__((noinline)) static void run_with_frame(index n,
                                                       const arrays &a,
                                                       const survey &r) {
    constexpr auto rows_kind = sums<V>::sums_of::rows;
    double frame_below[frame];
    typename combine<V>::term_block block;
    const auto term_sums = [&](const double *bound, double *below, index count) {
      sums<V>::sums_below(bound, below, count, n, a, r, sums<V>::sums_of::terms);
    };
    for (index first = 0; first < n;) {
      const index remaining = n - first;
      // Rows beyond the frame keep their sums in result[first + rows ...],
      // which belongs to rows of later tiles: rows - frame entries must
      // fit there, so rows <= (remaining + frame) / 2.
      const index rows =
          remaining <= frame ? remaining : (remaining + frame) / 2;
      const index in_frame = rows < frame ? rows : frame;
      const index spilled = rows - in_frame;
      const double *position = a.position + first;
      double *acc = a.result + first;
      double *spill = a.result + first + rows;

      sums<V>::sums_below(position, frame_below, in_frame, n, a, r, rows_kind);
      sums<V>::sums_below(position + in_frame, spill, spilled, n, a, r, rows_kind);
      for (index q = 0; q < rows; ++q) acc[q] = 0.0;

      for (index next = 0; next < n;) {
        next = combine<V>::gather_terms(block, next, n, a, r, term_sums);
        if (block.count == 0) continue;
        combine<V>::accumulate(in_frame, position, frame_below, acc, block, r.nonnegative);
        combine<V>::accumulate(spilled, position + in_frame, spill, acc + in_frame, block,
                   r.nonnegative);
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
      run_with_frame<small_frame_rows>(n, a, r);
    } else if (n <= frame_rows) {
      sorted_rows<V>::template run<frame_rows>(n, a, r);
    } else {
      run_with_frame<frame_rows>(n, a, r);
    }
  }
};

}  // namespace
}  // namespace quorvel

#endif
