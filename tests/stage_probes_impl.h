// The table of stage_probes.h for one path's vector operations `V`: each
// entry calls the stage as the kernel instantiates it. Included after the
// path's ops header by stage_probes_<path>.cpp, and by nothing else.
#ifndef QUORVEL_TESTS_STAGE_PROBES_IMPL_H
#define QUORVEL_TESTS_STAGE_PROBES_IMPL_H

#include "kernel_fast_path.h"
#include "stage_probes.h"

namespace stage_probes {
namespace {

using quorvel::index;

template <class V>
struct probes_of {
  static void merges(const double *key, order_t *order, order_t *scratch, index m) {
    quorvel::sort_by_merges(key, order, scratch, m);
  }
  static void bytes(const double *key, order_t *order, order_t *scratch, index m) {
    quorvel::sort_by_bytes(key, order, scratch, m);
  }
  static void packed(const double *key, order_t *order, order_t *scratch, std::uint64_t *from,
                     std::uint64_t *to, index m) {
    quorvel::sort_by_packed_keys(key, order, scratch, from, to, m);
  }
  static index frame_sort(index n, const double *position, order_t *order, bool &in_order) {
    order_t scratch[quorvel::frame_rows];
    std::uint64_t words[2 * quorvel::frame_rows];
    return quorvel::frame<V>::sort_rows(n, position, order, scratch, words, in_order);
  }

  static index distinct(index n, const double *position, double *value) {
    std::uint64_t table[quorvel::few_positions_hash_slots];
    return quorvel::few_positions<V>::distinct_positions(n, position, value, table);
  }

  using ranked = quorvel::kept_sum_tiles<V>;
  static const char *plan(index n, const quorvel::arrays &a, index &tiles) {
    typename ranked::plan p;
    const typename ranked::plan_outcome outcome = ranked::plan_tiles(n, a, p);
    tiles = p.tiles;
    switch (outcome) {
      case ranked::plan_outcome::fits:
        return "fits";
      case ranked::plan_outcome::too_many_waiting:
        return "too_many_waiting";
      case ranked::plan_outcome::too_many_tiles:
        return "too_many_tiles";
    }
    return "";
  }
  static void move(index n, const quorvel::arrays &a, std::uint64_t hi, std::uint64_t lo,
                   const double *value, bool one_key, double *lot) {
    ranked::move_results(n, a, hi, lo, value, one_key, lot);
  }

  using combine = quorvel::combine<V>;
  static void ascending(index count, const double *position, const double *below, double *acc,
                        index terms, const double *bound, const double *coefficient,
                        const double *term_below) {
    typename combine::term_block block;
    for (index t = 0; t < terms; ++t) {
      block.bound[t] = bound[t];
      block.coefficient[t] = coefficient[t];
      block.below[t] = term_below[t];
    }
    block.count = terms;
    const typename combine::ordered_rows rows{position};
    combine::accumulate_ascending(count, rows, below, acc, block);
  }

  static void bucket(const std::uint8_t *between, index count, const std::uint8_t *group_of,
                     index groups, std::uint8_t *start, std::uint8_t *by_group) {
    typename combine::terms_by_group grouped;
    combine::bucket_by_group(between, count, group_of, groups, grouped);
    for (index g = 0; g <= groups; ++g) start[g] = grouped.start[g];
    for (index k = 0; k < count; ++k) by_group[k] = grouped.by_group[k];
  }

  static constexpr probes table(const char *path) {
    return probes{path,
                  merges,
                  bytes,
                  packed,
                  frame_sort,
                  distinct,
                  quorvel::few_positions<V>::too_many_values,
                  plan,
                  move,
                  ascending,
                  combine::ascending_width,
                  bucket};
  }
};

}  // namespace
}  // namespace stage_probes

#endif
