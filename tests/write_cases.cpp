// Records a seeded random set of calls, with the outputs of the plain
// reference, for the builds on other platforms to replay bit for bit.
//
//   write_cases FILE
#include <algorithm>
#include <cstdio>
#include <random>

#include "case_file.h"
#include "kernel.h"
#include "reference.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_cases FILE\n");
    return 2;
  }
  // Every small size, the edges of vector groups and of term blocks, and
  // the row tile of the frame with rows spilling past it.
  constexpr auto block = static_cast<std::int32_t>(quorvel::block_terms);
  constexpr auto rows = static_cast<std::int32_t>(quorvel::frame_rows);
  const std::int32_t sizes[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   15,  16,  17,  31,
                                32,  33,  63,  64,  65,  100, block - 1, block, block + 1,
                                255, 256, 257, 3 * block + 1, 511, 512, 513, 1000,
                                rows - 1, rows, rows + 1, 2 * rows + 5};
  std::mt19937_64 rng(20240601);
  std::vector<recorded_case> cases;
  for (const std::int32_t n : sizes) {
    for (int round = 0; round < (n <= 257 ? 4 : 2); ++round) {
      shape s = random_shape(rng);
      // The reference costs n * n per active term: a few dozen active terms
      // keep the large sizes affordable.
      if (n > 257) s.active_terms = std::min(s.active_terms, (n > 2000 ? 16.0 : 40.0) / n);
      recorded_case c;
      c.given = random_inputs(rng, n, s);
      c.expected = c.given;
      call(reference_integral, c.expected);
      cases.push_back(std::move(c));
    }
  }
  if (!write_case_file(argv[1], cases)) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("wrote %zu cases to %s\n", cases.size(), argv[1]);
  return 0;
}
