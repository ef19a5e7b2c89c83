// The fast record scan against the C library's scan, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "app/number_scan.h"
#include "tests/double_bits.h"

namespace quorv::detail {
namespace {

// Checks that scan_record gives the same doubles as scan_record_plain for one line of text. The
// tests first push hand-picked and generated lines through a shared helper, which scans each line
// both ways and compares the bits, so a NaN can match a NaN and -0 differs from 0. The last two
// tests call scan_record directly and state the expected values themselves. One of them passes
// views with a NUL inside, which the helper's c_str() call cannot express.
void expect_same_as_scan(const scan_format& format, const std::string& line) {
  double fast1 = 0, fast2 = 0, plain1 = 0, plain2 = 0;
  scan_record(format, line.c_str(), fast1, fast2);
  scan_record_plain(format, line.c_str(), plain1, plain2);
  EXPECT_EQ(bits(fast1), bits(plain1)) << format.text << " on [" << line << "]";
  if (format.columns == 2) {
    EXPECT_EQ(bits(fast2), bits(plain2)) << format.text << " on [" << line << "]";
  }
}

// Some entries sit on rounding edges: 9007199254740993 is 2^53 + 1, a tie between two doubles, and
// 2.4703282292062327e-324 lies just under half the smallest subnormal.
const char* const awkward_forms[] = {
    "1e", "1e+ 3", "0x1p3", "0x", "nan(12 3", "infinit 4", "+.5", "1.5-2", "1,2",
    "\t7", "1.5\r", "1.5.3", "-.e5", "1e5x", ".5", "5.", "-0", "-", "", "   ",
    "1 2 3", "1\t\t2", "1e400", "-1e400", "1e-400", "4.9e-324", "2.4703282292062327e-324",
    "1.7976931348623157e308", "1.7976931348623159e308", "007", "1E+05 -2E-05",
    "nan", "-nan", "inf", "-INFINITY", "infinity 2", "3 nan", "3 inf", "3 x", "3 -",
    "3 1e", "0.1 0.2", "9007199254740993", "1\v2", "1\f2", "+1 +2", "1 +2", "1e+5", "1e-5",
};

TEST(number_scan, awkward_forms_match_the_c_library) {
  for (const char* line : awkward_forms) {
    expect_same_as_scan(one_number, line);
    expect_same_as_scan(two_numbers, line);
  }
}

TEST(number_scan, three_hundred_digits_match) {
  const std::string digits(300, '7');
  // The 300 sevens alone are about 7.8e299, still finite; with e-300 the same digits come to about
  // 0.78.
  for (const std::string& line : {digits, "0." + digits, digits + "e-300", "1." + digits + " 2"}) {
    expect_same_as_scan(one_number, line);
    expect_same_as_scan(two_numbers, line);
  }
}

TEST(number_scan, random_decimals_match) {
  std::mt19937_64 rng(20261220);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> exponent(-320, 310), precision(1, 25);
  char text[128];
  for (int i = 0; i < 200000; ++i) {
    // The remainder keeps its sign, so the power stays within -39 to 39 (-319 gives -39, 310 gives
    // 30), and the longest %f text fits the buffer.
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng) % 40);
    const char* form = (i % 3 == 0) ? "%.*e %.*g" : (i % 3 == 1) ? "%.*f  %.*e" : "%.*g\t%.*f";
    std::snprintf(text, sizeof text, form, precision(rng), v, precision(rng) % 18, -v);
    expect_same_as_scan(two_numbers, text);
    expect_same_as_scan(one_number, text);
    // One mismatch ends the test, so a systematic error does not print thousands of failures.
    if (HasFailure()) return;
  }
}

// Long mantissas, beyond the 2^53 that a double holds exactly: 16 to 20
// significant digits with the point anywhere and exponents either way, and
// decimals next to the midpoint between two neighbouring doubles, where a
// conversion that rounds twice goes wrong.
TEST(number_scan, long_mantissas_and_near_midpoints_match) {
  std::mt19937_64 rng(19);
  std::uniform_int_distribution<int> length(16, 20), point(0, 20), exponent(-26, 26);
  std::uniform_real_distribution<double> unit(1, 2);
  std::uniform_int_distribution<int> binary(-80, 80);
  char text[128];
  for (int i = 0; i < 100000; ++i) {
    std::string digits;
    const int count = length(rng);
    // A nonzero first digit makes all count digits significant.
    digits += static_cast<char>('1' + rng() % 9);
    while (static_cast<int>(digits.size()) < count) digits += static_cast<char>('0' + rng() % 10);
    // Capped at the end of the digits: 16 digits with point 20 give a trailing point, while 0
    // gives "0." before them.
    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(point(rng)), digits.size());
    std::string line = i % 2 ? "-" : "";
    line.append(at > 0 ? digits.substr(0, at) : "0").append(".").append(digits.substr(at));
    if (i % 3 == 0) line.append("e").append(std::to_string(exponent(rng)));
    expect_same_as_scan(one_number, line);

    const double a = std::ldexp(unit(rng), binary(rng));
    const long double midpoint = (static_cast<long double>(a) + std::nextafter(a, 4.0)) / 2;
    // 17 to 20 significant digits round the midpoint, so the text can fall slightly to either side
    // of it.
    std::snprintf(text, sizeof text, "%.*Lg", 17 + i % 4, midpoint);
    expect_same_as_scan(one_number, text);
    if (HasFailure()) return;
  }
}

TEST(number_scan, unfilled_columns_are_quiet_nan) {
  double a = 0, b = 0;
  scan_record(two_numbers, "1.5", a, b);
  EXPECT_EQ(a, 1.5);
  EXPECT_TRUE(std::isnan(b));
  // a still holds 1.5 here, so a NaN shows that the call overwrote it.
  scan_record(two_numbers, "# comment", a, b);
  EXPECT_TRUE(std::isnan(a));
  EXPECT_TRUE(std::isnan(b));
  scan_record(two_numbers, "1,2", a, b);
  EXPECT_EQ(a, 1);
  EXPECT_TRUE(std::isnan(b));
  // The second sign ends the first number, and no blank is needed before the next.
  scan_record(two_numbers, "1.5-2", a, b);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, -2);
}

// The line's length reaches past a NUL that the C library stops at.
TEST(number_scan, text_after_a_nul_is_not_read) {
  double a = 0, b = 0;
  // The literal is split because "\02" would be read as a single octal escape.
  scan_record(two_numbers, std::string_view("1\0" "2", 3), a, b);
  EXPECT_EQ(a, 1);
  EXPECT_TRUE(std::isnan(b));
  scan_record(two_numbers, std::string_view("1 \0" "2", 4), a, b);
  EXPECT_EQ(a, 1);
  EXPECT_TRUE(std::isnan(b));
  // Skipping the NUL would yield -2 instead of NaN.
  scan_record(one_number, std::string_view("-\0" "2", 3), a, b);
  EXPECT_TRUE(std::isnan(a));
}

}  // namespace
}  // namespace quorv::detail
