// Every evaluation path of the kernel behind the signature of integral(),
// so that one test can run them all.
#ifndef QUORVEL_TESTS_PATHS_H
#define QUORVEL_TESTS_PATHS_H

#include <ostream>
#include <string>
#include <vector>

#include "inputs.h"
#include "kernel.h"

template <void (*path)(std::int64_t, const quorvel::arrays &)>
void through(const std::int32_t *n, const double *position, const double *bound, double *weight,
             const double *scale_a, const double *fraction, const double *scale_b,
             double *coefficient, double *result) {
  const std::int64_t count = *n;
  if (count <= 0) return;
  path(count, quorvel::arrays{position, bound, weight, scale_a, fraction, scale_b,
                              coefficient, result});
}

struct named_path {
  std::string name;
  integral_fn fn;
};

inline void PrintTo(const named_path &p, std::ostream *os) { *os << p.name; }

// The paths this machine can run; the dispatching entry last.
inline std::vector<named_path> runnable_paths() {
  std::vector<named_path> paths{{"literal", through<quorvel::integral_literal>},
                                {"portable", through<quorvel::integral_portable>}};
#if defined(QUORVEL_HAVE_X86_PATHS)
  paths.push_back({"sse2", through<quorvel::integral_sse2>});
  if (quorvel::cpu_has_avx2()) paths.push_back({"avx2", through<quorvel::integral_avx2>});
#endif
  paths.push_back({"dispatch", through<quorvel::integral_dispatch>});
  return paths;
}

#endif
