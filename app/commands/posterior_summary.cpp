// Option --summary: read a sampler's CSV, summarise every column, print.
#include "app/commands/posterior_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "api/result_fields.h"
#include "app/sampler_csv.h"
#include "quorv/quorv.hpp"

namespace quorv::detail {

namespace {

// The probability of the shortest interval, ArviZ's default.
constexpr double hdi_probability = 0.94;

// Room for a value of "%.6g" (as -1.23457e-05) and a space before it.
constexpr int table_width = 13;

// A value that is not a number prints as "nan" on every processor.
double shown(double v) { return std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v; }

// A name as one CSV field: quoted, with its quotes doubled, when it holds a
// comma, a quote or a line end.
std::string csv_field(const std::string& name) {
  if (name.find_first_of(",\"\r\n") == std::string::npos) return name;
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

void print_table(const sampler_draws& draws, const std::vector<posterior_summary>& results) {
  std::size_t width = std::string("variable").size();
  for (const std::string& name : draws.names) width = std::max(width, name.size());
  const int name_width = static_cast<int>(width);
  std::printf("%-*s", name_width, "variable");
  for_each_field(posterior_summary_fields, [](const auto& f) { std::printf("%*s", table_width, f.name); });
  std::printf("\n");
  for (std::size_t p = 0; p < results.size(); ++p) {
    std::printf("%-*s", name_width, draws.names[p].c_str());
    for_each_field(posterior_summary_fields,
                   [&](const auto& f) { std::printf("%*.6g", table_width, shown(results[p].*f.member)); });
    std::printf("\n");
  }
}

void print_csv(const sampler_draws& draws, const std::vector<posterior_summary>& results) {
  std::printf("variable");
  for_each_field(posterior_summary_fields, [](const auto& f) { std::printf(",%s", f.name); });
  std::printf("\n");
  for (std::size_t p = 0; p < results.size(); ++p) {
    std::printf("%s", csv_field(draws.names[p]).c_str());
    for_each_field(posterior_summary_fields, [&](const auto& f) { std::printf(",%.17g", shown(results[p].*f.member)); });
    std::printf("\n");
  }
}

}  // namespace

void posterior_summary_of_csv(input_reader& input, summary_format format) {
  const sampler_draws draws = read_sampler_csv(input, default_threads());
  const std::vector<posterior_summary> results = summary(draws.view(), hdi_probability, 0);
  if (format == summary_format::csv) print_csv(draws, results);
  else print_table(draws, results);
}

}  // namespace quorv::detail
