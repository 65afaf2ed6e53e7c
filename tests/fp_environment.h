// The floating-point environments a host may call the library in: every
// rounding mode, combined with flushing of tiny results (FTZ) and reading of
// denormal operands as zero (DAZ) where the test can set them, and the
// traps a host may enable. Tests set a mode around both the reference and
// the library, so that each is evaluated under the same one.
#ifndef QUORVEL_TESTS_FP_ENVIRONMENT_H
#define QUORVEL_TESTS_FP_ENVIRONMENT_H

#include <cfenv>
#include <cstdint>
#include <string>
#include <vector>

#include "inputs.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define QUORVEL_TEST_MXCSR 1
#elif defined(__aarch64__)
#define QUORVEL_TEST_FPCR 1
#endif

struct fp_mode {
  int rounding;      // FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO
  bool flush_tiny;   // FTZ (x86-64), FZ (arm64, which also reads denormals as zero)
  bool denormals_are_zero;  // DAZ (x86-64 only)
};

inline std::string mode_name(const fp_mode &m) {
  std::string s;
  switch (m.rounding) {
    case FE_TONEAREST: s = "nearest"; break;
    case FE_UPWARD: s = "upward"; break;
    case FE_DOWNWARD: s = "downward"; break;
    default: s = "toward_zero"; break;
  }
  if (m.flush_tiny) s += "+ftz";
  if (m.denormals_are_zero) s += "+daz";
  return s;
}

// Every mode this target can set: 16 on x86-64, 8 on arm64, 4 elsewhere.
inline std::vector<fp_mode> every_fp_mode() {
  std::vector<fp_mode> modes;
  for (const int r : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    modes.push_back({r, false, false});
#if defined(QUORVEL_TEST_MXCSR)
    modes.push_back({r, true, false});
    modes.push_back({r, false, true});
    modes.push_back({r, true, true});
#elif defined(QUORVEL_TEST_FPCR)
    modes.push_back({r, true, false});
#endif
  }
  return modes;
}

#if defined(QUORVEL_TEST_FPCR)
inline std::uint64_t read_fpcr() {
  std::uint64_t v;
  __asm__ volatile("mrs %0, fpcr" : "=r"(v));
  return v;
}
inline void write_fpcr(std::uint64_t v) { __asm__ volatile("msr fpcr, %0" : : "r"(v)); }
#endif

// The control modes (rounding, flushing, trap masks), without the flags.
inline std::uint64_t control_modes() {
#if defined(QUORVEL_TEST_MXCSR)
  return (_mm_getcsr() & ~0x3fu) | (static_cast<std::uint64_t>(std::fegetround()) << 32);
#elif defined(QUORVEL_TEST_FPCR)
  return read_fpcr();
#else
  return static_cast<std::uint64_t>(std::fegetround());
#endif
}

inline void set_flushing(bool flush_tiny, bool denormals_are_zero) {
#if defined(QUORVEL_TEST_MXCSR)
  unsigned csr = _mm_getcsr() & ~(0x8000u | 0x0040u);
  if (flush_tiny) csr |= 0x8000u;
  if (denormals_are_zero) csr |= 0x0040u;
  _mm_setcsr(csr);
#elif defined(QUORVEL_TEST_FPCR)
  const std::uint64_t fz = std::uint64_t{1} << 24;
  write_fpcr(flush_tiny ? (read_fpcr() | fz) : (read_fpcr() & ~fz));
#else
  (void)flush_tiny;
  (void)denormals_are_zero;
#endif
}

// Sets a mode for its lifetime and restores the default one after.
class scoped_fp_mode {
 public:
  explicit scoped_fp_mode(const fp_mode &m) {
    std::fesetround(m.rounding);
    set_flushing(m.flush_tiny, m.denormals_are_zero);
  }
  ~scoped_fp_mode() {
    set_flushing(false, false);
    std::fesetround(FE_TONEAREST);
  }
  scoped_fp_mode(const scoped_fp_mode &) = delete;
  scoped_fp_mode &operator=(const scoped_fp_mode &) = delete;
};

// `given` evaluated by `reference` and by `fn` under `mode`, each on a copy
// of its own: what differs between the two, empty when they agree bit for
// bit.
inline std::string compare_in_mode(const fp_mode &mode, integral_fn reference, integral_fn fn,
                                   const inputs &given) {
  const scoped_fp_mode scope(mode);
  inputs want = given;
  call(reference, want);
  inputs got = given;
  call(fn, got);
  return compare_outputs(want, got);
}

// The five flags of IEEE 754, compared between the library and the
// step-by-step evaluation. MinGW's FE_ALL_EXCEPT also holds x86's
// denormal-operand flag, which is no IEEE flag (glibc's leaves it out).
constexpr int ieee_flags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;

// The flags a host may trap on; the library must raise none of them where
// the step-by-step evaluation raises none.
constexpr int trapped_flags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Turns traps for trapped_flags on for its lifetime, where the target can:
// an operation that raises one of them then stops the program with SIGFPE
// (a structured exception on Windows). `active()` is false where traps are
// not available (most arm64 CPUs and emulators have none); the flags are
// checked with fetestexcept there all the same.
class scoped_traps {
 public:
  scoped_traps() {
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(QUORVEL_TEST_MXCSR)
    // Invalid (bit 7), divide-by-zero (bit 9) and overflow (bit 10) unmasked.
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ & ~(0x0080u | 0x0200u | 0x0400u));
    active_ = true;
#elif defined(QUORVEL_TEST_FPCR)
    saved_ = read_fpcr();
    // IOE (bit 8), DZE (bit 9), OFE (bit 10); they read back as zero where
    // the CPU cannot trap.
    const std::uint64_t enable = (1u << 8) | (1u << 9) | (1u << 10);
    write_fpcr(saved_ | enable);
    active_ = (read_fpcr() & enable) == enable;
#endif
  }
  ~scoped_traps() {
#if defined(QUORVEL_TEST_MXCSR)
    _mm_setcsr((saved_ & ~0x3fu) | (_mm_getcsr() & 0x3fu));
#elif defined(QUORVEL_TEST_FPCR)
    write_fpcr(saved_);
#endif
  }
  bool active() const { return active_; }
  scoped_traps(const scoped_traps &) = delete;
  scoped_traps &operator=(const scoped_traps &) = delete;

 private:
#if defined(QUORVEL_TEST_MXCSR)
  unsigned saved_ = 0;
#elif defined(QUORVEL_TEST_FPCR)
  std::uint64_t saved_ = 0;
#endif
  bool active_ = false;
};

#endif
