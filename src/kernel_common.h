// The fast evaluation, written once and compiled once per instruction set:
// what its stages share (kernel_sums.h, kernel_combine.h, kernel_fast_path.h).
//
// Each file that includes the stages first defines a struct of vector
// operations (`ops`: a vector of `lanes` doubles, a mask, and a handful of
// operations) and then instantiates `fast_path<ops>`. Everything here has
// internal linkage, so code compiled for AVX2 can never be picked by the
// linker to stand in for the baseline copy.
//
// Where the work goes
// -------------------
// For values that are not NaN, the elements below both position[i] and
// bound[j] are the elements below the smaller of the two, so the partial sum
// S(i, j) is one of two sums that do not depend on the pair:
//
//   below_position[i] = sum of w[k] over position[k] < position[i]
//   below_bound[j]    = sum of w[k] over position[k] < bound[j]
//
// S(i, j) = below_bound[j] when bound[j] < position[i], else
// below_position[i]. Each of these is formed by the same ascending scan over
// k, from +0.0, that defines S, so it has the same bits. A NaN position has
// nothing below it (its sum is +0.0 and it never compares below a bound); a
// NaN bound makes every S(i, j) of its term +0.0, so the term is dropped.
//
// Exact in every floating-point environment
// -----------------------------------------
// Every lane performs exactly the operations of the step-by-step order on
// the same values, and nothing else that could change a bit or raise a flag:
//
// - An element that does not count leaves a sum as it was: the lane keeps
//   its old value by a select. Adding +0.0 instead would turn a -0.0 (which
//   flush-to-zero or rounding downward can produce) into +0.0, and would
//   flush a subnormal sum when denormal operands are read as zero.
// - A pair whose partial sum is zero keeps its row's value by a select; the
//   product computed on such a lane is +0.0 * +-0.0, so an infinite or NaN
//   coefficient of a skipped pair raises nothing.
// - The comparisons never see a NaN: a NaN element position compares as
//   +inf (nothing lies below it... and it lies below nothing), a NaN
//   threshold or row position as -inf, and padding lanes hold -inf. NaNs
//   are found by testing bits, never by arithmetic.
// - No sum is formed that the definition never forms: a row sum is formed
//   only when some active term's bound is at or above the row's position
//   (else every pair of the row takes the term's sum), and a term sum only
//   when some position lies above the bound (else every pair takes the
//   row's sum). The sums not formed hold +inf, a value no pair selects. A
//   total of all weights, which could overflow where the definition never
//   adds, is never taken.
//
// Vectors run across independent sums only (several thresholds, or several
// rows), never across one sum's own order, so every lane performs exactly the
// scalar operations in the scalar order.
//
// When every rescaled weight is >= 0 (and none is NaN), a partial sum can only
// grow as its set of elements grows: rounding is monotone (flushing a tiny
// result to +0.0 included), each addend is nonnegative, and such a sum is
// never subnormal once denormal operands read as zero. The sets below two
// thresholds are nested, so S(i, j) is then simply
// min(below_position[i], below_bound[j]), with no comparison of position and
// bound at all. A zero sum then means every smaller set sums to zero as
// well: such a term or row adds nothing anywhere.
//
// Storage
// -------
// No heap and no workspace from the caller beyond its own result array. The
// frame holds a fixed cache of row sums, indices on the stack and one block
// of terms: a small frame for small counts, a larger one up to frame_rows
// (kernel.h gives the figures). Past the frame: positions from few values
// are evaluated once per value (kernel_few_positions.h); otherwise every
// term's sum is kept in its own result entry and rows go in tiles by
// descending position, their results parked in entries that hold nothing
// until their own are free (kernel_kept_sum_tiles.h); where that would leave
// too little room, tiles by descending position keep most of their row sums
// in the result entries of rows below them and form the sums of only the
// terms whose bounds lie below their tops (kernel_own_sum_tiles.h).
#ifndef QUORVEL_KERNEL_COMMON_H
#define QUORVEL_KERNEL_COMMON_H

#include <cstdint>

#include "kernel.h"

// Before a loop over the vectors of a group of rows held in registers:
// unrolled at every optimisation level, so that they stay in registers (at
// -O2 gcc kept such arrays in the frame: past the frame's count that took
// the stack over call_stack_bytes). 16 covers every such count.
#define QUORVEL_EACH_VECTOR _Pragma("GCC unroll 16")

namespace quorvel {
namespace {

using index = std::int64_t;

constexpr double infinity = __builtin_inf();

// Whether a set of vector operations V has masked arithmetic
// (V::masked_ops: V::add_where and V::add_product_where), which computes
// nothing on the lanes a mask leaves out; false where V does not say.
template <class V, class = void>
struct has_masked_ops {
  static constexpr bool value = false;
};
template <class V>
struct has_masked_ops<V, decltype(void(V::masked_ops))> {
  static constexpr bool value = V::masked_ops;
};

// True for a NaN of either kind, by its bits: no floating-point operation,
// so a signalling NaN raises nothing.
inline bool is_nan(double x) {
  const auto bits = __builtin_bit_cast(std::uint64_t, x);
  return (bits & 0x7fffffffffffffffull) > 0x7ff0000000000000ull;
}

// The number of bits set, without the library call that the baseline
// instruction set would need for it.
inline int bits_set(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// Bit b set where p[b] < hi, for b < count <= 64, by quiet compares: a NaN
// compares below nothing.
inline std::uint64_t bits_below(const double *p, index count, double hi) {
  std::uint64_t bits = 0;
  for (index b = 0; b < count; ++b) {
    bits |= static_cast<std::uint64_t>(__builtin_isless(p[b], hi)) << b;
  }
  return bits;
}

// The bits of x as an unsigned integer that orders as x does, for x not
// NaN: negative values have every bit flipped, the others only the sign,
// and -0.0 reads as +0.0, which it equals.
inline std::uint64_t order_key(double x) {
  std::uint64_t bits = __builtin_bit_cast(std::uint64_t, x);
  if (bits == 0x8000000000000000ull) bits = 0;
  return bits ^ ((0 - (bits >> 63)) | 0x8000000000000000ull);
}

// Bit b set where p[b] is not NaN and lo <= order_key(p[b]) < hi, for
// b < count <= 64. Keys, not floating-point compares, so that the answer
// is the same whether or not denormal operands read as zero.
inline std::uint64_t keys_in_range(const double *p, index count, std::uint64_t lo,
                                   std::uint64_t hi) {
  // lo <= k < hi as one unsigned compare of k - lo with the range's width
  // (an empty range has none): a few operations and no branch per element.
  const std::uint64_t width = lo < hi ? hi - lo : 0;
  std::uint64_t bits = 0;
  for (index b = 0; b < count; ++b) {
    const std::uint64_t k = order_key(p[b]);
    bits |= static_cast<std::uint64_t>(!is_nan(p[b]) & (k - lo < width)) << b;
  }
  return bits;
}

// keys_in_range for the 64 elements from base (fewer at the end of n), by
// the vector operations' 64-wide form where there are 64.
template <class V>
inline std::uint64_t keys_in_range_at(const double *p, index n, index base, std::uint64_t lo,
                                      std::uint64_t hi) {
  return n - base >= 64 ? V::keys_in_range_64(p + base, lo, hi)
                        : keys_in_range(p + base, n - base, lo, hi);
}

// Sorts order[0, m) into ascending order of key[order[i]], stably: runs of
// merge_run_rows by insertion, then merges through `scratch` (m entries). No key it
// compares may be NaN. For one sort of up to about a thousand keys it
// beats the radix sort below, whose 8 x 256 counts then weigh.
template <class order_t>
inline void sort_by_merges(const double *key, order_t *order, order_t *scratch, index m) {
  constexpr index run = merge_run_rows;
  for (index s = 0; s < m; s += run) {
    const index e = s + run < m ? s + run : m;
    for (index i = s + 1; i < e; ++i) {
      const order_t x = order[i];
      const double kx = key[x];
      index j = i;
      while (j > s && kx < key[order[j - 1]]) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = x;
    }
  }
  order_t *from = order;
  order_t *to = scratch;
  for (index width = run; width < m; width *= 2) {
    for (index s = 0; s < m; s += 2 * width) {
      const index mid = s + width < m ? s + width : m;
      const index e = s + 2 * width < m ? s + 2 * width : m;
      index i = s, j = mid, o = s;
      while (i < mid && j < e) to[o++] = key[from[j]] < key[from[i]] ? from[j++] : from[i++];
      while (i < mid) to[o++] = from[i++];
      while (j < e) to[o++] = from[j++];
    }
    order_t *t = from;
    from = to;
    to = t;
  }
  if (from != order) {
    for (index i = 0; i < m; ++i) order[i] = from[i];
  }
}

// The same by a radix sort of the keys' bits, a byte at a time from the
// lowest; a byte that every key shares costs no pass. Equal keys keep
// their order. No key may be NaN; m fits order_t.
template <class order_t>
inline void sort_by_bytes(const double *key, order_t *order, order_t *scratch, index m) {
  if (m < 2) return;
  constexpr int digits = 8;
  order_t count[digits][256];
  for (int d = 0; d < digits; ++d) {
    for (int v = 0; v < 256; ++v) count[d][v] = 0;
  }
  for (index s = 0; s < m; ++s) {
    const std::uint64_t k = order_key(key[order[s]]);
    for (int d = 0; d < digits; ++d) ++count[d][(k >> (8 * d)) & 0xff];
  }
  order_t *from = order;
  order_t *to = scratch;
  for (int d = 0; d < digits; ++d) {
    order_t *c = count[d];
    // One value holds every key: this byte leaves the order as it is.
    if (c[(order_key(key[from[0]]) >> (8 * d)) & 0xff] == m) continue;
    order_t start = 0;
    for (int v = 0; v < 256; ++v) {
      const order_t here = c[v];
      c[v] = start;
      start = static_cast<order_t>(start + here);
    }
    for (index s = 0; s < m; ++s) {
      const order_t i = from[s];
      to[c[(order_key(key[i]) >> (8 * d)) & 0xff]++] = i;
    }
    order_t *t = from;
    from = to;
    to = t;
  }
  if (from != order) {
    for (index s = 0; s < m; ++s) order[s] = from[s];
  }
}

// The same for rows of indices below 2^packed_index_bits, through two
// buffers of m 64-bit words (`from` and `to`): each word holds, over the
// row's index in its low packed_index_bits bits, the row's key from the highest bit where the keys
// differ. A radix sort of the words' top 24 bits (from sorted_from) then
// moves no index and reads no key: for a few thousand keys that leaves
// almost every key in a word of its own. Rows whose words share those bits
// come out in index order, and each such run is then put in key order: by
// insertion, or by bytes (through `scratch`, m entries) when it is longer
// than packed_tie_run, so that no layout costs much more than a sort by bytes.
template <class order_t>
inline void sort_by_packed_keys(const double *key, order_t *order, order_t *scratch,
                                std::uint64_t *from, std::uint64_t *to, index m) {
  constexpr int digits = packed_sort_bytes;
  constexpr int sorted_from = 64 - 8 * digits;  // the lowest bit sorted on
  constexpr std::uint64_t index_bits = (std::uint64_t{1} << packed_index_bits) - 1;
  if (m < 2) return;
  const std::uint64_t first = order_key(key[order[0]]);
  std::uint64_t differ = 0;
  for (index s = 1; s < m; ++s) differ |= order_key(key[order[s]]) ^ first;
  if (differ == 0) return;  // every key equal: index order stands
  const int shift = __builtin_clzll(differ);
  for (index s = 0; s < m; ++s) {
    from[s] = ((order_key(key[order[s]]) << shift) & ~index_bits) | order[s];
  }
  std::uint16_t count[digits][256];
  for (int d = 0; d < digits; ++d) {
    for (int v = 0; v < 256; ++v) count[d][v] = 0;
  }
  for (index s = 0; s < m; ++s) {
    const std::uint64_t w = from[s] >> sorted_from;
    for (int d = 0; d < digits; ++d) ++count[d][(w >> (8 * d)) & 0xff];
  }
  for (int d = 0; d < digits; ++d) {
    std::uint16_t *c = count[d];
    const int at = sorted_from + 8 * d;
    if (c[(from[0] >> at) & 0xff] == m) continue;  // a digit every word shares
    std::uint16_t start = 0;
    for (int v = 0; v < 256; ++v) {
      const std::uint16_t here = c[v];
      c[v] = start;
      start = static_cast<std::uint16_t>(start + here);
    }
    for (index s = 0; s < m; ++s) {
      const std::uint64_t w = from[s];
      to[c[(w >> at) & 0xff]++] = w;
    }
    std::uint64_t *t = from;
    from = to;
    to = t;
  }
  for (index s = 0; s < m; ++s) order[s] = static_cast<order_t>(from[s] & index_bits);
  // The runs of words that tie in every bit sorted on.
  for (index s = 0; s + 1 < m;) {
    index e = s + 1;
    while (e < m && ((from[e] ^ from[s]) >> sorted_from) == 0) ++e;
    if (e - s > packed_tie_run) {
      sort_by_bytes(key, order + s, scratch, e - s);
    } else {
      // Insertion by key, after every row of a key not above its own.
      for (index i = s + 1; i < e; ++i) {
        const order_t x = order[i];
        const std::uint64_t kx = order_key(key[x]);
        index j = i;
        while (j > s && kx < order_key(key[order[j - 1]])) {
          order[j] = order[j - 1];
          --j;
        }
        order[j] = x;
      }
    }
    s = e;
  }
}


// Idioms of several stages, written once.

// For each of `batch` searches at once, in step so that their chains of
// loads overlap, and without branches (each step's outcome is a coin toss):
// first[k] = how many of the `len` entries of an ascending run lie before
// the k-th key, where goes_past(k, q) tells whether entry q lies before it.
// (With len 0 or 1, first[k] = 0.)
template <index batch, class goes_past_fn>
__attribute__((always_inline)) inline void search_in_step(index len, index (&first)[batch],
                                                          const goes_past_fn &goes_past) {
  for (; len > 1;) {
    const index half = len / 2;
    for (index k = 0; k < batch; ++k) {
      first[k] += half & -static_cast<index>(goes_past(k, first[k] + half - 1));
    }
    len -= half;
  }
}

// How many of `d` rows in ascending order of position (position_of(q) the
// q-th) lie at or below the top bound: the rows whose own sums some pair
// may use.
template <class position_fn>
__attribute__((always_inline)) inline index rows_to_top_bound(index d,
                                                              const position_fn &position_of,
                                                              double top_bound) {
  index used = 0;
  while (used < d && position_of(used) <= top_bound) ++used;
  return used;
}

// The same, and with it the next row above the top bound when no row lies
// at it: that row's sum is then the sum below the top bound, which that
// term's pairs use when the terms' sums are taken from the rows'.
template <class position_fn>
__attribute__((always_inline)) inline index rows_used_for_terms(index d,
                                                                const position_fn &position_of,
                                                                double top_bound) {
  index used = rows_to_top_bound(d, position_of, top_bound);
  const bool at_top_bound = used > 0 && position_of(used - 1) == top_bound;
  if (!at_top_bound && used < d) ++used;
  return used;
}

// Rows with equal positions have equal results: the rows order[0, m), in
// ascending order of position (position_of(i) for row i), each take the
// result of their rank among the distinct positions, store(i, result[rank]).
template <class order_t, class position_fn, class store_fn>
__attribute__((always_inline)) inline void results_by_rank(index m, const order_t *order,
                                                           const position_fn &position_of,
                                                           const double *result,
                                                           const store_fn &store) {
  index rank = 0;
  for (index s = 0; s < m; ++s) {
    if (s > 0 && position_of(order[s]) != position_of(order[s - 1])) ++rank;
    store(order[s], result[rank]);
  }
}

// Whether the positions that are not NaN ascend in index order (ties
// allowed), as in a sorted table: then every sum below a threshold is a
// running sum of the weights in index order. (The frame's sort makes the
// same test in its pass that lists the rows.)
inline bool positions_ascend(index n, const double *position) {
  bool in_order = true;
  double last = -infinity;
  for (index i = 0; i < n && in_order; ++i) {
    const double x = position[i];
    if (is_nan(x)) continue;
    in_order = !(x < last);
    last = x;
  }
  return in_order;
}

// Rows whose position is NaN have nothing below them: their results are
// +0.0, whatever scratch their entries held.
inline void nan_rows_take_zero(index n, const arrays &a) {
  for (index i = 0; i < n; ++i) {
    if (is_nan(a.position[i])) a.result[i] = 0.0;
  }
}

// What the accumulation needs to know of the rescaled arrays, from two
// passes over them.
//
// A term counts only when its coefficient is nonzero and its bound lies
// above the lowest position that is not NaN: a bound at or below it has
// nothing below it, so every row above the bound takes a zero sum from the
// term, and a row at the bound (the lowest) has nothing below itself. A
// NaN bound has nothing below it either.
struct survey {
  bool nonnegative;  // every rescaled weight is >= 0 (none is NaN)
  bool any_term;     // some term counts
  // The lowest and the largest position that are not NaN (+inf and -inf
  // when every position is NaN), and the largest bound among the terms that
  // count (meaningful only with any_term).
  double bottom_position;
  double top_position;
  double top_bound;

  // Whether the term of this coefficient and bound counts.
  bool counts(double coefficient, double bound) const {
    return coefficient != 0.0 && __builtin_isgreater(bound, bottom_position);
  }
};

inline survey survey_of(index n, const arrays &a) {
  survey r{true, false, infinity, -infinity, -infinity};
  for (index i = 0; i < n; ++i) {
    r.nonnegative = r.nonnegative && __builtin_isgreaterequal(a.weight[i], 0.0);
    const double p = a.position[i];
    if (is_nan(p)) continue;
    if (p > r.top_position) r.top_position = p;
    if (p < r.bottom_position) r.bottom_position = p;
  }
  for (index i = 0; i < n; ++i) {
    const double b = a.bound[i];
    if (!r.counts(a.coefficient[i], b)) continue;
    r.any_term = true;
    if (b > r.top_bound) r.top_bound = b;
  }
  return r;
}

}  // namespace
}  // namespace quorvel

#endif
