// CPU feature detection, asked afresh on every call that wants it: the
// library keeps no cached answer and runs nothing at load time.
#include "kernel.h"

#if defined(QUORVEL_HAVE_X86_PATHS)
#include <cpuid.h>

namespace quorvel {

bool avx2_usable(unsigned leaf1_ecx, unsigned leaf7_ebx, std::uint64_t xcr0) {
  const unsigned osxsave = 1u << 27;
  const unsigned avx = 1u << 28;
  if ((leaf1_ecx & osxsave) == 0 || (leaf1_ecx & avx) == 0) return false;
  // A CPU may have AVX2 under an operating system that does not save the
  // YMM registers on a context switch: XCR0 must show both the SSE (bit 1)
  // and the AVX (bit 2) state enabled.
  if ((xcr0 & 0x6u) != 0x6u) return false;
  const unsigned avx2 = 1u << 5;
  return (leaf7_ebx & avx2) != 0;
}

bool cpu_has_avx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Some emulators and hypervisors report a highest leaf of 0; leaf 7 must
  // exist before it is asked.
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, eax, ebx, ecx, edx);
  const unsigned leaf1_ecx = ecx;
  // XGETBV exists only when the operating system has set OSXSAVE.
  std::uint64_t xcr0 = 0;
  if ((leaf1_ecx & (1u << 27)) != 0) {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    xcr0 = (static_cast<std::uint64_t>(hi) << 32) | lo;
  }
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return avx2_usable(leaf1_ecx, ebx, xcr0);
}

}  // namespace quorvel
#endif
