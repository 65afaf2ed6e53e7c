#include "numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quorvel_run {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool equals_lowercase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

parsed_number parse_number(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);

  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }

  double magnitude;
  if (equals_lowercase(text, "nan")) {
    magnitude = std::numeric_limits<double>::quiet_NaN();
  } else if (equals_lowercase(text, "inf") || equals_lowercase(text, "infinity")) {
    magnitude = std::numeric_limits<double>::infinity();
  } else {
    // from_chars takes no sign here (it is handled above, so "+-1" fails),
    // and the first character must start a decimal number, so that none of
    // its other spellings (hex digits after "0x", "nan(...)") get through.
    if (text.empty() || !(is_digit(text.front()) || text.front() == '.')) return {};
    const char *first = text.data();
    const char *last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, magnitude, std::chars_format::general);
    if (end != last) return {};
    if (ec == std::errc::result_out_of_range) return {parse_status::out_of_range, 0.0};
    if (ec != std::errc()) return {};
  }
  // Rounding to nearest is symmetric in sign, so negating the rounded
  // magnitude gives the rounding of the negative value; "-0" gives -0.0.
  return {parse_status::ok, negative ? -magnitude : magnitude};
}

void append_number(std::string &out, double x) {
  if (std::isnan(x)) {
    out += "nan";
    return;
  }
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
  (void)ec;  // 32 characters hold the longest shortest form (24).
  out.append(buffer, end);
}

}  // namespace quorvel_run
