// Record scanning. Plain decimal numbers, the bulk of any real input, are
// converted by std::from_chars; every other text goes to sscanf itself.
//
// The fast path takes a number that starts, after blanks, with a digit or a
// minus sign and a digit, and that std::from_chars converts in full up to a
// blank or the end of the line. What from_chars reads from such a start is
//     [-] digit+ [ . digit* ] [ (e|E) [+|-] digit+ ]
// and on that grammar both converters are correctly rounded, so they agree
// to the bit. Anything else (a plus sign, a leading point, hexadecimal, inf,
// nan, an exponent without digits, a number glued to other text, a value out
// of range) is left to sscanf, whose treatment of such text has corners of
// its own: "1e" reads as 1, "1e+ 3" as 1 and 3, "1.5.3" as 1.5 and 0.3.
#include "app/number_scan.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>
#include <system_error>

namespace quorv::detail {

namespace {

constexpr double unfilled = std::numeric_limits<double>::quiet_NaN();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_spaces(const char* p) {
  while (is_scan_space(*p)) ++p;
  return p;
}

// Converts the number at p, before `end`, when it starts with a digit or a
// minus sign and a digit; gives where from_chars stopped, or nullptr when
// the text does not start so or from_chars cannot convert it (then it is
// left to the C library).
const char* convert_plain(const char* p, const char* end, double& value) {
  if (p == end) return nullptr;
  const char* digits = p + (*p == '-');
  if (digits == end || !is_digit(*digits)) return nullptr;
  const std::from_chars_result result = std::from_chars(p, end, value);
  return result.ec == std::errc() ? result.ptr : nullptr;
}

// The number at p as one field of a line ending at `end`: followed by a
// blank or the end of the line, as the scan would end it.
const char* parse_plain(const char* p, const char* end, double& value) {
  p = convert_plain(p, end, value);
  if (p == nullptr || (p != end && !is_scan_space(*p))) return nullptr;
  return p;
}

// True when the fast path could scan the line; false leaves the columns in
// an unspecified state for the fallback to overwrite.
bool scan_fast(const scan_format& format, std::string_view line, double& first,
               double& second) {
  const char* end = line.data() + line.size();
  const char* p = parse_plain(skip_spaces(line.data()), end, first);
  if (p == nullptr) return false;
  if (format.columns == 1) return true;
  p = skip_spaces(p);
  if (p == end) {
    second = unfilled;
    return true;
  }
  return parse_plain(p, end, second) != nullptr;
}

}  // namespace

void scan_record_plain(const scan_format& format, const char* line,
                       double& first, double& second) {
  first = unfilled;
  if (format.columns == 1) {
    std::sscanf(line, "%lf", &first);
    return;
  }
  second = unfilled;
  std::sscanf(line, "%lf %lf", &first, &second);
}

void scan_record(const scan_format& format, std::string_view line, double& first,
                 double& second) {
  if (!scan_fast(format, line, first, second))
    scan_record_plain(format, line.data(), first, second);
}

bool scan_whole_number(const std::string& text, double& value) {
  if (text.empty() || is_scan_space(text[0])) return false;
  int used = 0;
  if (std::sscanf(text.c_str(), "%lf%n", &value, &used) != 1) return false;
  return used == static_cast<int>(text.size());
}

}  // namespace quorv::detail
