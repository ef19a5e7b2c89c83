// Line splitting and the record rules of read_samples, on input held in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "front/samples.h"

namespace quorv {
namespace {

// Drains the reader over in-memory bytes and copies each view into its own string, then switches
// input back to stdin for whatever reads next.
std::vector<std::string> lines_of(const std::string& bytes) {
  use_memory_input(bytes);
  std::vector<std::string> lines;
  std::string_view line;
  while (next_input_line(line)) {
    // Reads one past the view, which is valid only because the reader keeps a zero byte after
    // every line, even a last one without a newline.
    EXPECT_EQ(line.data()[line.size()], '\0');
    lines.emplace_back(line);
  }
  EXPECT_FALSE(next_input_line(line)) << "the end of input is sticky";
  use_stdin_input();
  return lines;
}

using lines = std::vector<std::string>;

TEST(reader, splits_at_newlines_only) {
  EXPECT_EQ(lines_of(""), lines{});
  EXPECT_EQ(lines_of("\n"), lines{""});
  EXPECT_EQ(lines_of("\n\n"), (lines{"", ""}));
  EXPECT_EQ(lines_of("1\n2"), (lines{"1", "2"}));
  EXPECT_EQ(lines_of("1\r\n2\r\n"), (lines{"1\r", "2\r"}));
  // An octal escape takes at most three digits, so this is 1, a zero byte, 2; the explicit length
  // 6 keeps the string from ending at that zero.
  EXPECT_EQ(lines_of(std::string("1\0002\n3\n", 6)), (lines{std::string("1\0002", 3), "3"}));
}

TEST(reader, lines_longer_than_a_block_stay_whole) {
  const std::string big(300000, 'x');
  const std::string bytes = "a\n" + big + "\nb\n" + big + "c";
  EXPECT_EQ(lines_of(bytes), (lines{"a", big, "b", big + "c"}));
}

TEST(reader, many_short_lines_across_block_edges) {
  std::string bytes;
  lines expected;
  for (int i = 0; i < 50000; ++i) {
    // The product peaks at 49999 · 7919 = 395942081, within a 32-bit int; the remainders have one
    // to six digits, so line lengths vary.
    expected.push_back(std::to_string(i * 7919 % 100003));
    bytes += expected.back() + "\n";
  }
  EXPECT_EQ(lines_of(bytes), expected);
}

int count_records(const std::string& bytes, std::vector<double>& x) {
  use_memory_input(bytes);
  int steps = 0;
  // The callback must see k = 1, 2, 3, … without gaps, matching the column's filling from x[1].
  const int n = read_samples(one_number, x.data(), nullptr, [&](int k) { EXPECT_EQ(k, ++steps); });
  use_stdin_input();
  return n;
}

TEST(reader, records_fill_the_column_in_order) {
  std::vector<double> x = new_column();
  // The empty line counts as a record and becomes not-a-number, while text after a number is
  // ignored.
  EXPECT_EQ(count_records("1.5 apples\n\n  -2e1", x), 3);
  EXPECT_EQ(x[1], 1.5);
  EXPECT_TRUE(std::isnan(x[2]));
  EXPECT_EQ(x[3], -20);
}

TEST(reader, too_few_and_too_many_records_are_fatal) {
  std::vector<double> x = new_column();
  for (const std::string& input : {std::string(), std::string("1\n"), std::string("7")}) {
    try {
      count_records(input, x);
      ADD_FAILURE() << "no error for [" << input << "]";
    } catch (const fatal_error& e) {
      EXPECT_STREQ(e.message, msg_not_enough_data);
    }
  }
  std::string full;
  for (int i = 0; i < MAX_POINTS; ++i) full += "1\n";
  // The final newline starts no further record, so exactly MAX_POINTS lines pass and one
  // unterminated "1" more throws.
  EXPECT_EQ(count_records(full, x), MAX_POINTS);
  try {
    count_records(full + "1", x);
    ADD_FAILURE() << "no error past the limit";
  } catch (const fatal_error& e) {
    EXPECT_STREQ(e.message, msg_too_many_points);
  }
}

}  // namespace
}  // namespace quorv
