// Internal interface of the kernel: one entry per evaluation path.
//
// Every path computes the same thing to the same bits. The fast paths
// (portable, sse2, avx2) assume that no written array (weight, coefficient,
// result) overlaps any other argument; the literal path follows the steps
// one by one and so gives the defined outcome for overlapping arrays too.
// All paths take a count that is already known to be positive.
#ifndef QUORVEL_KERNEL_H
#define QUORVEL_KERNEL_H

#include <cstdint>

namespace quorvel {

struct arrays {
  const double *position;
  const double *bound;
  double *weight;
  const double *scale_a;
  const double *fraction;
  const double *scale_b;
  double *coefficient;
  double *result;
};

// The fast paths keep the row sums of up to frame_rows rows in their stack
// frame (small_frame_rows for a count up to that) and take the terms in
// blocks of block_terms: the deepest call chain stays under 8 KiB of stack
// for a count up to small_frame_rows and under 31 KiB for any count.
constexpr std::int64_t small_frame_rows = 256;
constexpr std::int64_t frame_rows = 3072;
constexpr std::int64_t block_terms = 128;

void integral_literal(std::int64_t n, const arrays &a);
void integral_portable(std::int64_t n, const arrays &a);
#if defined(__x86_64__) || defined(_M_X64)
#define QUORVEL_HAVE_X86_PATHS 1
void integral_sse2(std::int64_t n, const arrays &a);
void integral_avx2(std::int64_t n, const arrays &a);
// True when the CPU has AVX2 and the operating system saves the YMM state.
bool cpu_has_avx2();
#endif

// The cost floor of the fast paths, for benchmarks: out[i] = the ascending
// sum of weight[k] over position[k] < position[i], for every i; one
// vectorised compare-and-add pass over n x n pairs, adding +0.0 for the
// elements that do not count (exact under round-to-nearest only).
void below_position_sums_portable(std::int64_t n, const double *position,
                                  const double *weight, double *out);
#if defined(QUORVEL_HAVE_X86_PATHS)
void below_position_sums_sse2(std::int64_t n, const double *position,
                              const double *weight, double *out);
void below_position_sums_avx2(std::int64_t n, const double *position,
                              const double *weight, double *out);
#endif

// True when a written array shares storage with any other argument.
bool arrays_overlap(std::int64_t n, const arrays &a);

// The path integral() takes for a positive count: literal for overlapping
// arrays, otherwise the fastest path this CPU runs.
void integral_dispatch(std::int64_t n, const arrays &a);

}  // namespace quorvel

#endif
