// Line splitting and the record rules of read_samples, on input held in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/samples.h"
#include "tests/double_bits.h"

namespace quorv::detail {
namespace {

std::vector<std::string> lines_of(const std::string& bytes) {
  input_reader input(bytes);
  std::vector<std::string> lines;
  std::string_view line;
  while (input.next_line(line)) {
    EXPECT_EQ(line.data()[line.size()], '\0');
    lines.emplace_back(line);
  }
  EXPECT_FALSE(input.next_line(line)) << "the end of input is sticky";
  return lines;
}

// read_samples over the lines, newline-terminated, against the C library's
// scan of each line on its own, bit for bit.
void expect_records_of_lines(const scan_format& format, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  input_reader input(bytes);
  const sample_columns columns = read_samples(input, format);
  ASSERT_EQ(columns.count, static_cast<int>(lines.size()));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    double a = 0, b = 0;
    scan_record_plain(format, lines[k].c_str(), a, b);
    ASSERT_EQ(bits(columns.first[k]), bits(a)) << format.text << " line " << k + 1;
    if (format.columns == 2) {
      ASSERT_EQ(bits(columns.second[k]), bits(b)) << format.text << " line " << k + 1;
    }
  }
}

using lines = std::vector<std::string>;

TEST(line_reader, splits_at_newlines_only) {
  EXPECT_EQ(lines_of(""), lines{});
  EXPECT_EQ(lines_of("\n"), lines{""});
  EXPECT_EQ(lines_of("\n\n"), (lines{"", ""}));
  EXPECT_EQ(lines_of("1\n2"), (lines{"1", "2"}));
  EXPECT_EQ(lines_of("1\r\n2\r\n"), (lines{"1\r", "2\r"}));
  EXPECT_EQ(lines_of(std::string("1\0002\n3\n", 6)), (lines{std::string("1\0002", 3), "3"}));
}

TEST(line_reader, lines_longer_than_a_block_stay_whole) {
  const std::string big(300000, 'x');
  const std::string bytes = "a\n" + big + "\nb\n" + big + "c";
  EXPECT_EQ(lines_of(bytes), (lines{"a", big, "b", big + "c"}));
}

// A line too long for the block comes as what the scan can use of it.
TEST(line_reader, long_lines_keep_what_the_scan_reads) {
  const std::string blanks(100000, ' ');
  const std::string tabs(100000, '\t');
  const std::string mixed = " \t\v\f\r" + blanks;
  EXPECT_EQ(lines_of(blanks + "1.5" + tabs + "2" + mixed + "x\n3"), (lines{"1.5 2 x", "3"}));
  EXPECT_EQ(lines_of(blanks + "7"), lines{"7"});
  EXPECT_EQ(lines_of(blanks + "\n" + blanks), (lines{"", ""}));
  // The text ends at a NUL, as the scan's C string does.
  const std::string nuls(200000, '\0');
  EXPECT_EQ(lines_of("4" + nuls + "5\n6\n"), (lines{"4", "6"}));
  EXPECT_EQ(lines_of(blanks + std::string("8\0", 2) + tabs + "9\n"), lines{"8"});
  // At most long_line_limit bytes of text are kept, counted from its first
  // character that is not white space.
  const std::string digits(long_line_limit, '1');
  EXPECT_EQ(lines_of(blanks + digits + "\n2\n"), (lines{digits, "2"}));
  EXPECT_EQ(lines_of(blanks + digits + "2" + blanks + "3\n4"), (lines{digits, "4"}));
  EXPECT_EQ(lines_of(blanks + digits.substr(1) + " 2" + blanks + "3"), lines{digits.substr(1) + " "});
}

// Whatever the length of a line, up to the limit on its text, its record is
// the scan of the whole line.
TEST(line_reader, long_lines_scan_as_the_whole_line) {
  const char* const pieces[] = {"1.5", "-2e1", "nan", "0x1p-3", "1e", "+7", "#", "3,5", "inf"};
  const char* const spaces[] = {" ", "\t", "\r", "\v\f"};
  std::mt19937 rng(12);
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) {
    std::string line;
    for (int field = 0; field < 4; ++field) {
      std::string run;
      const std::size_t length = rng() % 3 == 0 ? 1 : rng() % 150000;
      while (run.size() < length) run += spaces[rng() % 4];
      line += run + pieces[rng() % 9];
    }
    lines.push_back(line);
  }
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  for (const scan_format& format : {one_number, two_numbers})
    expect_records_of_lines(format, lines);
}

TEST(line_reader, many_short_lines_across_block_edges) {
  std::string bytes;
  lines expected;
  for (int i = 0; i < 50000; ++i) {
    expected.push_back(std::to_string(i * 7919 % 100003));
    bytes += expected.back() + "\n";
  }
  EXPECT_EQ(lines_of(bytes), expected);
}

sample_columns records_of(const std::string& bytes) {
  input_reader input(bytes);
  return read_samples(input, one_number);
}

TEST(line_reader, records_fill_the_column_in_order) {
  const sample_columns x = records_of("1.5 apples\n\n  -2e1");
  ASSERT_EQ(x.count, 3);
  EXPECT_EQ(x.first[0], 1.5);
  EXPECT_TRUE(std::isnan(x.first[1]));
  EXPECT_EQ(x.first[2], -20);
}

// The check sees every record as it is stored, in order, the block's plain
// lines and the lines split off alike; what it throws ends the reading.
TEST(line_reader, the_check_sees_each_record_as_it_is_stored) {
  const std::string bytes = "1 2\n3 x\n+5 6\n7 0\n9 9\n";
  input_reader input(bytes);
  std::vector<std::pair<double, double>> seen;
  EXPECT_THROW(read_samples(input, two_numbers,
                            [&](double value, double error) {
                              seen.emplace_back(value, error);
                              if (error == 0) throw data_error(msg_zero_error);
                            }),
               data_error);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::make_pair(1.0, 2.0));
  EXPECT_TRUE(std::isnan(seen[1].second));
  EXPECT_EQ(seen[2], std::make_pair(5.0, 6.0));
  EXPECT_EQ(seen[3], std::make_pair(7.0, 0.0));
}

TEST(line_reader, too_few_records_are_a_data_error_and_too_many_fatal) {
  for (const std::string& input : {std::string(), std::string("1\n"), std::string("7")}) {
    try {
      records_of(input);
      ADD_FAILURE() << "no error for [" << input << "]";
    } catch (const data_error& e) {
      EXPECT_STREQ(e.what(), msg_not_enough_data);
    }
  }
  std::string full;
  for (int i = 0; i < MAX_POINTS; ++i) full += "1\n";
  EXPECT_EQ(records_of(full).count, MAX_POINTS);
  try {
    records_of(full + "1");
    ADD_FAILURE() << "no error past the limit";
  } catch (const fatal_error& e) {
    EXPECT_STREQ(e.message, msg_too_many_points);
  }
}

// Lines of every kind, plain ones in the majority, so that the fast scan
// and the C library's alternate, also across the edges of the blocks.
std::vector<std::string> mixed_lines(unsigned seed, int count) {
  static const char* const odd_lines[] = {
      "", "  7", "1.5\r", "3 apples", "1e", "+2", "0x1p-3", "nan", "-inf", "1.5-2",
      "1,2", "\t4\t5", "6  ", "2e400", "-0", "1e+ 3", "# note", "5 6 7", "8\t", "-.5"};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  std::vector<std::string> lines;
  char text[96];
  for (int i = 0; i < count; ++i) {
    const unsigned kind = rng() % 10;
    if (kind < 7) {
      std::snprintf(text, sizeof text, kind < 4 ? "%.17g %.6g" : "%.3f\t%.9e", value(rng),
                    value(rng));
      lines.emplace_back(kind % 2 ? std::string(text).substr(0, std::string(text).find_first_of(" \t")) : text);
    } else {
      lines.emplace_back(odd_lines[rng() % (sizeof odd_lines / sizeof *odd_lines)]);
    }
  }
  return lines;
}

TEST(line_reader, records_equal_the_line_by_line_scan) {
  for (const scan_format& format : {one_number, two_numbers})
    for (unsigned seed = 1; seed <= 3; ++seed) expect_records_of_lines(format, mixed_lines(seed, 60000));
}

}  // namespace
}  // namespace quorv::detail
