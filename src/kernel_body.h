// The fast evaluation, written once and compiled once per instruction set.
//
// Each file that includes this header first defines a struct of vector
// operations (`ops`: a vector of `lanes` doubles, a mask, and the handful of
// operations below) and then instantiates `fast_kernel<ops>`. Everything here
// has internal linkage, so code compiled for AVX2 can never be picked by the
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
// A scan adds +0.0 for an element that does not count. That leaves the sum
// unchanged: a sum that starts at +0.0 is never -0.0 under round-to-nearest,
// and -0.0 + +0.0 stays -0.0 under round-toward-negative.
//
// Vectors run across independent sums only (several thresholds, or several
// rows), never across one sum's own order, so every lane performs exactly the
// scalar operations in the scalar order.
//
// When every rescaled weight is >= 0 (and none is NaN), a partial sum can only
// grow as its set of elements grows: rounding is monotone and each addend is
// nonnegative. The sets below two thresholds are nested, so S(i, j) is then
// simply min(below_position[i], below_bound[j]), with no comparison of
// position and bound at all. A zero sum then means every smaller set sums to
// zero as well: such a term or row adds nothing anywhere.
//
// Storage
// -------
// No heap and no workspace from the caller beyond its own result array. The
// frame holds a fixed cache of row sums and one block of terms, under 31 KiB
// of stack with its callees whatever n is. Rows are taken in tiles; a tile whose row sums do not fit the
// frame keeps the rest in the result entries of rows not yet reached, which
// are free until their own tile zeroes them. With that, a tile can take half
// of the remaining rows plus the frame cache, so the number of tiles (and of
// scans for the term sums, one per tile) grows only with log(n).
#ifndef QUORVEL_KERNEL_BODY_H
#define QUORVEL_KERNEL_BODY_H

#include <cstdint>

#include "kernel.h"

namespace quorvel {
namespace {

using index = std::int64_t;

template <class V>
struct fast_kernel {
  using vec = typename V::vec;
  static constexpr index lanes = V::lanes;
  // Independent threshold sums carried per scan, and row accumulators per
  // sweep over a block of terms: enough chains to hide the add latency.
  static constexpr int sum_vectors = V::sum_vectors;
  static constexpr int row_vectors = V::row_vectors;
  static constexpr index sum_width = sum_vectors * lanes;
  static constexpr index row_width = row_vectors * lanes;

  struct term_block {
    double bound[block_terms];
    double coefficient[block_terms];
    double below[block_terms];    // below_bound of the term
    double product[block_terms];  // below * coefficient, +0.0 when below == 0
    index count;
  };

  struct rescaled {
    bool nonnegative;  // every rescaled weight is >= 0 (none is NaN)
    bool any_term;     // some coefficient is nonzero with a bound not NaN
  };

  // Rescaling pass, in the defined order for each element.
  static rescaled rescale(index n, const arrays &a) {
    rescaled r{true, false};
    for (index i = 0; i < n; ++i) {
      a.result[i] = 0.0;
      double c = a.coefficient[i];
      if (c != 0.0) {
        c = (a.scale_a[i] * a.scale_b[i]) * c;
        a.coefficient[i] = c;
      }
      double w = a.weight[i];
      if (w != 0.0) {
        const double d = 1.0 - a.fraction[i];
        w = w / (d * d);
        a.weight[i] = w;
      }
      r.nonnegative = r.nonnegative && w >= 0.0;
      r.any_term = r.any_term || (c != 0.0 && a.bound[i] == a.bound[i]);
    }
    return r;
  }

  // out[t] = sum over k ascending of weight[k] for position[k] < threshold[t],
  // for sum_width consecutive thresholds.
  static void sums_below_group(const double *threshold, double *out, index n,
                               const double *position, const double *weight) {
    vec t[sum_vectors];
    vec acc[sum_vectors];
    for (int g = 0; g < sum_vectors; ++g) {
      t[g] = V::load(threshold + g * lanes);
      acc[g] = V::zero();
    }
    for (index k = 0; k < n; ++k) {
      const vec p = V::broadcast(position[k]);
      const vec w = V::broadcast(weight[k]);
      for (int g = 0; g < sum_vectors; ++g) {
        acc[g] = V::add(acc[g], V::select_or_zero(V::less(p, t[g]), w));
      }
    }
    for (int g = 0; g < sum_vectors; ++g) V::store(out + g * lanes, acc[g]);
  }

  // The same for any number of thresholds; the last group is padded with NaN
  // thresholds, whose sums are +0.0 and are not stored.
  static void sums_below(const double *threshold, double *out, index count,
                         index n, const double *position,
                         const double *weight) {
    index t = 0;
    for (; t + sum_width <= count; t += sum_width) {
      sums_below_group(threshold + t, out + t, n, position, weight);
    }
    if (t == count) return;
    double pad_threshold[sum_width];
    double pad_out[sum_width];
    for (index r = 0; r < sum_width; ++r) {
      pad_threshold[r] = t + r < count ? threshold[t + r] : V::quiet_nan();
    }
    sums_below_group(pad_threshold, pad_out, n, position, weight);
    for (index r = 0; t + r < count; ++r) out[t + r] = pad_out[r];
  }

  // Gathers the next terms from `next` on whose coefficient is nonzero and
  // whose bound is not NaN, with their below_bound sums. With nonnegative
  // weights a term whose sum is zero adds nothing to any row and is dropped.
  // Returns the index after the last term looked at.
  static index gather_terms(term_block &b, index next, index n,
                            const arrays &a, bool nonnegative) {
    index m = 0;
    for (; next < n && m < block_terms; ++next) {
      const double c = a.coefficient[next];
      const double t = a.bound[next];
      if (c != 0.0 && t == t) {
        b.bound[m] = t;
        b.coefficient[m] = c;
        ++m;
      }
    }
    sums_below(b.bound, b.below, m, n, a.position, a.weight);
    index kept = 0;
    for (index t = 0; t < m; ++t) {
      const double s = b.below[t];
      if (nonnegative && s == 0.0) continue;
      b.bound[kept] = b.bound[t];
      b.coefficient[kept] = b.coefficient[t];
      b.below[kept] = s;
      b.product[kept] = s != 0.0 ? s * b.coefficient[t] : 0.0;
      ++kept;
    }
    b.count = kept;
    return next;
  }

  // One group of row_width rows over one block of terms. `position`,
  // `below` and `acc` point at the group's first row.

  // Any rows: the partial sum is chosen, tested against zero and multiplied,
  // exactly as defined.
  static void rows_any(const double *position, const double *below,
                       double *acc, const term_block &b) {
    vec p[row_vectors], s[row_vectors], r[row_vectors];
    for (int g = 0; g < row_vectors; ++g) {
      p[g] = V::load(position + g * lanes);
      s[g] = V::load(below + g * lanes);
      r[g] = V::load(acc + g * lanes);
    }
    for (index t = 0; t < b.count; ++t) {
      const vec tb = V::broadcast(b.bound[t]);
      const vec tc = V::broadcast(b.coefficient[t]);
      const vec ts = V::broadcast(b.below[t]);
      for (int g = 0; g < row_vectors; ++g) {
        const vec sum = V::select(V::less(tb, p[g]), ts, s[g]);
        const vec term = V::mul(sum, tc);
        r[g] = V::add(r[g], V::select_or_zero(V::nonzero(sum), term));
      }
    }
    for (int g = 0; g < row_vectors; ++g) V::store(acc + g * lanes, r[g]);
  }

  // Rows whose below_position sums are all nonzero: a pair whose sum is the
  // row's own is nonzero, and a pair whose sum is the term's takes the
  // term's precomputed product (+0.0 when that sum is zero).
  static void rows_nonzero(const double *position, const double *below,
                           double *acc, const term_block &b) {
    vec p[row_vectors], s[row_vectors], r[row_vectors];
    for (int g = 0; g < row_vectors; ++g) {
      p[g] = V::load(position + g * lanes);
      s[g] = V::load(below + g * lanes);
      r[g] = V::load(acc + g * lanes);
    }
    for (index t = 0; t < b.count; ++t) {
      const vec tb = V::broadcast(b.bound[t]);
      const vec tc = V::broadcast(b.coefficient[t]);
      const vec tp = V::broadcast(b.product[t]);
      for (int g = 0; g < row_vectors; ++g) {
        const vec term = V::select(V::less(tb, p[g]), tp, V::mul(s[g], tc));
        r[g] = V::add(r[g], term);
      }
    }
    for (int g = 0; g < row_vectors; ++g) V::store(acc + g * lanes, r[g]);
  }

  // Nonnegative weights, nonzero row sums, nonzero term sums: the partial
  // sum is the smaller of the two and is nonzero.
  static void rows_monotone(const double *below, double *acc,
                            const term_block &b) {
    vec s[row_vectors], r[row_vectors];
    for (int g = 0; g < row_vectors; ++g) {
      s[g] = V::load(below + g * lanes);
      r[g] = V::load(acc + g * lanes);
    }
    for (index t = 0; t < b.count; ++t) {
      const vec tc = V::broadcast(b.coefficient[t]);
      const vec ts = V::broadcast(b.below[t]);
      for (int g = 0; g < row_vectors; ++g) {
        r[g] = V::add(r[g], V::mul(V::min(s[g], ts), tc));
      }
    }
    for (int g = 0; g < row_vectors; ++g) V::store(acc + g * lanes, r[g]);
  }

  static void rows_group(const double *position, const double *below,
                         double *acc, const term_block &b, bool nonnegative) {
    bool any_zero = false;
    for (int g = 0; g < row_vectors; ++g) {
      any_zero = any_zero || V::any_zero(V::load(below + g * lanes));
    }
    if (any_zero) {
      rows_any(position, below, acc, b);
    } else if (nonnegative) {
      rows_monotone(below, acc, b);
    } else {
      rows_nonzero(position, below, acc, b);
    }
  }

  // Adds one block of terms into the accumulators of `rows` rows; the last
  // group is padded with NaN positions and zero sums, which add nothing.
  static void accumulate(index rows, const double *position,
                         const double *below, double *acc,
                         const term_block &b, bool nonnegative) {
    index r = 0;
    for (; r + row_width <= rows; r += row_width) {
      rows_group(position + r, below + r, acc + r, b, nonnegative);
    }
    if (r == rows) return;
    double pad_position[row_width];
    double pad_below[row_width];
    double pad_acc[row_width];
    for (index q = 0; q < row_width; ++q) {
      const bool real = r + q < rows;
      pad_position[q] = real ? position[r + q] : V::quiet_nan();
      pad_below[q] = real ? below[r + q] : 0.0;
      pad_acc[q] = real ? acc[r + q] : 0.0;
    }
    rows_any(pad_position, pad_below, pad_acc, b);
    for (index q = 0; r + q < rows; ++q) acc[r + q] = pad_acc[q];
  }

  static void run(index n, const arrays &a) {
    const rescaled r = rescale(n, a);
    // With no term that can add anything, every result stays +0.0.
    if (!r.any_term) return;
    const bool nonnegative = r.nonnegative;
    double frame_below[frame_rows];
    term_block block;
    for (index first = 0; first < n;) {
      const index remaining = n - first;
      // Rows beyond frame_rows keep their sums in result[first + rows ...],
      // which belongs to rows of later tiles: rows - frame_rows entries must
      // fit there, so rows <= (remaining + frame_rows) / 2.
      const index rows = remaining <= frame_rows
                             ? remaining
                             : (remaining + frame_rows) / 2;
      const index in_frame = rows < frame_rows ? rows : frame_rows;
      const index spilled = rows - in_frame;
      const double *position = a.position + first;
      double *acc = a.result + first;
      double *spill = a.result + first + rows;

      sums_below(position, frame_below, in_frame, n, a.position, a.weight);
      sums_below(position + in_frame, spill, spilled, n, a.position,
                 a.weight);
      for (index r = 0; r < rows; ++r) acc[r] = 0.0;

      for (index next = 0; next < n;) {
        next = gather_terms(block, next, n, a, nonnegative);
        if (block.count == 0) continue;
        accumulate(in_frame, position, frame_below, acc, block, nonnegative);
        accumulate(spilled, position + in_frame, spill, acc + in_frame, block,
                   nonnegative);
      }
      first += rows;
    }
  }
};

}  // namespace
}  // namespace quorvel

#endif
