// Record scanning. Plain decimal numbers, the bulk of any real input, are
// converted by std::from_chars; every other text goes to sscanf itself.
//
// The fast path accepts exactly this grammar, after blanks:
//     [-] digit+ [ . digit* ] [ (e|E) [+|-] digit+ ]
// followed by a blank or the end of the line. On that grammar both
// converters are correctly rounded, so they agree to the bit. Anything else
// (a plus sign, a leading point, hexadecimal, inf, nan, an exponent without
// digits, a number glued to other text, a value out of range) is left to
// sscanf, whose treatment of such text has corners of its own: "1e" reads
// as 1, "1e+ 3" as 1 and 3, "1.5.3" as 1.5 and 0.3.
#include "front/number_scan.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>

namespace quorv {

namespace {

constexpr double unfilled = std::numeric_limits<double>::quiet_NaN();

// The characters the scan skips as white space in the C locale.
bool is_scan_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_spaces(const char* p) {
  while (is_scan_space(*p)) ++p;
  return p;
}

const char* skip_digits(const char* p) {
  while (is_digit(*p)) ++p;
  return p;
}

// Converts the plain decimal number at p; nullptr when the text is outside
// the fast path's grammar and must go to the C library.
const char* parse_plain(const char* p, double& value) {
  const char* q = p;
  if (*q == '-') ++q;
  if (!is_digit(*q)) return nullptr;
  q = skip_digits(q);
  if (*q == '.') q = skip_digits(q + 1);
  if (*q == 'e' || *q == 'E') {
    ++q;
    if (*q == '+' || *q == '-') ++q;
    if (!is_digit(*q)) return nullptr;
    q = skip_digits(q);
  }
  if (*q != '\0' && !is_scan_space(*q)) return nullptr;
  const std::from_chars_result result = std::from_chars(p, q, value);
  if (result.ec != std::errc() || result.ptr != q) return nullptr;
  return q;
}

// True when the fast path could scan the line; false leaves the columns in
// an unspecified state for the fallback to overwrite.
bool scan_fast(const scan_format& format, const char* line, double& first,
               double& second) {
  const char* p = parse_plain(skip_spaces(line), first);
  if (p == nullptr) return false;
  if (format.columns == 1) return true;
  p = skip_spaces(p);
  if (*p == '\0') {
    second = unfilled;
    return true;
  }
  return parse_plain(p, second) != nullptr;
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

// A build with QUORV_PLAIN_KERNELS scans every line with the C library alone,
// the baseline that benchmarks of whole runs compare against.
void scan_record(const scan_format& format, const char* line, double& first,
                 double& second) {
#if defined(QUORV_PLAIN_KERNELS)
  scan_record_plain(format, line, first, second);
#else
  if (!scan_fast(format, line, first, second))
    scan_record_plain(format, line, first, second);
#endif
}

}  // namespace quorv
