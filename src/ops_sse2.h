// The vector operations of the SSE2 path, the x86-64 baseline: two doubles
// per vector.
#ifndef QUORVEL_OPS_SSE2_H
#define QUORVEL_OPS_SSE2_H

#if !defined(__SSE2__)
#error "ops_sse2.h needs SSE2"
#endif
#if defined(__AVX__)
// Auto-vectorisation would put AVX instructions into the path that has to
// run on every x86-64 CPU.
#error "ops_sse2.h must be compiled without AVX"
#endif

#include <emmintrin.h>

#include <cstdint>

#include "kernel_common.h"

namespace quorvel {
namespace {

struct sse2_ops {
  using vec = __m128d;
  using mask = __m128d;
  static constexpr index lanes = 2;
  static constexpr int sum_vectors = 8;
  // Fifteen accumulators and the weight fill the sixteen registers.
  static constexpr int group_vectors = 15;
  static constexpr int row_vectors = 4;
  static constexpr int small_row_vectors = 4;
  static constexpr int ascending_vectors = 12;
  // Whether the sums' walk keeps the elements between a group's
  // thresholds out of line (sums::add_word).
  static constexpr bool between_out_of_line = true;
  // Whether keys_in_range_64 compares keys four or more at a time.
  static constexpr bool vector_keys = false;

  static vec load(const double *p) { return _mm_loadu_pd(p); }
  static void store(double *p, vec v) { _mm_storeu_pd(p, v); }
  static vec broadcast(double x) { return _mm_set1_pd(x); }
  static vec zero() { return _mm_setzero_pd(); }
  static vec add(vec a, vec b) { return _mm_add_pd(a, b); }
  static vec mul(vec a, vec b) { return _mm_mul_pd(a, b); }
  // The smaller of two values that are not NaN.
  static vec min(vec a, vec b) { return _mm_min_pd(a, b); }
  // a < b for operands that are never NaN (the kernel sees to that), so
  // the signalling compare, the only one SSE2 has, raises nothing.
  static mask less(vec a, vec b) { return _mm_cmplt_pd(a, b); }
  // Quiet unordered compare: a NaN is nonzero.
  static mask nonzero(vec a) { return _mm_cmpneq_pd(a, _mm_setzero_pd()); }
  // Bit by bit: if_clear with the bits where the two differ flipped on the
  // lanes of m (one copy fewer than and, and-not and or in two-operand
  // form).
  static vec select(mask m, vec if_set, vec if_clear) {
    return _mm_xor_pd(if_clear, _mm_and_pd(_mm_xor_pd(if_set, if_clear), m));
  }
  static vec and_mask(mask m, vec v) { return _mm_and_pd(m, v); }
  // Bit b set where p[b] < hi, for 64 values, hi not NaN, four at a time.
  // The only quiet compares here test for equality or order, so a NaN
  // value is masked to +0.0 before the (signalling) less-than, which then
  // sees no NaN, and out of its result; the two compares' lanes are packed
  // so that one movemask takes four values.
  static std::uint64_t bits_below_64(const double *p, double hi) {
    const vec h = _mm_set1_pd(hi);
    std::uint64_t bits = 0;
    for (int q = 0; q < 16; ++q) {
      const vec x0 = _mm_loadu_pd(p + 4 * q);
      const vec x1 = _mm_loadu_pd(p + 4 * q + 2);
      const vec ordered0 = _mm_cmpord_pd(x0, x0);
      const vec ordered1 = _mm_cmpord_pd(x1, x1);
      const vec below0 = _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(x0, ordered0), h), ordered0);
      const vec below1 = _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(x1, ordered1), h), ordered1);
      const __m128i packed = _mm_packs_epi32(_mm_castpd_si128(below0), _mm_castpd_si128(below1));
      const int m = _mm_movemask_ps(_mm_castsi128_ps(packed));
      bits |= static_cast<std::uint64_t>(m) << (4 * q);
    }
    return bits;
  }
  static std::uint64_t keys_in_range_64(const double *p, std::uint64_t lo, std::uint64_t hi) {
    return keys_in_range(p, 64, lo, hi);
  }
  // *p < *lo, neither NaN, as the plain compare, but with both operands
  // read from memory into one scratch register, free again once the flags
  // are set: written in C++, the compiler keeps both values in registers
  // of their own, and the sums' walk (sums::add_word), whose fifteen
  // accumulators and weight take all sixteen, spills accumulators.
  static bool below(const double *p, const double *lo) {
    double scratch;
    bool above;
    __asm__("movsd %[lo], %[scratch]\n\tcomisd %[p], %[scratch]"
            : [scratch] "=&x"(scratch), "=@cca"(above)
            : [lo] "m"(*lo), [p] "m"(*p));
    return above;
  }
  static bool any_zero(vec v) {
    return _mm_movemask_pd(_mm_cmpeq_pd(v, _mm_setzero_pd())) != 0;
  }
};

static_assert(widths_fit_limits<sse2_ops>::value, "SSE2 widths");

}  // namespace
}  // namespace quorvel

#endif
