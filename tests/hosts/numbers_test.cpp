// Exact reading and shortest writing of binary64 values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "bits.h"
#include "numbers.h"

namespace {

using quorvel_run::format_number;
using quorvel_run::parse_number;
using quorvel_run::parse_status;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(parse_number, reads_exactly) {
  const struct {
    const char *text;
    double want;
  } cases[] = {
      {"0", 0.0}, {"-0", -0.0}, {"+0", 0.0}, {"-0.0e5", -0.0},
      {"1", 1.0}, {"+2.5", 2.5}, {"-.5", -0.5}, {"3.", 3.0}, {"1e3", 1000.0}, {"1E-3", 0.001},
      {"0.1", 0.1}, {"0.30000000000000004", 0.30000000000000004},
      {"  7 ", 7.0}, {"\t7", 7.0},
      {"inf", inf}, {"-inf", -inf}, {"+inf", inf}, {"Infinity", inf}, {"-INFINITY", -inf},
      {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},  // the slow-path classic
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      // Halfway between 1 and the next double: ties to even.
      {"1.00000000000000011102230246251565404236316680908203125", 1.0},
      {"1.00000000000000011102230246251565404236316680908203126", 1.0000000000000002},
  };
  for (const auto &c : cases) {
    const auto p = parse_number(c.text);
    ASSERT_EQ(p.status, parse_status::ok) << c.text;
    EXPECT_TRUE(same_bits(p.value, c.want)) << c.text << " gave " << hex(p.value);
  }
  for (const char *text : {"nan", "NaN", "-nan", "+NAN"}) {
    const auto p = parse_number(text);
    EXPECT_EQ(p.status, parse_status::ok) << text;
    EXPECT_TRUE(std::isnan(p.value)) << text;
  }
}

TEST(parse_number, rejects_what_is_not_one_number) {
  for (const char *text : {"", " ", "abc", "1,5", "1 2", "+-1", "--1", "-", "+", ".", "e5", "1e",
                           "0x10", "1.5x", "nan(1)", "infinit", "inf inity", "1_000", "١"}) {
    EXPECT_EQ(parse_number(text).status, parse_status::not_a_number) << text;
  }
  for (const char *text : {"1e400", "-1e400", "1e-400"}) {
    EXPECT_EQ(parse_number(text).status, parse_status::out_of_range) << text;
  }
}

TEST(format_number, writes_special_values_in_lowercase) {
  EXPECT_EQ(format_number(0.0), "0");
  EXPECT_EQ(format_number(-0.0), "-0");
  EXPECT_EQ(format_number(inf), "inf");
  EXPECT_EQ(format_number(-inf), "-inf");
  EXPECT_EQ(format_number(nan_value), "nan");
  EXPECT_EQ(format_number(-nan_value), "nan");
  EXPECT_EQ(format_number(0.1), "0.1");
  EXPECT_EQ(format_number(7.0), "7");
}

// Random bit patterns, every exponent alike: the text reads back to the
// same bits, through this parser and through strtod, and no rounding of it
// to fewer digits does.
TEST(format_number, shortest_text_reads_back_to_the_same_bits) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 200000; ++round) {
    const std::uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isnan(x)) continue;
    const std::string text = format_number(x);
    const auto p = parse_number(text);
    ASSERT_EQ(p.status, parse_status::ok) << text;
    ASSERT_TRUE(same_bits(p.value, x)) << text << " for " << hex(x);
    ASSERT_TRUE(same_bits(std::strtod(text.c_str(), nullptr), x)) << text;
    // One significant digit fewer no longer identifies x. (A whole number
    // written without an exponent keeps all its digits: that text is
    // shorter than the exponent form.)
    const bool whole = text.find_first_of(".e") == std::string::npos;
    if (round % 100 == 0 && std::isfinite(x) && !whole) {
      char shorter[64];
      std::string significand;
      for (const char c : text.substr(0, text.find('e'))) {
        if (c >= '0' && c <= '9') significand += c;
      }
      significand.erase(0, significand.find_first_not_of('0'));
      significand.erase(significand.find_last_not_of('0') + 1);
      const std::size_t digits = significand.size();
      if (digits > 1) {
        std::snprintf(shorter, sizeof shorter, "%.*e", static_cast<int>(digits) - 2, x);
        ASSERT_FALSE(same_bits(std::strtod(shorter, nullptr), x)) << text << " vs " << shorter;
      }
    }
  }
}

}  // namespace
