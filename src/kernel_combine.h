// The combine: adds one block of terms into the result chains of a run of
// rows, each pair taking its partial sum (the row's or the term's), testing
// it against zero and multiplying it by the term's coefficient as defined.
#ifndef QUORVEL_KERNEL_COMBINE_H
#define QUORVEL_KERNEL_COMBINE_H

#include "kernel_common.h"
#include "kernel_sums.h"

namespace quorvel {
namespace {

template <class V>
struct combine {
  using vec = typename V::vec;
  using mask = typename V::mask;
  static constexpr index lanes = V::lanes;
  // Row accumulators per sweep over a block of terms.
  static constexpr int row_vectors = V::row_vectors;
  static constexpr index row_width = row_vectors * lanes;

  struct term_block {
    double bound[block_terms];
    double coefficient[block_terms];
    double below[block_terms];  // below_bound of the term, +inf if never used
    index count;
  };

  // Gathers the next terms in [next, end) whose coefficient is nonzero and
  // whose bound is not NaN, with their below_bound sums, `below_of(j)`.
  // Returns the index after the last term looked at.
  template <class below_fn>
  static index gather_terms(term_block &b, index next, index end, const arrays &a,
                            const below_fn &below_of) {
    index m = 0;
    for (; next < end && m < block_terms; ++next) {
      const double c = a.coefficient[next];
      const double t = a.bound[next];
      if (c == 0.0 || is_nan(t)) continue;
      b.bound[m] = t;
      b.coefficient[m] = c;
      b.below[m] = below_of(next);
      ++m;
    }
    b.count = m;
    return next;
  }

  // With nonnegative weights a term whose sum is zero adds nothing to any
  // row: drops such terms from the block.
  static void drop_zero_sums(term_block &b) {
    index kept = 0;
    for (index t = 0; t < b.count; ++t) {
      if (b.below[t] == 0.0) continue;
      b.bound[kept] = b.bound[t];
      b.coefficient[kept] = b.coefficient[t];
      b.below[kept] = b.below[t];
      ++kept;
    }
    b.count = kept;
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
      group(pad_position, s, out, b, nonnegative);
      if (!full) {
        for (index q = 0; r + q < rows; ++q) acc[r + q] = pad_acc[q];
      }
    }
  }

  // The same for the rows listed in `rows[0, count)`, each row's position,
  // sum and accumulator at its own index.
  template <class row_index>
  static void accumulate_listed(index count, const row_index *rows, const double *position,
                                const double *below, double *acc, const term_block &b,
                                bool nonnegative) {
    double pad_position[row_width];
    double pad_below[row_width];
    double pad_acc[row_width];
    for (index r = 0; r < count; r += row_width) {
      for (index q = 0; q < row_width; ++q) {
        const bool real = r + q < count;
        const index i = real ? rows[r + q] : 0;
        const double x = real ? position[i] : -infinity;
        pad_position[q] = is_nan(x) ? -infinity : x;
        pad_below[q] = real ? below[i] : 0.0;
        pad_acc[q] = real ? acc[i] : 0.0;
      }
      group(pad_position, pad_below, pad_acc, b, nonnegative);
      for (index q = 0; q < row_width && r + q < count; ++q) acc[rows[r + q]] = pad_acc[q];
    }
  }

  // One group: the general pairs when some row sum is zero, else the
  // monotone shortcut or the nonzero rows.
  static void group(const double *position, const double *below, double *acc,
                    const term_block &b, bool nonnegative) {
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

};

}  // namespace
}  // namespace quorvel

#endif
