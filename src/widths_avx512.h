// The widths of the AVX-512 path, apart from its operations so that the
// same stage geometry can be built with the generic vectors of the
// portable operations on any machine (the tests' eight-lane path).
// Chosen by bench_integral on AMD EPYC family 26 (Zen 5), avx512 at 2048,
// fastest of 5 over interleaved runs, ms for random / sorted /
// cancelling_pairs: groups of rows in ascending order of 12 vectors (96
// rows) 0.258 / 0.199 / 0.314 against 6 vectors 0.278 / 0.218 / 0.462;
// 3 or 4 row vectors and 6, 8 or 12 group vectors within 3% of each
// other; 4 sum vectors or 6 row vectors of 6 ascending no faster.
#ifndef QUORVEL_WIDTHS_AVX512_H
#define QUORVEL_WIDTHS_AVX512_H

#include "kernel_common.h"

namespace quorvel {
namespace {

struct avx512_widths {
  static constexpr index lanes = 8;
  static constexpr int sum_vectors = 8;
  static constexpr int group_vectors = 6;
  static constexpr int row_vectors = 3;
  // The small path's groups: 4 vectors (32 rows) took 0.90-0.95 of the
  // time of 3 from 64 to 256 elements (random, sorted, nonnegative; calls
  // of both alternated in one process), where the frame's groups keep 3
  // (4 there: 1024 random 1.04 of 3's).
  static constexpr int small_row_vectors = 4;
  static constexpr int ascending_vectors = 12;
  // Whether the sums' walk keeps the elements between a group's
  // thresholds out of line (sums::add_word).
  static constexpr bool between_out_of_line = false;
  // Whether keys_in_range_64 compares keys four or more at a time.
  static constexpr bool vector_keys = true;
  // Whether the stages take the masked forms add_where and
  // add_product_where.
  static constexpr bool masked_ops = true;
};

}  // namespace
}  // namespace quorvel

#endif
