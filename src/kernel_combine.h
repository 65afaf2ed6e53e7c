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
  // Row accumulators per sweep over a block of terms: in a group of rows
  // in ascending order that takes the chosen pairs, and in the small
  // path's groups.
  static constexpr int row_vectors = V::row_vectors;
  static constexpr index row_width = row_vectors * lanes;
  static constexpr int small_row_vectors = V::small_row_vectors;
  static constexpr index small_row_width = small_row_vectors * lanes;

  struct term_block {
    double bound[block_terms];
    double coefficient[block_terms];
    double below[block_terms];  // below_bound of the term, +inf if never used
    index count;
  };

  // Gathers the next terms in [next, end) that count (survey::counts),
  // with their below_bound sums, `below_of(j)`. Returns the index after the
  // last term looked at.
  template <class below_fn>
  static index gather_terms(term_block &b, index next, index end, const arrays &a,
                            const survey &r, const below_fn &below_of) {
    index m = 0;
    for (; next < end && m < block_terms; ++next) {
      const double c = a.coefficient[next];
      const double t = a.bound[next];
      if (!r.counts(c, t)) continue;
      b.bound[m] = t;
      b.coefficient[m] = c;
      b.below[m] = below_of(next);
      ++m;
    }
    b.count = m;
    return next;
  }

  // The block's term sums from the sums of d rows in ascending order of
  // position, none NaN (position_of(s) and below[s] for the s-th): for a
  // bound that is not NaN, the elements below it are those below the first
  // row whose position is not below it, so its sum is that row's. A bound
  // above every row reads +inf: every pair takes the row's own sum. The
  // searches go without branches, as the outcome of each step is a coin
  // toss, eight terms in step: each halves the same lengths, and their
  // chains of loads overlap.
  template <class position_fn>
  static void sums_from_rows(term_block &b, index d, const position_fn &position_of,
                             const double *below, double top_position) {
    constexpr index batch = search_batch;
    for (index t0 = 0; t0 < b.count; t0 += batch) {
      double bound[batch];
      index first[batch];
      for (index k = 0; k < batch; ++k) {
        bound[k] = t0 + k < b.count ? b.bound[t0 + k] : -infinity;
        first[k] = 0;
      }
      search_in_step(d, first, [&](index k, index q) {
        return __builtin_isless(position_of(q), bound[k]);
      });
      for (index k = 0; k < batch && t0 + k < b.count; ++k) {
        b.below[t0 + k] = __builtin_isless(bound[k], top_position) ? below[first[k]] : infinity;
      }
    }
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

  // One group of `vectors` row vectors over one block of terms. `position` (no
  // NaN: a NaN row position reads -inf, and so takes its own sum, +0.0),
  // `below` and `acc` point at the group's first row.

  // One pair per lane, as defined: the chosen partial sum is tested against
  // zero, and only a nonzero one is multiplied into its row.
  // With masked arithmetic a zero sum's lane computes nothing; else its
  // product is +-0.0 * +0.0, which raises nothing, and the select drops it.
  static vec pair_any(vec r, vec sum, vec tc) {
    const mask nonzero = V::nonzero(sum);
    if constexpr (has_masked_ops<V>::value) {
      return V::add_product_where(nonzero, r, sum, tc);
    } else {
      return V::select(nonzero, V::add(r, V::mul(sum, V::and_mask(nonzero, tc))), r);
    }
  }

  // The pairs of a group of rows with one block of terms: the partial sum
  // is chosen, tested against zero and multiplied, exactly as defined. When
  // every row sum is nonzero (rows_nonzero), a pair whose sum is the row's
  // own is nonzero, and so is every pair of a term whose sum is nonzero:
  // only the terms with a zero sum need the test.
  template <bool rows_nonzero, int vectors>
  static void rows_chosen(const double *position, const double *below, double *acc,
                          const term_block &b) {
    vec p[vectors], s[vectors], r[vectors];
    QUORVEL_EACH_VECTOR for (int g = 0; g < vectors; ++g) {
      p[g] = V::load(position + g * lanes);
      s[g] = V::load(below + g * lanes);
      r[g] = V::load(acc + g * lanes);
    }
    for (index t = 0; t < b.count; ++t) {
      const vec tb = V::broadcast(b.bound[t]);
      const vec tc = V::broadcast(b.coefficient[t]);
      const vec ts = V::broadcast(b.below[t]);
      if (rows_nonzero && b.below[t] != 0.0) {
        QUORVEL_EACH_VECTOR for (int g = 0; g < vectors; ++g) {
          const vec sum = V::select(V::less(tb, p[g]), ts, s[g]);
          r[g] = V::add(r[g], V::mul(sum, tc));
        }
      } else {
        QUORVEL_EACH_VECTOR for (int g = 0; g < vectors; ++g) {
          r[g] = pair_any(r[g], V::select(V::less(tb, p[g]), ts, s[g]), tc);
        }
      }
    }
    QUORVEL_EACH_VECTOR for (int g = 0; g < vectors; ++g) V::store(acc + g * lanes, r[g]);
  }

  // Nonnegative weights, nonzero row sums, nonzero term sums: the partial
  // sum is the smaller of the two and is nonzero.
  template <int vectors>
  static void rows_monotone(const double *below, double *acc,
                            const term_block &b) {
    vec s[vectors], r[vectors];
    QUORVEL_EACH_VECTOR for (int g = 0; g < vectors; ++g) {
      s[g] = V::load(below + g * lanes);
      r[g] = V::load(acc + g * lanes);
    }
    for (index t = 0; t < b.count; ++t) {
      const vec tc = V::broadcast(b.coefficient[t]);
      const vec ts = V::broadcast(b.below[t]);
      QUORVEL_EACH_VECTOR for (int g = 0; g < vectors; ++g) {
        r[g] = V::add(r[g], V::mul(V::min(s[g], ts), tc));
      }
    }
    QUORVEL_EACH_VECTOR for (int g = 0; g < vectors; ++g) V::store(acc + g * lanes, r[g]);
  }

  // Rows in ascending order of position, every row sum nonzero (NaN
  // counts as nonzero), positions not NaN, in groups of ascending_width.
  // Within a group that spans a narrow range of positions, almost every
  // term's bound lies either below the lowest row (each row takes the
  // term's sum) or at or above the highest (each row takes its own): for
  // those the pair needs no compare and no select. A term below the group
  // adds one product to every row, the term's sum times its coefficient,
  // formed once (the same operands, so the same bits and the same flags as
  // in each pair); a term above it multiplies each row's own sum.
  //
  // A term whose bound lies below the lowest row takes its sum at every
  // row, and one whose bound lies at or above the highest (or is NaN)
  // takes the rows' own sums throughout. Only the bounds in between fall
  // inside a group: over the groups in ascending order such a term takes
  // the rows' own sums up to the first group whose top lies above its
  // bound, then the term's sum, so it changes kind at that group only. For
  // a term whose bound falls inside the group and whose sum is nonzero,
  // every pair's sum (the term's or the row's own) is nonzero too: those
  // sums are laid out row by row for the group, and its pairs go as those
  // of a term above. A term whose bound falls inside the group with a zero
  // sum, or past the room for such layouts, takes the general pair; one
  // whose zero sum every row takes adds nothing.
  static constexpr int ascending_vectors = V::ascending_vectors;
  static constexpr index ascending_width = ascending_vectors * lanes;
  static constexpr index max_groups = (frame_rows + ascending_width - 1) / ascending_width;
  static_assert(ascending_width % row_width == 0,
                "a group of rows in ascending order is whole groups of the chosen pairs");
  static_assert(block_terms < 256 && max_groups < 256, "8-bit term and group indices");
  // Terms of a block whose bounds fall inside one group, laid out; past
  // general_pair_terms more, a group takes the chosen pairs for all terms.
  static constexpr index mixed_terms = laid_out_terms;
  static constexpr index general_terms = general_pair_terms;

  // How each term's pairs go on the current group.
  enum term_kind : std::uint8_t {
    multiplies_own,       // the group's own sums (sums[t]) times factor[t], its coefficient
    adds_product,         // below the group: factor[t], its product, into every row
    multiplies_laid_out,  // sums[t], laid out for the group, times factor[t]
    adds_nothing,         // its zero sum is every row's
    general,              // the general pair, out of line
  };
  // A row of ones, which a term below the group can multiply by its
  // product: 1.0 * x is x, with no flag raised, in every rounding mode.
  // Where results are flushed to zero a product is never subnormal; where
  // subnormal operands read as zero, this multiply reads such a product as
  // the same signed zero as the add that it feeds does. So those pairs can
  // go in the loop of the terms that multiply sums.
  struct ones_row {
    alignas(64) double v[ascending_width];
  };
  static constexpr ones_row make_ones() {
    ones_row o{};
    for (index q = 0; q < ascending_width; ++q) o.v[q] = 1.0;
    return o;
  }
  static constexpr ones_row ones = make_ones();
  struct ascending_terms {
    term_kind kind[block_terms];
    const double *sums[block_terms];
    double factor[block_terms];
    alignas(64) double mixed[mixed_terms][ascending_width];

    // Every row of the group and of those after it takes the term's sum.
    void take_term(const term_block &b, index t) {
      if (b.below[t] == 0.0) {
        kind[t] = adds_nothing;
      } else {
        kind[t] = adds_product;
        sums[t] = ones.v;
        factor[t] = b.below[t] * b.coefficient[t];
      }
    }
  };

  // The positions of `count` rows in ascending order, the q-th at
  // position[rows[q]] ...
  template <class row_index>
  struct listed_rows {
    const row_index *rows;
    const double *position;
    double at(index q) const { return position[rows[q]]; }
    const double *run(index) const { return nullptr; }
  };
  // ... or at position[q].
  struct ordered_rows {
    const double *position;
    double at(index q) const { return position[q]; }
    const double *run(index q) const { return position + q; }
  };

  // The general pair for one term on a group, out of line: it is rare,
  // and kept apart it leaves the common loop its registers.
  __attribute__((noinline)) static void term_ascending(const double *position,
                                                       const double *below, double *acc,
                                                       const term_block &b, index t) {
    const vec vb = V::broadcast(b.bound[t]);
    const vec ts = V::broadcast(b.below[t]);
    const vec tc = V::broadcast(b.coefficient[t]);
    for (int g = 0; g < ascending_vectors; ++g) {
      const vec sum = V::select(V::less(vb, V::load(position + g * lanes)), ts,
                                V::load(below + g * lanes));
      V::store(acc + g * lanes, pair_any(V::load(acc + g * lanes), sum, tc));
    }
  }

  // One group's pairs with the block's terms, by their kinds in `m`;
  // `below` holds the group's own sums. When some of them are zero
  // (!own_nonzero), so may be some of the sums a term multiplies, and those
  // pairs take the zero test; a term below the group adds its product to
  // every row whatever their own sums. With one_loop (own sums nonzero),
  // a term below the group multiplies the row of ones by its product in
  // the loop of the terms that multiply sums, with no branch between them.
  template <bool own_nonzero, bool one_loop>
  static void rows_ascending(const double *position, const double *below, double *acc,
                             const term_block &b, const ascending_terms &m) {
    vec r[ascending_vectors];
    for (int g = 0; g < ascending_vectors; ++g) r[g] = V::load(acc + g * lanes);
    for (index t = 0; t < b.count; ++t) {
      const term_kind k = m.kind[t];
      if (one_loop ? k <= multiplies_laid_out : k == multiplies_own || k == multiplies_laid_out) {
        const double *y = m.sums[t];
        const vec f = V::broadcast(m.factor[t]);
        for (int g = 0; g < ascending_vectors; ++g) {
          if (own_nonzero) {
            r[g] = V::add(r[g], V::mul(V::load(y + g * lanes), f));
          } else {
            r[g] = pair_any(r[g], V::load(y + g * lanes), f);
          }
        }
      } else if (k == adds_product) {
        const vec p = V::broadcast(m.factor[t]);
        for (int g = 0; g < ascending_vectors; ++g) r[g] = V::add(r[g], p);
      } else if (k == general) {
        for (int g = 0; g < ascending_vectors; ++g) V::store(acc + g * lanes, r[g]);
        term_ascending(position, below, acc, b, t);
        for (int g = 0; g < ascending_vectors; ++g) r[g] = V::load(acc + g * lanes);
      }
    }
    for (int g = 0; g < ascending_vectors; ++g) V::store(acc + g * lanes, r[g]);
  }

  // rows_ascending<true, true> where masked arithmetic computes nothing on
  // the lanes it leaves out: the group's own sums stay in registers, and a
  // term that multiplies them or one below the group is one multiply and
  // one add per vector, with no load (below the group the multiply is
  // masked off and its product passes to the add as it stands, which is
  // what 1.0 times it gives). Laid-out sums are loaded. Against loading
  // the own sums or the row of ones for every term: 0.96-1.00 of the time
  // at 2048 (bench/compare_revisions.sh, AMD EPYC family 26).
  static void rows_ascending_held(const double *position, const double *below, double *acc,
                                  const term_block &b, const ascending_terms &m) {
    vec r[ascending_vectors], own[ascending_vectors];
    QUORVEL_EACH_VECTOR for (int g = 0; g < ascending_vectors; ++g) {
      r[g] = V::load(acc + g * lanes);
      own[g] = V::load(below + g * lanes);
    }
    for (index t = 0; t < b.count; ++t) {
      const term_kind k = m.kind[t];
      const vec f = V::broadcast(m.factor[t]);
      if (k <= adds_product) {
        const mask multiplied = V::lanes_if(k == multiplies_own);
        QUORVEL_EACH_VECTOR for (int g = 0; g < ascending_vectors; ++g) {
          r[g] = V::add(r[g], V::product_or_factor(multiplied, own[g], f));
        }
      } else if (k == multiplies_laid_out) {
        const double *y = m.sums[t];
        QUORVEL_EACH_VECTOR for (int g = 0; g < ascending_vectors; ++g) {
          r[g] = V::add(r[g], V::mul(V::load(y + g * lanes), f));
        }
      } else if (k == general) {
        // Every vector register is the callee's: the own sums are loaded
        // again rather than kept across the call (in the frame).
        QUORVEL_EACH_VECTOR for (int g = 0; g < ascending_vectors; ++g) V::store(acc + g * lanes, r[g]);
        term_ascending(position, below, acc, b, t);
        QUORVEL_EACH_VECTOR for (int g = 0; g < ascending_vectors; ++g) {
          r[g] = V::load(acc + g * lanes);
          own[g] = V::load(below + g * lanes);
        }
      }
    }
    QUORVEL_EACH_VECTOR for (int g = 0; g < ascending_vectors; ++g) V::store(acc + g * lanes, r[g]);
  }

  // The terms whose bounds fall between the rows, bucketed by the group
  // where they change kind: group g's are by_group[start[g], start[g + 1]).
  struct terms_by_group {
    std::uint8_t start[max_groups + 1];
    std::uint8_t by_group[block_terms];
  };

  // The top position of each group of `count` rows (the last group's
  // padded with its last row); returns the number of groups.
  template <class row_positions>
  __attribute__((always_inline)) static index group_tops(index count, const row_positions &rows,
                                                         double (&top)[max_groups]) {
    const index groups = (count + ascending_width - 1) / ascending_width;
    for (index g = 0; g < groups; ++g) {
      const index last = (g + 1) * ascending_width - 1;
      top[g] = rows.at(last < count ? last : count - 1);
    }
    return groups;
  }

  // Every term starts as one that multiplies the group's own sums (`own`);
  // the terms below every row (under) and those with bounds between the
  // rows (between) are listed, without branches, whose outcomes are coin
  // tosses. Returns how many lie between.
  __attribute__((always_inline)) static index sort_out_terms(const term_block &b, double lowest,
                                                             double highest, const double *own,
                                                             ascending_terms &m,
                                                             std::uint8_t (&under)[block_terms],
                                                             index &under_count,
                                                             std::uint8_t (&between)[block_terms]) {
    index between_count = 0;
    for (index t = 0; t < b.count; ++t) {
      const double tb = b.bound[t];
      const bool is_under = __builtin_isless(tb, lowest);
      m.kind[t] = multiplies_own;
      m.sums[t] = own;
      m.factor[t] = b.coefficient[t];
      under[under_count] = static_cast<std::uint8_t>(t);
      under_count += is_under;
      between[between_count] = static_cast<std::uint8_t>(t);
      between_count += !is_under & __builtin_isless(tb, highest);
    }
    return between_count;
  }

  // Each term between the rows by its first group whose top lies above
  // its bound, found by searches in step.
  __attribute__((always_inline)) static void find_groups(const term_block &b,
                                                         const std::uint8_t *between,
                                                         index between_count, index groups,
                                                         const double (&top)[max_groups],
                                                         std::uint8_t *group_of) {
    constexpr index batch = search_batch;
    for (index k0 = 0; k0 < between_count; k0 += batch) {
      double tb[batch];
      index first[batch];
      for (index k = 0; k < batch; ++k) {
        tb[k] = b.bound[between[k0 + k < between_count ? k0 + k : k0]];
        first[k] = 0;
      }
      search_in_step(groups, first, [&](index k, index g) { return !__builtin_isless(tb[k], top[g]); });
      for (index k = 0; k < batch; ++k) group_of[k0 + k] = static_cast<std::uint8_t>(first[k]);
    }
  }

  // The terms between the rows listed by group, counted and placed in
  // interleaved lanes, so that a run of terms of one group does not make
  // each count and each place wait on the one before.
  __attribute__((always_inline)) static void bucket_by_group(const std::uint8_t *between,
                                                             index between_count,
                                                             const std::uint8_t *group_of,
                                                             index groups, terms_by_group &out) {
    constexpr int ways = bucket_lanes;
    std::uint8_t in_lane[ways][max_groups];
    for (int l = 0; l < ways; ++l) {
      for (index g = 0; g < groups; ++g) in_lane[l][g] = 0;
    }
    for (index k = 0; k < between_count; ++k) ++in_lane[k % ways][group_of[k]];
    std::uint8_t place[ways][max_groups];
    index run = 0;
    for (index g = 0; g < groups; ++g) {
      out.start[g] = static_cast<std::uint8_t>(run);
      for (int l = 0; l < ways; ++l) {
        place[l][g] = static_cast<std::uint8_t>(run);
        run += in_lane[l][g];
      }
    }
    out.start[groups] = static_cast<std::uint8_t>(run);
    for (index k = 0; k < between_count; ++k) {
      out.by_group[place[k % ways][group_of[k]]++] = between[k];
    }
  }

  // The group's pairs by the kinds its terms have: the chosen pairs for
  // every term when very many bounds fall inside it, else by kind (the
  // zero test on the sums multiplied when some own sum is zero; one loop
  // for the terms below the group and those that multiply when kinds
  // change often).
  __attribute__((always_inline)) static void group_pairs(const double *position, const double *own,
                                                         double *group_acc, const term_block &b,
                                                         const ascending_terms &m,
                                                         index inside_count, bool kinds_change) {
    bool any_zero = false;
    for (int v = 0; v < ascending_vectors; ++v) {
      any_zero = any_zero || V::any_zero(V::load(own + v * lanes));
    }
    if (inside_count > mixed_terms + general_terms) {
      // So many bounds inside the group (few groups over many terms) that
      // the compare and select of every pair costs less than the general
      // pair out of line.
      for (index q = 0; q < ascending_width; q += row_width) {
        if (any_zero) {
          rows_chosen<false, row_vectors>(position + q, own + q, group_acc + q, b);
        } else {
          rows_chosen<true, row_vectors>(position + q, own + q, group_acc + q, b);
        }
      }
    } else if (any_zero) {
      rows_ascending<false, false>(position, own, group_acc, b, m);
    } else if (kinds_change) {
      if constexpr (has_masked_ops<V>::value) {
        rows_ascending_held(position, own, group_acc, b, m);
      } else {
        rows_ascending<true, true>(position, own, group_acc, b, m);
      }
    } else {
      rows_ascending<true, false>(position, own, group_acc, b, m);
    }
  }

  // One block of terms into `count` rows in ascending order of position
  // (none NaN; `rows` a listed_rows or ordered_rows), the q-th row's sum and
  // accumulator at below[q] and acc[q]. The last group is padded with
  // copies of its last row, whose lanes repeat that row's operations
  // exactly.
  //
  // Its larger arrays are in `space`, which a stage may lend from storage
  // it has spent by then (the frame's sort words); the form without it
  // keeps them in its own frame.
  struct ascending_space {
    ascending_terms m;
    alignas(64) double pad_position[ascending_width];
    alignas(64) double pad_below[ascending_width];  // the group's own sums
    alignas(64) double pad_acc[ascending_width];
  };
  template <class row_positions>
  __attribute__((noinline)) static void accumulate_ascending(index count,
                                                             const row_positions &rows,
                                                             const double *below, double *acc,
                                                             const term_block &b) {
    ascending_space space;
    accumulate_ascending(count, rows, below, acc, b, space);
  }
  template <class row_positions>
  __attribute__((noinline)) static void accumulate_ascending(index count,
                                                             const row_positions &rows,
                                                             const double *below, double *acc,
                                                             const term_block &b,
                                                             ascending_space &space) {
    double top[max_groups];
    const index groups = group_tops(count, rows, top);
    double *const pad_position = space.pad_position;
    double *const pad_below = space.pad_below;
    double *const pad_acc = space.pad_acc;
    ascending_terms &m = space.m;
    std::uint8_t under[block_terms];
    std::uint8_t between[block_terms];
    index under_count = 0;
    const index between_count =
        sort_out_terms(b, rows.at(0), top[groups - 1], pad_below, m, under, under_count, between);
    for (index k = 0; k < under_count; ++k) m.take_term(b, under[k]);
    std::uint8_t group_of[block_terms + search_batch];
    find_groups(b, between, between_count, groups, top, group_of);
    terms_by_group grouped;
    bucket_by_group(between, between_count, group_of, groups, grouped);

    // When more bounds fall between the rows than there are groups, terms
    // change kind from group to group, and the branch on the kind is often
    // mispredicted: then one loop takes the terms below the group and those
    // that multiply sums alike. Where kinds hold over many groups (a tile
    // of a narrow range), the branch is learnt and the adds alone cost less
    // (measured, both ways).
    const bool kinds_change = between_count > groups;
    std::uint8_t inside[block_terms];  // the previous group's inside terms
    index inside_count = 0;
    for (index g = 0, r = 0; g < groups; ++g, r += ascending_width) {
      const bool full = r + ascending_width <= count;
      // Every row here lies above the bounds inside the previous group.
      for (index k = 0; k < inside_count; ++k) m.take_term(b, inside[k]);
      inside_count = 0;
      const double lo = rows.at(r);
      index laid_out = 0;
      // The group's positions, copied unless laid out in order.
      const double *position = full ? rows.run(r) : nullptr;
      if (position == nullptr) {
        for (index q = 0; q < ascending_width; ++q) {
          pad_position[q] = rows.at(full || r + q < count ? r + q : count - 1);
        }
        position = pad_position;
      }
      const double *own = pad_below;
      double *group_acc = acc + r;
      if (full) {
        for (int v = 0; v < ascending_vectors; ++v) {
          V::store(pad_below + v * lanes, V::load(below + r + v * lanes));
        }
      } else {
        for (index q = 0; q < ascending_width; ++q) {
          const index at = r + q < count ? r + q : count - 1;
          pad_below[q] = below[at];
          pad_acc[q] = acc[at];
        }
        group_acc = pad_acc;
      }
      // The group's terms: those below it take their sums; a bound inside
      // it with a nonzero sum has its pairs' sums laid out, up to
      // mixed_terms of them, the others take the general pair.
      for (index k = grouped.start[g]; k < grouped.start[g + 1]; ++k) {
        const index t = grouped.by_group[k];
        if (__builtin_isless(b.bound[t], lo)) {
          m.take_term(b, t);
          continue;
        }
        inside[inside_count++] = static_cast<std::uint8_t>(t);
        if (b.below[t] == 0.0 || laid_out == mixed_terms) {
          m.kind[t] = general;
          continue;
        }
        const vec vb = V::broadcast(b.bound[t]);
        const vec ts = V::broadcast(b.below[t]);
        double *sums = m.mixed[laid_out++];
        for (int v = 0; v < ascending_vectors; ++v) {
          V::store(sums + v * lanes, V::select(V::less(vb, V::load(position + v * lanes)), ts,
                                               V::load(own + v * lanes)));
        }
        m.kind[t] = multiplies_laid_out;
        m.sums[t] = sums;
      }
      group_pairs(position, own, group_acc, b, m, inside_count, kinds_change);
      if (!full) {
        for (index q = 0; r + q < count; ++q) acc[r + q] = pad_acc[q];
      }
    }
  }

  // Every term that counts, block by block, into `count` rows in ascending
  // order of position (as accumulate_ascending takes them): each block's
  // sums from below_of(j) at gathering, completed by complete(block). The
  // combine's arrays in `lent` if given, else in its own frame.
  template <class row_positions, class below_fn, class complete_fn>
  static void every_term_ascending(index n, const arrays &a, const survey &r, term_block &block,
                                   const below_fn &below_of, const complete_fn &complete,
                                   index count, const row_positions &rows, const double *below,
                                   double *acc, ascending_space *lent = nullptr) {
    for (index next = 0; next < n && count > 0;) {
      next = gather_terms(block, next, n, a, r, below_of);
      complete(block);
      if (r.nonnegative) drop_zero_sums(block);
      if (block.count == 0) continue;
      if (lent != nullptr) {
        accumulate_ascending(count, rows, below, acc, block, *lent);
      } else {
        accumulate_ascending(count, rows, below, acc, block);
      }
    }
  }

  // Adds one block of terms into the accumulators of `rows` rows. Each
  // group's positions are copied with NaN read as -inf; the last group is
  // padded with -inf positions and zero sums, which add nothing.
  static void accumulate(index rows, const double *position,
                         const double *below, double *acc,
                         const term_block &b, bool nonnegative) {
    double pad_position[small_row_width];
    double pad_below[small_row_width];
    double pad_acc[small_row_width];
    for (index r = 0; r < rows; r += small_row_width) {
      const bool full = r + small_row_width <= rows;
      for (index q = 0; q < small_row_width; ++q) {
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

  // One group: the general pairs when some row sum is zero, else the
  // monotone shortcut or the nonzero rows.
  static void group(const double *position, const double *below, double *acc,
                    const term_block &b, bool nonnegative) {
    bool any_zero = false;
    for (int g = 0; g < small_row_vectors; ++g) {
      any_zero = any_zero || V::any_zero(V::load(below + g * lanes));
    }
    if (any_zero) {
      rows_chosen<false, small_row_vectors>(position, below, acc, b);
    } else if (nonnegative) {
      rows_monotone<small_row_vectors>(below, acc, b);
    } else {
      rows_chosen<true, small_row_vectors>(position, below, acc, b);
    }
  }

};

}  // namespace
}  // namespace quorvel

#endif
