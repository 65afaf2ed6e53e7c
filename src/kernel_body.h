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
// frame holds a fixed cache of row sums and one block of terms: a small
// frame for small counts, a larger one otherwise (kernel.h gives the
// figures). Rows are taken in tiles; a tile whose row sums do not fit the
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

constexpr double infinity = __builtin_inf();

// True for a NaN of either kind, by its bits: no floating-point operation,
// so a signalling NaN raises nothing.
inline bool is_nan(double x) {
  const auto bits = __builtin_bit_cast(std::uint64_t, x);
  return (bits & 0x7fffffffffffffffull) > 0x7ff0000000000000ull;
}

template <class V>
struct fast_kernel {
  using vec = typename V::vec;
  using mask = typename V::mask;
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
    double below[block_terms];  // below_bound of the term, +inf if never used
    index count;
  };

  struct rescaled {
    bool nonnegative;  // every rescaled weight is >= 0 (none is NaN)
    bool any_term;     // some coefficient is nonzero with a bound not NaN
    // The largest position that is not NaN, and the largest bound that is
    // not NaN among the terms with a nonzero coefficient (meaningful only
    // with any_term; -inf when there is none).
    double top_position;
    double top_bound;
  };

  // acc + w on the lanes of m; the other lanes keep acc's bits and add
  // only +0.0 to it, which raises nothing.
  static vec masked_add(mask m, vec acc, vec w) {
    return V::select(m, V::add(acc, V::and_mask(m, w)), acc);
  }

  // Rescaling pass, in the defined order for each element.
  static rescaled rescale(index n, const arrays &a) {
    rescaled r{true, false, -infinity, -infinity};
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
      r.nonnegative = r.nonnegative && __builtin_isgreaterequal(w, 0.0);
      const double p = a.position[i];
      if (!is_nan(p) && p > r.top_position) r.top_position = p;
      if (c != 0.0) {
        const double b = a.bound[i];
        if (!is_nan(b)) {
          r.any_term = true;
          if (b > r.top_bound) r.top_bound = b;
        }
      }
    }
    return r;
  }

  // out[t] = sum over k ascending of weight[k] for position[k] < threshold[t],
  // for sum_width consecutive thresholds, none of them NaN.
  static void sums_below_group(const double *threshold, double *out, index n,
                               const double *position, const double *weight) {
    vec t[sum_vectors];
    vec acc[sum_vectors];
    for (int g = 0; g < sum_vectors; ++g) {
      t[g] = V::load(threshold + g * lanes);
      acc[g] = V::zero();
    }
    for (index k = 0; k < n; ++k) {
      const double pk = position[k];
      const vec p = V::broadcast(is_nan(pk) ? infinity : pk);
      const vec w = V::broadcast(weight[k]);
      for (int g = 0; g < sum_vectors; ++g) {
        acc[g] = masked_add(V::less(p, t[g]), acc[g], w);
      }
    }
    for (int g = 0; g < sum_vectors; ++g) V::store(out + g * lanes, acc[g]);
  }

  // Which of the sums a call asks for are used by some pair.
  enum class sums_of { rows, terms };

  // The same for any number of thresholds: row positions (used when at or
  // below the top active bound) or term bounds (used when below the top
  // position). An unused sum is not formed and reads +inf; a NaN threshold
  // has nothing below it. The last group is padded with -inf thresholds.
  static void sums_below(const double *threshold, double *out, index count,
                         index n, const arrays &a, const rescaled &r,
                         sums_of kind) {
    double local[sum_width];
    double sums[sum_width];
    bool used[sum_width];
    for (index t = 0; t < count; t += sum_width) {
      for (index q = 0; q < sum_width; ++q) {
        double x = t + q < count ? threshold[t + q] : -infinity;
        bool use;
        if (is_nan(x)) {
          x = -infinity;
          use = true;
        } else {
          use = kind == sums_of::rows ? x <= r.top_bound : x < r.top_position;
        }
        local[q] = use ? x : -infinity;
        used[q] = use;
      }
      sums_below_group(local, sums, n, a.position, a.weight);
      for (index q = 0; q < sum_width && t + q < count; ++q) {
        out[t + q] = used[q] ? sums[q] : infinity;
      }
    }
  }

  // Gathers the next terms from `next` on whose coefficient is nonzero and
  // whose bound is not NaN, with their below_bound sums. With nonnegative
  // weights a term whose sum is zero adds nothing to any row and is dropped.
  // Returns the index after the last term looked at.
  static index gather_terms(term_block &b, index next, index n,
                            const arrays &a, const rescaled &r) {
    index m = 0;
    for (; next < n && m < block_terms; ++next) {
      const double c = a.coefficient[next];
      const double t = a.bound[next];
      if (c != 0.0 && !is_nan(t)) {
        b.bound[m] = t;
        b.coefficient[m] = c;
        ++m;
      }
    }
    sums_below(b.bound, b.below, m, n, a, r, sums_of::terms);
    index kept = 0;
    for (index t = 0; t < m; ++t) {
      const double s = b.below[t];
      if (r.nonnegative && s == 0.0) continue;
      b.bound[kept] = b.bound[t];
      b.coefficient[kept] = b.coefficient[t];
      b.below[kept] = s;
      ++kept;
    }
    b.count = kept;
    return next;
  }

  // One group of row_width rows over one block of terms. `position` (no
  // NaN: a NaN row position reads -inf, and so takes its own sum, +0.0),
  // `below` and `acc` point at the group's first row.

  // One pair per lane, as defined: the chosen partial sum is tested against
  // zero, and only a nonzero one is multiplied into its row.
  static vec pair_any(vec r, vec sum, vec tc) {
    const mask nonzero = V::nonzero(sum);
    return V::select(nonzero, V::add(r, V::mul(sum, V::and_mask(nonzero, tc))),
                     r);
  }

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
        r[g] = pair_any(r[g], V::select(V::less(tb, p[g]), ts, s[g]), tc);
      }
    }
    for (int g = 0; g < row_vectors; ++g) V::store(acc + g * lanes, r[g]);
  }

  // Rows whose below_position sums are all nonzero: a pair whose sum is the
  // row's own is nonzero, and so is every pair of a term whose sum is
  // nonzero; only the terms with a zero sum need the test.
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
      const vec ts = V::broadcast(b.below[t]);
      if (b.below[t] != 0.0) {
        for (int g = 0; g < row_vectors; ++g) {
          const vec sum = V::select(V::less(tb, p[g]), ts, s[g]);
          r[g] = V::add(r[g], V::mul(sum, tc));
        }
      } else {
        for (int g = 0; g < row_vectors; ++g) {
          r[g] = pair_any(r[g], V::select(V::less(tb, p[g]), ts, s[g]), tc);
        }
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

  // Adds one block of terms into the accumulators of `rows` rows. Each
  // group's positions are copied with NaN read as -inf; the last group is
  // padded with -inf positions and zero sums, which add nothing.
  static void accumulate(index rows, const double *position,
                         const double *below, double *acc,
                         const term_block &b, bool nonnegative) {
    double pad_position[row_width];
    double pad_below[row_width];
    double pad_acc[row_width];
    for (index r = 0; r < rows; r += row_width) {
      const bool full = r + row_width <= rows;
      bool any_zero = false;
      for (index q = 0; q < row_width; ++q) {
        const bool real = r + q < rows;
        const double x = real ? position[r + q] : -infinity;
        pad_position[q] = is_nan(x) ? -infinity : x;
        if (!full) {
          pad_below[q] = real ? below[r + q] : 0.0;
          pad_acc[q] = real ? acc[r + q] : 0.0;
        }
      }
      const double *s = full ? below + r : pad_below;
      double *out = full ? acc + r : pad_acc;
      for (int g = 0; g < row_vectors; ++g) {
        any_zero = any_zero || V::any_zero(V::load(s + g * lanes));
      }
      if (any_zero) {
        rows_any(pad_position, s, out, b);
      } else if (nonnegative) {
        rows_monotone(s, out, b);
      } else {
        rows_nonzero(pad_position, s, out, b);
      }
      if (!full) {
        for (index q = 0; r + q < rows; ++q) acc[r + q] = pad_acc[q];
      }
    }
  }

  // The whole call with a frame of `frame` row sums. Kept out of line so
  // that a small call takes only the small frame.
  template <index frame>
  __attribute__((noinline)) static void run_with_frame(index n,
                                                       const arrays &a,
                                                       const rescaled &r) {
    double frame_below[frame];
    term_block block;
    for (index first = 0; first < n;) {
      const index remaining = n - first;
      // Rows beyond the frame keep their sums in result[first + rows ...],
      // which belongs to rows of later tiles: rows - frame entries must
      // fit there, so rows <= (remaining + frame) / 2.
      const index rows =
          remaining <= frame ? remaining : (remaining + frame) / 2;
      const index in_frame = rows < frame ? rows : frame;
      const index spilled = rows - in_frame;
      const double *position = a.position + first;
      double *acc = a.result + first;
      double *spill = a.result + first + rows;

      sums_below(position, frame_below, in_frame, n, a, r, sums_of::rows);
      sums_below(position + in_frame, spill, spilled, n, a, r, sums_of::rows);
      for (index q = 0; q < rows; ++q) acc[q] = 0.0;

      for (index next = 0; next < n;) {
        next = gather_terms(block, next, n, a, r);
        if (block.count == 0) continue;
        accumulate(in_frame, position, frame_below, acc, block, r.nonnegative);
        accumulate(spilled, position + in_frame, spill, acc + in_frame, block,
                   r.nonnegative);
      }
      first += rows;
    }
  }

  static void run(index n, const arrays &a) {
    const rescaled r = rescale(n, a);
    // With no term that can add anything, every result stays +0.0.
    if (!r.any_term) return;
    if (n <= small_frame_rows) {
      run_with_frame<small_frame_rows>(n, a, r);
    } else {
      run_with_frame<frame_rows>(n, a, r);
    }
  }

  // The cost floor for benchmarks, not a part of any evaluation: one pass
  // of compare-and-add over n x n (threshold, element) pairs, out[i] = the
  // sum below position[i]. It adds +0.0 for an element that does not count
  // (exact under round-to-nearest only) and takes NaN positions as they
  // are: the cheapest scan a row sum could cost.
  static void floor_pass(index n, const double *position, const double *weight,
                         double *out) {
    double pad[sum_width];
    double pad_out[sum_width];
    for (index t = 0; t < n; t += sum_width) {
      for (index q = 0; q < sum_width; ++q) {
        pad[q] = t + q < n ? position[t + q] : -infinity;
      }
      vec th[sum_vectors];
      vec acc[sum_vectors];
      for (int g = 0; g < sum_vectors; ++g) {
        th[g] = V::load(pad + g * lanes);
        acc[g] = V::zero();
      }
      for (index k = 0; k < n; ++k) {
        const vec p = V::broadcast(position[k]);
        const vec w = V::broadcast(weight[k]);
        for (int g = 0; g < sum_vectors; ++g) {
          acc[g] = V::add(acc[g], V::and_mask(V::less(p, th[g]), w));
        }
      }
      for (int g = 0; g < sum_vectors; ++g) V::store(pad_out + g * lanes, acc[g]);
      for (index q = 0; q < sum_width && t + q < n; ++q) out[t + q] = pad_out[q];
    }
  }
};

}  // namespace
}  // namespace quorvel

#endif
