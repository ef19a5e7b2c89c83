// read_samples: the record rules every analysis reads its input under.
#pragma once

#include <string_view>
#include <vector>

#include "front/error.h"
#include "front/line_reader.h"
#include "front/number_scan.h"

namespace quorv {

// The most records any analysis takes.
inline constexpr int MAX_POINTS = 100001;

// A column: positions 1 … MAX_POINTS in input order, position 0 unused.
inline std::vector<double> new_column() { return std::vector<double>(MAX_POINTS + 1); }

namespace detail {

// Takes the records that scan_plain_line can read straight from the input
// block, as read_samples would take them one line at a time; stops at the
// first line it cannot read that way, at the end of the block, or at the
// limit, and gives the new record count.
template <class Step>
int take_plain_lines(const scan_format& format, double* first, double* second, int n,
                     Step& step) {
  const std::string_view block = unread_input();
  const char* p = block.data();
  const char* const end = p + block.size();
  // What was taken is marked consumed once, when the batch ends, also when
  // a step ends the run by throwing.
  struct consumed_at_exit {
    const char* start;
    const char*& taken;
    ~consumed_at_exit() { consume_input(static_cast<std::size_t>(taken - start)); }
  } consumed{p, p};
  double ignored = 0;
  while (n < MAX_POINTS) {
    const char* next = scan_plain_line(format, p, end, first[n + 1],
                                       second != nullptr ? second[n + 1] : ignored);
    if (next == nullptr) break;
    p = next;
    step(++n);
  }
  return n;
}

}  // namespace detail

// Reads every line of the input as one record: scans it with `format` into
// first[n] (and second[n] for a two-column format, else `second` may be
// null), then calls step(n) with the record's position n = 1, 2, …. A step
// may end the run through error(). Line 100002 ends the run before it is
// stored; fewer than two lines end it once the input is used up. Gives n.
template <class Step>
int read_samples(const scan_format& format, double* first, double* second, Step&& step) {
  double ignored = 0;
  int n = 0;
  std::string_view line;
  for (;;) {
    n = detail::take_plain_lines(format, first, second, n, step);
    if (!next_input_line(line)) break;
    if (n == MAX_POINTS) error(msg_too_many_points);
    ++n;
    scan_record(format, line, first[n], second != nullptr ? second[n] : ignored);
    step(n);
  }
  if (n < 2) error(msg_not_enough_data);
  return n;
}

}  // namespace quorv
