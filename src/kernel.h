// Internal interface of the kernel: the stages every evaluation path
// shares, the table of paths, and the choice of path for one call.
//
// A call is the rescaling pass, always made step by step (rescale.cpp),
// then the accumulation pass of one path. Every path computes the same
// thing to the same bits. The fast paths (portable, sse2, avx2) read
// position, bound, weight and coefficient and write only result, so they
// need only that result shares no storage with those four; the literal path
// follows the steps one by one and so gives the defined outcome for any
// overlap. All paths take a count that is already known to be positive.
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
// for a count up to small_frame_rows and under 60 KiB for any count, on
// every path past the frame too (small_stack_test measures them).
constexpr std::int64_t small_frame_rows = 256;
constexpr std::int64_t frame_rows = 3072;
constexpr std::int64_t block_terms = 128;
// Past the frame, positions that take at most this many distinct values
// are evaluated once per value.
constexpr std::int64_t few_position_values = 1536;
// Past the frame, with every term's sum kept in result, the results that
// must wait for an entry and find none empty: at most this many wait on
// the stack (kernel_ranked_tiles.h).
constexpr std::int64_t lot_slots = 1024;

// The rescaling pass, step by step in the defined order, every access
// through the caller's pointers: right for any overlap of the arrays.
void rescale(std::int64_t n, const arrays &a);

// The accumulation pass of each path, on what the rescaling pass left.
void accumulate_literal(std::int64_t n, const arrays &a);
void accumulate_portable(std::int64_t n, const arrays &a);
#if defined(QUORVEL_HAVE_X86_PATHS)
void accumulate_sse2(std::int64_t n, const arrays &a);
void accumulate_avx2(std::int64_t n, const arrays &a);
#endif

// The cost floor of a fast path, for benchmarks: out[i] = the ascending sum
// of weight[k] over position[k] < position[i], for every i; one vectorised
// compare-and-add pass over n x n pairs, adding +0.0 for the elements that
// do not count (exact under round-to-nearest only).
using floor_fn = void (*)(std::int64_t n, const double *position, const double *weight,
                          double *out);
void floor_portable(std::int64_t n, const double *position, const double *weight, double *out);
#if defined(QUORVEL_HAVE_X86_PATHS)
void floor_sse2(std::int64_t n, const double *position, const double *weight, double *out);
void floor_avx2(std::int64_t n, const double *position, const double *weight, double *out);
#endif

#if defined(QUORVEL_HAVE_X86_PATHS)
// True when the CPU has AVX2 and the operating system saves the YMM state.
bool cpu_has_avx2();
// The same decision from the CPUID and XGETBV words: CPUID leaf 1 ECX,
// leaf 7 EBX, XCR0 (read only when leaf 1 reports OSXSAVE).
bool avx2_usable(unsigned leaf1_ecx, unsigned leaf7_ebx, std::uint64_t xcr0);
#endif

// The evaluation paths, one table for the entry point, the tests and the
// benchmarks.
enum class path_id : int {
  literal,
  portable,
#if defined(QUORVEL_HAVE_X86_PATHS)
  sse2,
  avx2,
#endif
};

struct path {
  path_id id;
  const char *name;
  void (*accumulate)(std::int64_t n, const arrays &a);
  floor_fn floor;          // null for the literal path
  bool (*runs_here)();     // whether this CPU runs it
};

#if defined(QUORVEL_HAVE_X86_PATHS)
constexpr int path_count = 4;
#else
constexpr int path_count = 2;
#endif
extern const path paths[path_count];

// Below this count the baseline path finishes before the CPU query would:
// under a hypervisor the three CPUID leaves trap and cost about 3 us, as
// much as a whole call at n = 64 (bench_integral: cpu_query, *_small).
constexpr std::int64_t avx2_min_count = 128;

// True when result shares storage with position, bound, weight or
// coefficient, the arrays the accumulation pass reads: then only the
// literal path gives the defined outcome.
bool result_overlaps_inputs(std::int64_t n, const arrays &a);

// The path for a call of `count` elements, given whether result overlaps
// the accumulation's inputs and whether the CPU runs AVX2.
path_id choose_path(std::int64_t count, bool overlap, bool has_avx2);

// The whole call for a positive count, as integral() makes it.
void integral_dispatch(std::int64_t n, const arrays &a);

}  // namespace quorvel

#endif
