// Choice of evaluation path for one call.
#include <cstdint>

#include "kernel.h"

namespace quorvel {

namespace {

bool ranges_overlap(const void *a, const void *b, std::uintptr_t bytes) {
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  return x < y + bytes && y < x + bytes;
}

// Below this count the baseline path finishes before the CPU query would:
// under a hypervisor the three CPUID leaves trap and cost about 3 us, as
// much as a whole call at n = 64 (bench_integral: cpu_query, *_small).
constexpr std::int64_t avx2_min_count = 128;

}  // namespace

bool arrays_overlap(std::int64_t n, const arrays &a) {
  const std::uintptr_t bytes = static_cast<std::uintptr_t>(n) * sizeof(double);
  const void *all[8] = {a.position, a.bound,    a.weight,      a.scale_a,
                        a.fraction, a.scale_b, a.coefficient, a.result};
  const int written[3] = {2, 6, 7};  // weight, coefficient, result
  for (const int w : written) {
    for (int x = 0; x < 8; ++x) {
      if (x != w && ranges_overlap(all[w], all[x], bytes)) return true;
    }
  }
  return false;
}

void integral_dispatch(std::int64_t n, const arrays &a) {
  if (arrays_overlap(n, a)) {
    integral_literal(n, a);
    return;
  }
#if defined(QUORVEL_HAVE_X86_PATHS)
  if (n >= avx2_min_count && cpu_has_avx2()) {
    integral_avx2(n, a);
  } else {
    integral_sse2(n, a);
  }
#else
  integral_portable(n, a);
#endif
}

}  // namespace quorvel
