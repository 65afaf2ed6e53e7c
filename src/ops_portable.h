// The vector operations of the portable path, in plain C++ with the
// compiler's generic vectors: for targets without a dedicated
// instruction-set path (arm64 among them), and as a path everywhere.
//
// Compiled with the target's baseline flags only: on x86-64 the portable
// path must run on every CPU, so no AVX instruction may enter it.
#ifndef QUORVEL_OPS_PORTABLE_H
#define QUORVEL_OPS_PORTABLE_H

#if defined(__AVX__)
#error "ops_portable.h must be compiled without AVX"
#endif

#include <cstdint>

#include "kernel_common.h"

namespace quorvel {
namespace {

// The widths of the portable path: two doubles per vector.
struct portable_widths {
  static constexpr index lanes = 2;
  static constexpr int sum_vectors = 8;
  static constexpr int group_vectors = 16;
  static constexpr int row_vectors = 4;
  static constexpr int small_row_vectors = 4;
  static constexpr int ascending_vectors = 12;
  // Whether the sums' walk keeps the elements between a group's
  // thresholds out of line (sums::add_word).
  static constexpr bool between_out_of_line = false;
  // Whether keys_in_range_64 compares keys four or more at a time (here
  // it compares them one by one either way; the flag picks the stage's
  // form).
  static constexpr bool vector_keys = false;
  // Whether the stages take the masked forms add_where and
  // add_product_where (here a select around an add of masked operands).
  static constexpr bool masked_ops = false;
};

// `widths::lanes` doubles per vector in the compiler's generic vector
// types, which every target lowers to its own vector instructions (or to
// several narrower or scalar ones): a mask is all ones or all zeros per
// lane, and a select works on the bits, so every lane makes exactly the
// operations the kernel asks for. Any widths build on any target, so the
// stage logic of a wide instruction set can be run on every machine.
//
// The vector types by their lane count (the compiler takes a vector's size
// only as a constant, not from a template's parameter).
template <index lanes>
struct generic_vectors;
template <>
struct generic_vectors<2> {
  using vec = double __attribute__((vector_size(16)));
  using mask = std::int64_t __attribute__((vector_size(16)));
};
template <>
struct generic_vectors<8> {
  using vec = double __attribute__((vector_size(64)));
  using mask = std::int64_t __attribute__((vector_size(64)));
};

template <class widths>
struct generic_ops : widths {
  static constexpr index lanes = widths::lanes;
  using vec = typename generic_vectors<lanes>::vec;
  using mask = typename generic_vectors<lanes>::mask;

  static vec load(const double *p) {
    vec v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(double *p, vec v) { __builtin_memcpy(p, &v, sizeof v); }
  // Two lanes as they were written before there were more (the same
  // code for the portable path); more lane by lane.
  static vec broadcast(double x) {
    if constexpr (lanes == 2) {
      return vec{x, x};
    } else {
      vec v;
      for (index q = 0; q < lanes; ++q) v[q] = x;
      return v;
    }
  }
  static vec zero() { return vec{}; }
  static vec add(vec a, vec b) { return a + b; }
  static vec mul(vec a, vec b) { return a * b; }
  // a < b for operands that are never NaN (the kernel sees to that).
  static mask less(vec a, vec b) { return a < b; }
  // Equality tests are quiet: a NaN is nonzero.
  static mask nonzero(vec a) { return a != zero(); }
  static vec select(mask m, vec if_set, vec if_clear) {
    return reinterpret_cast<vec>((reinterpret_cast<mask>(if_set) & m) |
                                 (reinterpret_cast<mask>(if_clear) & ~m));
  }
  static vec and_mask(mask m, vec v) {
    return reinterpret_cast<vec>(reinterpret_cast<mask>(v) & m);
  }
  // acc + w on the lanes of m, acc's bits on the others (which add +0.0,
  // raising nothing, and drop it).
  static vec add_where(mask m, vec acc, vec w) { return select(m, add(acc, and_mask(m, w)), acc); }
  // r + x * y on the lanes of m, r's bits on the others, where x must be
  // a zero: they multiply it by +0.0, which raises nothing, and drop it.
  static vec add_product_where(mask m, vec r, vec x, vec y) {
    return select(m, add(r, mul(x, and_mask(m, y))), r);
  }
  // The smaller of two values that are not NaN.
  static vec min(vec a, vec b) { return select(a < b, a, b); }
  // Every lane or none.
  static mask lanes_if(bool every) {
    mask m;
    for (index q = 0; q < lanes; ++q) m[q] = -static_cast<std::int64_t>(every);
    return m;
  }
  // x * f on the lanes of m, f on the others: there 1.0 * f, which is f
  // and raises nothing.
  static vec product_or_factor(mask m, vec x, vec f) { return mul(select(m, x, broadcast(1.0)), f); }

  // Bit b set where p[b] < hi, for 64 values: the only quiet compare
  // here is the scalar one.
  static std::uint64_t bits_below_64(const double *p, double hi) {
    return bits_below(p, 64, hi);
  }
  static std::uint64_t keys_in_range_64(const double *p, std::uint64_t lo, std::uint64_t hi) {
    return keys_in_range(p, 64, lo, hi);
  }
  // *p < *lo, neither NaN.
  static bool below(const double *p, const double *lo) { return *p < *lo; }
  static bool any_zero(vec v) {
    const mask z = v == zero();
    if constexpr (lanes == 2) {
      return (z[0] | z[1]) != 0;
    } else {
      std::int64_t any = 0;
      for (index q = 0; q < lanes; ++q) any |= z[q];
      return any != 0;
    }
  }
};

using portable_ops = generic_ops<portable_widths>;

static_assert(widths_fit_limits<portable_ops>::value, "portable widths");

}  // namespace
}  // namespace quorvel

#endif
