// The built library as a host sees it: loaded by file name at run time,
// `integral` resolved by name, and called on the hand-worked cases, on
// random blocks and on overlapping arrays.
#include <gtest/gtest.h>

#include <random>

#include "edge_cases.h"
#include "inputs.h"
#include "loaded_library.h"
#include "reference.h"

namespace {

class loaded_library : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { integral = built_library().integral(); }
  static integral_fn integral;
};
integral_fn loaded_library::integral = nullptr;

TEST_F(loaded_library, hand_worked_cases) {
  for (const edge_case &c : edge_cases()) {
    inputs got = c.given;
    call(integral, got);
    EXPECT_EQ(compare_outputs(c.expected, got), "") << c.name;
  }
}

TEST_F(loaded_library, exports_nothing_else) {
  // Internal names stay hidden, C++ and C alike.
  EXPECT_EQ(built_library().symbol("_ZN7quorvel17integral_dispatchElRKNS_6arraysE"), nullptr);
  EXPECT_EQ(built_library().symbol("integral_literal"), nullptr);
}

TEST_F(loaded_library, random_blocks) {
  std::mt19937_64 rng(4242);
  for (std::int32_t n : {1, 2, 3, 5, 17, 63, 64, 65, 130, 257, 700}) {
    for (int round = 0; round < 4; ++round) {
      const inputs given = random_inputs(rng, n, random_shape(rng));
      inputs want = given;
      call(reference_integral, want);
      inputs got = given;
      call(integral, got);
      ASSERT_EQ(compare_outputs(want, got), "") << "n=" << n;
    }
  }
}

// The count is read once on entry and not again.
TEST_F(loaded_library, count_read_once) {
  const edge_case worked = edge_cases().front();
  inputs got = worked.given;
  // result overlaps the count: writing result[0] would change it.
  std::vector<double> storage(4);
  auto *count = reinterpret_cast<std::int32_t *>(storage.data());
  *count = 3;
  double *result = storage.data();
  integral(count, got.position.data(), got.bound.data(), got.weight.data(), got.scale_a.data(),
           got.fraction.data(), got.scale_b.data(), got.coefficient.data(), result);
  got.result.assign(storage.begin(), storage.begin() + 3);
  EXPECT_EQ(compare_outputs(worked.expected, got), "");
}

// Overlapping arrays: the outcome is the steps carried out in order, each
// seeing what the ones before it wrote. Every offset of each written array
// against every other argument, on one shared buffer.
TEST_F(loaded_library, overlapping_arrays) {
  std::mt19937_64 rng(1234);
  const std::int32_t n = 40;
  const int arrays = 8;
  const int written[] = {2, 6, 7};
  int compared = 0;
  for (const int w : written) {
    for (int other = 0; other < arrays; ++other) {
      if (other == w) continue;
      for (const int shift : {-3, 0, 1, 39}) {
        // Eight arrays at distinct places, then array w moved onto `other`.
        const inputs fill = random_inputs(rng, 10 * n, random_shape(rng));
        std::vector<double> buffer = fill.weight;
        for (std::size_t i = 0; i < buffer.size(); i += 3) buffer[i] = fill.position[i];
        std::ptrdiff_t offset[arrays];
        for (int a = 0; a < arrays; ++a) offset[a] = static_cast<std::ptrdiff_t>(a) * n + n / 2;
        offset[w] = offset[other] + shift;
        auto run = [&](integral_fn f, std::vector<double> b) {
          double *p[arrays];
          for (int a = 0; a < arrays; ++a) p[a] = b.data() + offset[a];
          f(&n, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
          return b;
        };
        const std::vector<double> want = run(reference_integral, buffer);
        const std::vector<double> got = run(integral, buffer);
        inputs a, b;
        a.weight = want;
        b.weight = got;
        ASSERT_EQ(compare_outputs(a, b), "") << "array " << w << " on " << other << " shift " << shift;
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 3 * 7 * 4);
}

}  // namespace
