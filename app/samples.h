// read_samples: the record rules every analysis reads its input under.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "app/error.h"
#include "app/line_reader.h"
#include "app/number_scan.h"
#include "quorv/quorv.hpp"
#include "core/data_errors.h"

namespace quorv::detail {

// The most records any analysis takes.
inline constexpr int MAX_POINTS = 100001;

// The records of one analysis: one or two columns, positions 0 … count − 1
// in input order, each with room for MAX_POINTS records.
struct sample_columns {
  std::vector<double> first;
  std::vector<double> second;  // empty for a one-column format
  int count = 0;

  std::span<const double> first_values() const { return std::span(first).first(count); }
  std::span<const double> second_values() const { return std::span(second).first(count); }
};

// A record check that lets every record pass.
struct no_check {
  void operator()(double, double) const {}
};

// Reads every line of the input as one record and scans it with `format`
// into the columns; check(first, second) sees each record as it is stored
// (second is 0 for a one-column format) and may end the run by
// throwing. Line 100002 ends the run before it is stored ("too many data
// points"); fewer than two lines end it once the input is used up, as a
// data_error("not enough data").
template <class Check = no_check>
sample_columns read_samples(input_reader& input, const scan_format& format,
                            const Check& check = {}) {
  sample_columns columns;
  columns.first.resize(MAX_POINTS);
  if (format.columns == 2) columns.second.resize(MAX_POINTS);
  double ignored = 0;
  std::string_view line;
  while (input.next_line(line)) {
    if (columns.count == MAX_POINTS) error(msg_too_many_points);
    const auto k = static_cast<std::size_t>(columns.count++);
    double& second = format.columns == 2 ? columns.second[k] : ignored;
    scan_record(format, line, columns.first[k], second);
    check(columns.first[k], second);
  }
  if (columns.count < 2) throw data_error(msg_not_enough_data);
  return columns;
}

}  // namespace quorv::detail
