// The posterior summary of option --summary: a sampler's CSV from the
// input, the summary of every column printed as a table or as CSV.
#pragma once

#include "app/line_reader.h"

namespace quorv::detail {

enum class summary_format { table, csv };

// Reads the rest of `input` as a sampler's CSV (Stan's: several chains one
// after another, each from its header line) and prints, for every column,
// the fields of quorv::posterior_summary: aligned under a header line for a
// person to read, or as CSV with every digit.
void posterior_summary_of_csv(input_reader& input, summary_format format);

}  // namespace quorv::detail
