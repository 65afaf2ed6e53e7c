// The vector operations of the AVX-512 path: eight doubles per vector,
// masks in the opmask registers. Compiled with -mavx512f (which implies
// AVX2) and, by gcc, without FMA, so that no multiply-add can be
// contracted; it uses AVX-512F instructions only, no DQ, BW or VL.
//
// A masked operation computes nothing on the lanes its mask leaves out:
// those lanes raise no flag and keep the destination's bits (merge
// masking) or read +0.0 (zero masking). So a masked add here is one
// instruction that adds exactly where the element counts.
#ifndef QUORVEL_OPS_AVX512_H
#define QUORVEL_OPS_AVX512_H

#if !defined(__AVX512F__)
#error "ops_avx512.h needs -mavx512f"
#endif
// gcc can leave FMA out of AVX-512F; clang cannot, and there the
// -ffp-contract=off of every file is what keeps products and sums apart.
#if defined(__FMA__) && !defined(__clang__)
#error "ops_avx512.h must be compiled without FMA (-mno-fma)"
#endif

#include <immintrin.h>

#include <cstdint>

#include "kernel_common.h"
#include "widths_avx512.h"

namespace quorvel {
namespace {

struct avx512_ops : avx512_widths {
  using vec = __m512d;
  using mask = __mmask8;

  static vec load(const double *p) { return _mm512_loadu_pd(p); }
  static void store(double *p, vec v) { _mm512_storeu_pd(p, v); }
  static vec broadcast(double x) { return _mm512_set1_pd(x); }
  static vec zero() { return _mm512_setzero_pd(); }
  static vec add(vec a, vec b) { return _mm512_add_pd(a, b); }
  static vec mul(vec a, vec b) { return _mm512_mul_pd(a, b); }
  // The smaller of two values that are not NaN.
  static vec min(vec a, vec b) { return _mm512_min_pd(a, b); }
  // Quiet, although the kernel never hands it a NaN.
  static mask less(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  // Quiet unordered compare: a NaN is nonzero.
  static mask nonzero(vec a) { return _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_NEQ_UQ); }
  static vec select(mask m, vec if_set, vec if_clear) {
    return _mm512_mask_blend_pd(m, if_clear, if_set);
  }
  // v on the lanes of m, +0.0 on the others.
  static vec and_mask(mask m, vec v) { return _mm512_maskz_mov_pd(m, v); }
  // acc + w on the lanes of m; the others keep acc and compute nothing.
  // Written as the instruction itself: a compiler may read the masked
  // intrinsic as an add on every lane and a blend (clang does, and the
  // trap test caught the flags of the lanes left out).
  static vec add_where(mask m, vec acc, vec w) {
    __asm__("vaddpd %[w], %[acc], %[acc]%{%[m]%}" : [acc] "+v"(acc) : [w] "v"(w), [m] "Yk"(m));
    return acc;
  }
  // r + x * y on the lanes of m; the others keep r and compute nothing.
  static vec add_product_where(mask m, vec r, vec x, vec y) {
    vec product;
    __asm__("vmulpd %[y], %[x], %[product]%{%[m]%}%{z%}"
            : [product] "=v"(product)
            : [x] "v"(x), [y] "v"(y), [m] "Yk"(m));
    return add_where(m, r, product);
  }
  // Every lane or none.
  static mask lanes_if(bool every) { return static_cast<mask>(-static_cast<int>(every)); }
  // x * f on the lanes of m, f's bits on the others, which compute nothing.
  static vec product_or_factor(mask m, vec x, vec f) {
    vec product = f;
    __asm__("vmulpd %[f], %[x], %[product]%{%[m]%}"
            : [product] "+v"(product)
            : [x] "v"(x), [f] "v"(f), [m] "Yk"(m));
    return product;
  }
  // Bit b set where p[b] < hi, for 64 values, by quiet compares (a NaN
  // compares below nothing), eight to a mask.
  static std::uint64_t bits_below_64(const double *p, double hi) {
    const vec h = _mm512_set1_pd(hi);
    std::uint64_t bits = 0;
    for (int q = 0; q < 8; ++q) {
      const mask m = _mm512_cmp_pd_mask(_mm512_loadu_pd(p + 8 * q), h, _CMP_LT_OQ);
      bits |= static_cast<std::uint64_t>(m) << (8 * q);
    }
    return bits;
  }
  // keys_in_range for 64 values, eight at a time: the order keys as
  // unsigned integers (order_key: negative values with every bit flipped,
  // the others with the sign flipped, -0.0 as +0.0), compared as such, and
  // NaNs out by their bits.
  static std::uint64_t keys_in_range_64(const double *p, std::uint64_t lo, std::uint64_t hi) {
    const __m512i all = _mm512_set1_epi64(-1);
    const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
    const __m512i magnitude = _mm512_set1_epi64(0x7fffffffffffffffll);
    const __m512i infinite = _mm512_set1_epi64(0x7ff0000000000000ll);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low = _mm512_set1_epi64(static_cast<long long>(lo));
    const __m512i high = _mm512_set1_epi64(static_cast<long long>(hi));
    std::uint64_t bits = 0;
    for (int q = 0; q < 8; ++q) {
      const __m512i x = _mm512_loadu_si512(p + 8 * q);
      const __mmask8 negative = _mm512_cmplt_epi64_mask(x, zero);
      const __mmask8 minus_zero = _mm512_cmpeq_epi64_mask(x, sign);
      // Negative: every bit flipped; else only the sign; -0.0 as +0.0's.
      const __m512i flipped = _mm512_mask_xor_epi64(_mm512_xor_epi64(x, sign), negative, x, all);
      const __m512i key = _mm512_mask_mov_epi64(flipped, minus_zero, sign);
      const __mmask8 number =
          _mm512_cmple_epu64_mask(_mm512_and_epi64(x, magnitude), infinite);
      const __mmask8 in = _mm512_mask_cmplt_epu64_mask(
          _mm512_mask_cmpge_epu64_mask(number, key, low), key, high);
      bits |= static_cast<std::uint64_t>(in) << (8 * q);
    }
    return bits;
  }
  // *p < *lo, neither NaN.
  static bool below(const double *p, const double *lo) { return *p < *lo; }
  static bool any_zero(vec v) {
    return _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_EQ_OQ) != 0;
  }
};

static_assert(widths_fit_limits<avx512_ops>::value, "AVX-512 widths");

}  // namespace
}  // namespace quorvel

#endif
