// Exact conversion between decimal text and binary64 values.
//
// Parsing rounds the decimal value once, to nearest, as std::from_chars
// does; formatting writes the shortest text that parses back to the same
// 64 bits. Together they make text written here read back bit for bit
// (every NaN is written as "nan", so a NaN's sign and payload are not kept).
#ifndef QUORVEL_RUN_NUMBERS_H
#define QUORVEL_RUN_NUMBERS_H

#include <string>
#include <string_view>

namespace quorvel_run {

enum class parse_status { ok, not_a_number, out_of_range };

struct parsed_number {
  parse_status status = parse_status::not_a_number;
  double value = 0.0;
};

// Reads the whole of `text` as one number. Accepted: an optional sign ('+'
// or '-') followed by a decimal number in fixed or exponent form, or by
// "nan", "inf" or "infinity" in any case; spaces and tabs around it are
// ignored. A finite value whose magnitude rounds past the largest double, or
// to zero from a nonzero decimal, is out of range.
parsed_number parse_number(std::string_view text);

// Appends the shortest text that reads back to the same 64 bits: "-0" for
// negative zero, "inf" and "-inf", "nan" for every NaN.
void append_number(std::string &out, double x);

inline std::string format_number(double x) {
  std::string s;
  append_number(s, x);
  return s;
}

}  // namespace quorvel_run

#endif
