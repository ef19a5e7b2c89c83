// A sampler's CSV output, as Stan writes it, read from the program's input:
// one or more chains one after another, each starting with its header line
// of column names, comment lines starting with '#', one row of numbers per
// draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/line_reader.h"
#include "quorv/quorv.hpp"

namespace quorv::detail {

// A store of doubles that grows in place where the system can move its
// pages (glibc's realloc of a large block remaps it), so that growing it
// does not hold the old and the new copy at once.
class growing_values {
 public:
  growing_values() = default;
  growing_values(const growing_values&) = delete;
  growing_values& operator=(const growing_values&) = delete;
  growing_values(growing_values&& other) noexcept;
  growing_values& operator=(growing_values&&) = delete;
  ~growing_values();

  // Throws std::bad_alloc when the memory cannot be had.
  void append(const double* values, std::size_t count);
  const double* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  double* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The draws of a sampler's CSV: row r of the input's rows of numbers (chain
// by chain, draw by draw) holds column j at values.data()[r·names.size() + j].
struct sampler_draws {
  std::vector<std::string> names;
  std::int64_t chains = 0;
  std::int64_t draws = 0;  // per chain
  growing_values values;

  // Every column as a parameter of the diagnostics, read in place.
  chains_view view() const;
};

// Reads the rest of `input` as a sampler's CSV, the lines parsed on up to
// `threads` threads a large piece of input at a time. Working memory beyond
// the draws: the piece (tens of MiB) and the first header line. Ends the run
// through error(), naming the line, for a row of numbers before any header
// line, a field that is not a number, a row whose count of values differs
// from its header's, a chain without draws, chains of different lengths or
// of other columns, and an input without a header line.
sampler_draws read_sampler_csv(input_reader& input, int threads);

}  // namespace quorv::detail
