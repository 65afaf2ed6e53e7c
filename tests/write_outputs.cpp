// Writes the outputs of one seeded set of argument blocks, through every
// path of the kernel, the loaded library and the plain reference, one line
// per element with the bit patterns of weight, coefficient and result in
// hexadecimal (any NaN written as "nan", since only NaN-ness is fixed). The
// files of builds by different compilers and at different optimisation
// levels must be byte-identical: tests/same_bits_across_builds.sh compares
// them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "inputs.h"
#include "loaded_library.h"
#include "paths.h"
#include "reference.h"

namespace {

void put(std::FILE *out, double x) {
  if (std::isnan(x)) {
    std::fputs(" nan", out);
    return;
  }
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  std::fprintf(out, " %016llx", static_cast<unsigned long long>(b));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output-file\n", argv[0]);
    return 2;
  }
  std::FILE *out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<named_path> paths;
  for (const named_path &p : all_paths()) {
    if (p.runs_here) paths.push_back(p);
  }
  paths.push_back({"library", loaded_integral()});
  paths.push_back({"reference", reference_integral});

  std::mt19937_64 rng(20251222);
  struct block_size {
    std::int32_t n;
    double active;  // share of active terms; the reference costs n^2 per term
  };
  const block_size sizes[] = {{1, 1.0}, {5, 1.0}, {33, 1.0}, {130, 1.0}, {300, 0.9},
                              {3100, 0.01}, {3100, 0.01}};
  for (std::size_t b = 0; b < sizeof sizes / sizeof sizes[0]; ++b) {
    shape s = random_shape(rng);
    s.active_terms = sizes[b].active;
    s.nonnegative = b % 2 == 1;
    const inputs given = random_inputs(rng, sizes[b].n, s);
    for (const named_path &p : paths) {
      inputs got = given;
      call(p.fn, got);
      std::fprintf(out, "block %zu n=%d %s\n", b, got.n, p.name.c_str());
      for (std::int32_t i = 0; i < got.n; ++i) {
        put(out, got.weight[i]);
        put(out, got.coefficient[i]);
        put(out, got.result[i]);
        std::fputc('\n', out);
      }
    }
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
