// The scan of one record's text into its columns, as the C library's
// formatted scan with "%lf" or "%lf %lf" reads it.
#pragma once

#include <string>
#include <string_view>

namespace quorv::detail {

// "%lf" or "%lf %lf": the scan format of an analysis's records.
struct scan_format {
  const char* text;
  int columns;
};

inline constexpr scan_format one_number{"%lf", 1};
inline constexpr scan_format two_numbers{"%lf %lf", 2};

// The characters the scan skips as white space in the C locale.
inline bool is_scan_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Scans `line`, which must be followed by a NUL, so that line.data() is the
// C string the C library would scan (a NUL inside the line ends the text
// there, for both). Every value stored is bit-identical to what
// sscanf(line.data(), format.text, ...) stores; a column the scan leaves
// unfilled gets a quiet NaN. `second` is untouched for a one-column format.
void scan_record(const scan_format& format, std::string_view line, double& first,
                 double& second);

// The same by the C library's scan alone: the reference the fast path must
// match, kept for tests and benchmarks.
void scan_record_plain(const scan_format& format, const char* line,
                       double& first, double& second);

// True when `text` is one number and nothing else, as the C library's
// "%lf" reads it (inf, nan and hexadecimal forms too), with no white space
// before or after it; the number is then in `value`.
bool scan_whole_number(const std::string& text, double& value);

}  // namespace quorv::detail
