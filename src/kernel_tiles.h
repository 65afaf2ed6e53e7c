// The accumulation pass of a fast path, by the count: up to
// small_frame_rows every row at once in a small frame, up to frame_rows
// the rows in sorted order in the frame (kernel_sorted.h), beyond that
// one row per distinct position when they are few (kernel_few_positions.h),
// else tiles of rows by descending position with every term's sum kept
// (kernel_ranked_tiles.h), or, where those sums leave too little room,
// tiles that form the sums they need (kernel_descending.h).
#ifndef QUORVEL_KERNEL_TILES_H
#define QUORVEL_KERNEL_TILES_H

#include "kernel_combine.h"
#include "kernel_common.h"
#include "kernel_descending.h"
#include "kernel_few_positions.h"
#include "kernel_ranked_tiles.h"
#include "kernel_sorted.h"
#include "kernel_sums.h"

namespace quorvel {
namespace {

template <class V>
struct tiles {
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

  // The accumulation pass on rescaled arrays; result is all +0.0 already.
  static void run(index n, const arrays &a) {
    const survey r = survey_of(n, a);
    // With no term that can add anything, every result stays +0.0.
    if (!r.any_term) return;
    if (n <= small_frame_rows) {
      run_small(n, a, r);
    } else if (n <= frame_rows) {
      sorted_rows<V>::template run<frame_rows>(n, a, r);
    } else if (!few_positions<V>::run(n, a, r) && !ranked_tiles<V>::run(n, a, r)) {
      descending_tiles<V>::run(n, a, r);
    }
  }
};

}  // namespace
}  // namespace quorvel

#endif
