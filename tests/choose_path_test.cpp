// The choice of evaluation path, a pure function of the count, the overlap
// of result with the accumulation's inputs and the CPU's AVX2; the AVX2
// decision from the CPUID and XGETBV words; and the overlap test itself.
#include <gtest/gtest.h>

#include <vector>

#include "kernel.h"

namespace {

using quorvel::path_id;

TEST(choose_path, overlap_takes_the_literal_path) {
  for (const std::int64_t count : {1, 127, 128, 100000}) {
    for (const bool avx2 : {false, true}) {
      EXPECT_EQ(quorvel::choose_path(count, true, avx2), path_id::literal) << count;
    }
  }
}

TEST(choose_path, size_threshold_and_cpu) {
  struct choice {
    std::int64_t count;
    bool has_avx2;
    path_id expected;
  };
#if defined(QUORVEL_HAVE_X86_PATHS)
  const std::int64_t t = quorvel::avx2_min_count;
  const choice cases[] = {{1, true, path_id::sse2},      {t - 1, true, path_id::sse2},
                          {t, true, path_id::avx2},      {t + 1, true, path_id::avx2},
                          {1000000, true, path_id::avx2}, {t, false, path_id::sse2},
                          {1000000, false, path_id::sse2}};
#else
  const choice cases[] = {{1, false, path_id::portable}, {1000000, false, path_id::portable},
                          {1000000, true, path_id::portable}};
#endif
  for (const choice &c : cases) {
    EXPECT_EQ(quorvel::choose_path(c.count, false, c.has_avx2), c.expected)
        << "count " << c.count << (c.has_avx2 ? " with" : " without") << " AVX2";
  }
}

#if defined(QUORVEL_HAVE_X86_PATHS)
TEST(avx2_usable, cpuid_and_xcr0) {
  const unsigned osxsave = 1u << 27, avx = 1u << 28, avx2 = 1u << 5;
  struct words {
    const char *what;
    unsigned leaf1_ecx, leaf7_ebx;
    std::uint64_t xcr0;
    bool usable;
  };
  const words cases[] = {
      {"everything", osxsave | avx, avx2, 0x7, true},
      {"AVX2 but the OS saves no YMM state", osxsave | avx, avx2, 0x3, false},
      {"AVX2 but the OS saves no SSE state", osxsave | avx, avx2, 0x5, false},
      {"AVX2 but no OSXSAVE", avx, avx2, 0x7, false},
      {"AVX2 without AVX", osxsave, avx2, 0x7, false},
      {"AVX without AVX2", osxsave | avx, 0, 0x7, false},
      {"AVX-512 state as well", osxsave | avx, avx2, 0xe7, true},
  };
  for (const words &w : cases) {
    EXPECT_EQ(quorvel::avx2_usable(w.leaf1_ecx, w.leaf7_ebx, w.xcr0), w.usable) << w.what;
  }
}
#endif

// Eight arrays in one buffer, apart, then one moved onto another.
TEST(result_overlaps_inputs, every_layout) {
  const std::int64_t n = 10;
  std::vector<double> buffer(16 * n);
  enum { POSITION, BOUND, WEIGHT, SCALE_A, FRACTION, SCALE_B, COEFFICIENT, RESULT };
  auto layout = [&](int moved, int onto, std::int64_t shift) {
    double *p[8];
    for (int a = 0; a < 8; ++a) p[a] = buffer.data() + 2 * n * a;
    if (moved >= 0) p[moved] = p[onto] + shift;
    return quorvel::arrays{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
  };
  EXPECT_FALSE(quorvel::result_overlaps_inputs(n, layout(-1, 0, 0)));
  for (const std::int64_t shift : {-(n - 1), std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, n - 1}) {
    for (const int read : {POSITION, BOUND, WEIGHT, COEFFICIENT}) {
      EXPECT_TRUE(quorvel::result_overlaps_inputs(n, layout(RESULT, read, shift))) << read;
      EXPECT_TRUE(quorvel::result_overlaps_inputs(n, layout(read, RESULT, shift))) << read;
    }
    for (const int other : {SCALE_A, FRACTION, SCALE_B}) {
      EXPECT_FALSE(quorvel::result_overlaps_inputs(n, layout(RESULT, other, shift))) << other;
    }
    EXPECT_FALSE(quorvel::result_overlaps_inputs(n, layout(WEIGHT, COEFFICIENT, shift)));
    EXPECT_FALSE(quorvel::result_overlaps_inputs(n, layout(WEIGHT, SCALE_A, shift)));
  }
  // Adjacent, not overlapping.
  for (const int read : {POSITION, BOUND, WEIGHT, COEFFICIENT}) {
    EXPECT_FALSE(quorvel::result_overlaps_inputs(n, layout(RESULT, read, n)));
    EXPECT_FALSE(quorvel::result_overlaps_inputs(n, layout(RESULT, read, -n)));
  }
}

}  // namespace
