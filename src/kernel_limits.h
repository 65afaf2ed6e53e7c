// Every threshold, capacity and width of the kernel, each named once with
// the reason for its value and the measurement that set it (the benchmark
// is bench/bench_integral.cpp; "random 65 536" is run_path/<path>/random/
// 65536). The tests, the fuzzer's seeds and the benchmark's sizes read
// these names. The widths of each instruction set stay in its operations
// (ops_*.h), which check them against these limits (widths_fit_limits).
//
// Changing a value here changes no result bit (every path computes the
// same thing to the same bits); it moves a boundary between stages, which
// the differential test then checks at the new value and one either side.
#ifndef QUORVEL_KERNEL_LIMITS_H
#define QUORVEL_KERNEL_LIMITS_H

#include <cstdint>

namespace quorvel {

// The stack, measured by tests/small_stack_test.cpp: a call of up to
// small_frame_rows elements uses at most the small budget, any other call
// at most the whole one. A thread made with a 64 KiB stack keeps its
// descriptor and thread-local storage inside it (about 4 KiB on glibc),
// so 52 KiB leaves the host some 8 KiB of frames of its own; the deepest
// chain paints 51 736 B at gcc -O3, 52 568 B at -O2 and 52 376 B with clang
// (small_stack_test prints each path's).
// Each stage asserts, where its arrays are declared, that they (and those
// of the stage frame above it) fit the budget before what they call.
constexpr std::int64_t small_call_stack_bytes = 8 * 1024;
constexpr std::int64_t call_stack_bytes = 52 * 1024;

// Dispatch. Below these counts the baseline path finishes before the CPU
// query would pay for itself: under a hypervisor its two CPUID leaves
// trap and cost about 2 us in all, while sse2 takes 2.4 us at 48 and
// 4.1 us at 64, avx2 1.2 us and 1.7 us, avx512 0.8 us and 1.2 us
// (cpu_query, *_small; AMD EPYC family 26). From 48 up avx512 is the
// faster of the two wide paths. The CPU is asked from the smaller count.
constexpr std::int64_t avx2_min_count = 64;
constexpr std::int64_t avx512_min_count = 64;
constexpr std::int64_t cpu_query_min_count =
    avx2_min_count < avx512_min_count ? avx2_min_count : avx512_min_count;

// Counts that fit the frame. Up to small_frame_rows, every row at once in
// a small frame (the small stack budget); up to frame_rows, the rows'
// sums in the frame, the rows in sorted order (kernel_frame.h). Terms
// are taken block_terms at a time on every path. frame_rows and
// block_terms: the largest that keep the frame within call_stack_bytes
// with the combine's groups (a frame of 3072 rows measured 59.7 KiB).
constexpr std::int64_t small_frame_rows = 256;
constexpr std::int64_t frame_rows = 2048;
constexpr std::int64_t block_terms = 128;

// The sorts. sort_by_merges sorts runs of merge_run_rows by insertion
// before it merges. The frame sorts up to frame_merge_rows rows by
// merges, whose cost has no fixed part, and past that by words of packed
// keys (three byte passes over the keys' top packed_sort_bytes bytes,
// packed_index_bits bits of each word the row's index; runs of tied words
// longer than packed_tie_run go to the byte sort), which beat a sort by
// bytes (avx2, random 2048: 0.489 -> 0.473 ms, distinct64 2048: 0.140 ->
// 0.117 ms; when it took 1537-2048 rows too, distinct64 2048 0.85 of the
// byte sort's time on avx2 and avx512). Its two words a row share the
// frame's storage with the row sums, the term block and the combine's
// arrays, spent after it.
constexpr std::int64_t merge_run_rows = 16;
constexpr std::int64_t frame_merge_rows = 1024;
constexpr int packed_sort_bytes = 3;
constexpr int packed_index_bits = 12;
constexpr std::int64_t packed_tie_run = 32;

// Sums below thresholds. Thresholds are sorted sorted_sums_chunk at a
// time (sums::sums_below_sorted), so that a group spans a narrow range of
// values (half the range of chunks of 4096); the bitmap words of
// words_ahead chunks of 64 elements are formed before they are walked,
// so that their compares overlap the walk before them (random 65 536:
// 619 -> 586 ms).
constexpr std::int64_t sorted_sums_chunk = 2048;
constexpr std::int64_t words_ahead = 8;

// The combine of rows in ascending order. Of a block's terms whose bounds
// fall inside one group of rows, up to laid_out_terms have their pairs'
// sums laid out for the group; past laid_out_terms + general_pair_terms
// inside one group, every term of the block takes the chosen pairs. The
// branchless searches go search_batch terms in step, so that their chains
// of loads overlap; terms are bucketed by group in bucket_lanes
// interleaved lanes, so that a run of terms in one group does not chain
// every count through one counter (random 2048: 0.604 -> 0.550 ms, 65 536:
// 733 -> 693 ms). Every path's groups hold a multiple of
// ascending_group_step rows (checked per instruction set): the tests put
// bounds at every such edge.
constexpr std::int64_t laid_out_terms = 8;
constexpr std::int64_t general_pair_terms = 16;
constexpr std::int64_t search_batch = 8;
constexpr int bucket_lanes = 4;
constexpr std::int64_t ascending_group_step = 24;

// Past the frame, positions from at most few_position_values distinct
// values: one row per value (kernel_few_positions.h), found by a hash of
// 2^few_positions_hash_bits slots, at most three eighths full (768 of
// 2048: the values, their sums and the hash in 37 KiB of stack).
constexpr std::int64_t few_position_values = 768;
constexpr int few_positions_hash_bits = 11;
constexpr std::int64_t few_positions_hash_slots = std::int64_t{1} << few_positions_hash_bits;

// Past the frame, every term's sum kept in its result entry
// (kernel_kept_sum_tiles.h). Tiles of up to ranked_tile_rows rows, at
// most ranked_max_tiles of them. The results that wait for an entry and
// find none empty: lot_slots on the stack, enough for the imbalance of
// independent positions and bounds at 262 144 (random 262 144: 15.4 ->
// 12.8 s when 1024 came in; at 512 that layout falls to the tiles that
// form their own sums and takes 2.2 times as long). The tile rows are
// what the frame has left beside the lot: 864, whole groups of every
// path's combine, keep it within call_stack_bytes (50.3 KiB painted;
// 960 with 1024 slots measured 52.8 KiB). Random 65 536 took 607 ->
// 571 ms when tiles of 1152 rows came in (room for the bin of about 1024
// rows that uniform positions give there); at 864 the 65 536 layouts
// stand at 0.91-1.07 of 960's (noise), random 262 144 at 0.45 of
// 960 rows with 512 slots. The terms' sums are formed
// kept_term_chunk bounds at a time, four times the usual chunk, as
// nothing else is on the stack yet (random 65 536: 817 -> 760 ms). The
// result moves keep the states of chunk_state_slots chunks of 64
// elements, direct-mapped.
constexpr std::int64_t ranked_tile_rows = 864;
constexpr std::int64_t ranked_max_tiles = 512;
constexpr std::int64_t lot_slots = 1024;
constexpr std::int64_t kept_term_chunk = 8192;
constexpr std::int64_t chunk_state_slots = 64;

// Past the frame where the kept sums leave too little room: tiles by
// descending position that form their own sums (kernel_own_sum_tiles.h).
// The first descending_keep_rows sums of a tile stay in the frame; its
// rows' sums are formed descending_row_chunk at a time; its combine goes
// by sub-tiles of descending_sub_rows rows, whole groups of the combine
// on every path; the terms go in rounds of descending_round_terms (half
// of sorted_sums_chunk, for the stack budget).
constexpr std::int64_t descending_keep_rows = 256;
constexpr std::int64_t descending_row_chunk = 1024;
constexpr std::int64_t descending_sub_rows = 480;
constexpr std::int64_t descending_round_terms = 1024;

// Facts the code relies on.
static_assert(small_frame_rows < frame_rows, "the small frame is the smaller");
static_assert(frame_rows < (std::int64_t{1} << packed_index_bits),
              "a packed word holds the index of every row of the frame");
static_assert(frame_merge_rows < frame_rows, "the frame's sorts, in order of size");
static_assert(frame_rows < 65536, "the packed sort counts in 16 bits");
static_assert(64 - 8 * packed_sort_bytes >= packed_index_bits,
              "the bytes sorted on lie above the index");
static_assert(frame_rows <= 65536 && sorted_sums_chunk <= 65536 && kept_term_chunk <= 65536 &&
                  ranked_tile_rows <= 65536 && few_position_values <= 65536 &&
                  descending_sub_rows <= 65536,
              "16-bit indices");
static_assert(block_terms < 256, "8-bit term indices in the combine");
static_assert(2 * few_position_values <= few_positions_hash_slots, "a sparse hash");
static_assert(descending_keep_rows <= descending_sub_rows && descending_sub_rows <= 65536,
              "a sub-tile indexes its rows in 16 bits");
static_assert(chunk_state_slots > 0 && (chunk_state_slots & (chunk_state_slots - 1)) == 0,
              "direct-mapped by a power of two");

// What the widths of one instruction set's operations must satisfy:
// tiles and sub-tiles of whole groups of the combine, and groups whose
// edges fall on multiples of ascending_group_step.
template <class V>
struct widths_fit_limits {
  static constexpr std::int64_t ascending_width = V::ascending_vectors * V::lanes;
  static_assert(ascending_width % ascending_group_step == 0,
                "the combine's groups hold a multiple of ascending_group_step rows");
  static_assert(ranked_tile_rows % ascending_width == 0,
                "a ranked tile is whole groups of the combine");
  static_assert(descending_sub_rows % ascending_width == 0,
                "a sub-tile is whole groups of the combine");
  static_assert((frame_rows + ascending_width - 1) / ascending_width < 256,
                "8-bit group indices in the combine");
  static constexpr bool value = true;
};

}  // namespace quorvel

#endif
