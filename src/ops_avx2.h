// The vector operations of the AVX2 path: four doubles per vector.
// Compiled with -mavx2 and without FMA, so that no multiply-add can be
// contracted.
#ifndef QUORVEL_OPS_AVX2_H
#define QUORVEL_OPS_AVX2_H

#if !defined(__AVX2__)
#error "ops_avx2.h needs -mavx2"
#endif
#if defined(__FMA__)
#error "ops_avx2.h must be compiled without FMA (-mno-fma)"
#endif

#include <immintrin.h>

#include <cstdint>

#include "kernel_common.h"

namespace quorvel {
namespace {

struct avx2_ops {
  using vec = __m256d;
  using mask = __m256d;
  static constexpr index lanes = 4;
  static constexpr int sum_vectors = 8;
  static constexpr int group_vectors = 12;
  static constexpr int row_vectors = 4;
  static constexpr int small_row_vectors = 4;
  static constexpr int ascending_vectors = 12;
  // Whether the sums' walk keeps the elements between a group's
  // thresholds out of line (sums::add_word).
  static constexpr bool between_out_of_line = false;
  // Whether keys_in_range_64 compares keys four or more at a time.
  static constexpr bool vector_keys = true;

  static vec load(const double *p) { return _mm256_loadu_pd(p); }
  static void store(double *p, vec v) { _mm256_storeu_pd(p, v); }
  static vec broadcast(double x) { return _mm256_set1_pd(x); }
  static vec zero() { return _mm256_setzero_pd(); }
  static vec add(vec a, vec b) { return _mm256_add_pd(a, b); }
  static vec mul(vec a, vec b) { return _mm256_mul_pd(a, b); }
  // The smaller of two values that are not NaN.
  static vec min(vec a, vec b) { return _mm256_min_pd(a, b); }
  // Quiet, although the kernel never hands it a NaN.
  static mask less(vec a, vec b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  // Quiet unordered compare: a NaN is nonzero.
  static mask nonzero(vec a) {
    return _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_NEQ_UQ);
  }
  static vec select(mask m, vec if_set, vec if_clear) {
    return _mm256_blendv_pd(if_clear, if_set, m);
  }
  static vec and_mask(mask m, vec v) { return _mm256_and_pd(m, v); }
  // Bit b set where p[b] < hi, for 64 values, by quiet compares (a NaN
  // compares below nothing).
  static std::uint64_t bits_below_64(const double *p, double hi) {
    const vec h = _mm256_set1_pd(hi);
    std::uint64_t bits = 0;
    for (int q = 0; q < 16; ++q) {
      const int m = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(p + 4 * q), h, _CMP_LT_OQ));
      bits |= static_cast<std::uint64_t>(m) << (4 * q);
    }
    return bits;
  }
  // keys_in_range for 64 values, four at a time: the order keys as signed
  // integers (the bits, with all but the sign flipped for negative values,
  // and -0.0 as +0.0), compared as such.
  static std::uint64_t keys_in_range_64(const double *p, std::uint64_t lo, std::uint64_t hi) {
    const __m256i flip = _mm256_set1_epi64x(0x7fffffffffffffffll);
    const __m256i sign = _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ull));
    const __m256i nan_above = _mm256_set1_epi64x(0x7ff0000000000000ll);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_set1_epi64x(static_cast<long long>(lo ^ 0x8000000000000000ull));
    const __m256i high = _mm256_set1_epi64x(static_cast<long long>(hi ^ 0x8000000000000000ull));
    std::uint64_t bits = 0;
    for (int q = 0; q < 16; ++q) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 4 * q));
      const __m256i negative = _mm256_cmpgt_epi64(zero, x);
      const __m256i minus_zero = _mm256_cmpeq_epi64(x, sign);
      const __m256i key = _mm256_andnot_si256(
          minus_zero, _mm256_xor_si256(x, _mm256_and_si256(negative, flip)));
      const __m256i nan = _mm256_cmpgt_epi64(_mm256_and_si256(x, flip), nan_above);
      const __m256i below_low = _mm256_cmpgt_epi64(low, key);
      const __m256i below_high = _mm256_cmpgt_epi64(high, key);
      const __m256i in = _mm256_andnot_si256(_mm256_or_si256(nan, below_low), below_high);
      bits |= static_cast<std::uint64_t>(_mm256_movemask_pd(_mm256_castsi256_pd(in))) << (4 * q);
    }
    return bits;
  }
  // *p < *lo, neither NaN.
  static bool below(const double *p, const double *lo) { return *p < *lo; }
  static bool any_zero(vec v) {
    return _mm256_movemask_pd(
               _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_EQ_OQ)) != 0;
  }
};

static_assert(widths_fit_limits<avx2_ops>::value, "AVX2 widths");

}  // namespace
}  // namespace quorvel

#endif
