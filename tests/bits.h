// Bit-for-bit comparison of doubles: the same 64 bits, the sign of zero
// included, except that any NaN matches any NaN.
#ifndef QUORVEL_TESTS_BITS_H
#define QUORVEL_TESTS_BITS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

inline std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline bool same_bits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return bits_of(a) == bits_of(b);
}

inline std::string hex(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", x);
  return buf;
}

// Empty when the arrays match; otherwise names the first few entries that
// differ, as hexfloats.
inline std::string bit_mismatches(const char *name, const std::vector<double> &want,
                                  const std::vector<double> &got) {
  std::string out;
  if (want.size() != got.size()) return std::string(name) + ": sizes differ\n";
  int shown = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (same_bits(want[i], got[i])) continue;
    if (shown++ < 5) {
      out += std::string(name) + "[" + std::to_string(i) + "]: want " + hex(want[i]) +
             " got " + hex(got[i]) + "\n";
    }
  }
  if (shown > 5) out += std::string(name) + ": " + std::to_string(shown) + " entries differ\n";
  return out;
}

#endif
