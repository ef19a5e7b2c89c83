// The sampler's CSV reader: the input is taken a large piece at a time, each
// piece cut at line ends into parts that threads parse on their own, and
// the parts are joined in input order, where the chains' boundaries and
// every check that needs the lines before a part are made.
#include "app/sampler_csv.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/batch/call_threads.h"
#include "app/error.h"

namespace quorv::detail {

namespace {

// The most text of the input taken at once (a small input takes a small
// piece: the first is 64 KiB, each next twice the last), and the least text
// a thread parses.
constexpr std::size_t first_piece_size = std::size_t{64} << 10;
constexpr std::size_t piece_size = std::size_t{16} << 20;
constexpr std::size_t least_part = std::size_t{1} << 20;

std::string number_text(std::int64_t n) { return std::to_string(n); }

// What went wrong on a line of a part, for the join to report.
struct part_failure {
  enum class kind { none, not_a_number, wrong_count } what = kind::none;
  std::int64_t line = 0;    // within the part, from 1
  std::int64_t field = 0;   // the field that is not a number, from 1
  std::int64_t count = 0;   // the row's number of values
  std::int64_t expected = 0;  // its header's, when the header is in the part
  std::string text;         // the field
};

// A header line of a part, after `row` of the part's rows of numbers.
struct part_header {
  std::int64_t line;
  std::int64_t row;
  std::string text;
};

// A setting of the sampler's configuration that a comment gives, after
// `row` of the part's rows of numbers: Stan writes its warmup draws, when
// save_warmup is set, as the first ceil(num_warmup/thin) rows of a chain.
struct part_setting {
  enum class key { num_warmup, save_warmup, thin } what;
  std::int64_t row;
  std::int64_t value;
};

// What a thread makes of a part of the input.
struct parsed_part {
  std::vector<double> values;
  std::int64_t rows = 0;
  std::int64_t lines = 0;
  std::int64_t leading_count = -1;  // values per row before the part's first header; −1: no such row
  std::int64_t leading_line = 0;
  std::vector<part_header> headers;
  std::vector<part_setting> settings;
  part_failure failure;
};

std::int64_t field_count(std::string_view line) {
  return static_cast<std::int64_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

// A number beyond the doubles' range, or below their normal one, which
// from_chars leaves unread: its rounding by strtod (±inf, a subnormal or
// ±0), as the records of the other options take it.
double beyond_range(std::string_view field) {
  const std::string text(field);
  return std::strtod(text.c_str(), nullptr);
}

bool read_number(std::string_view field, double& value) {
  const char* end = field.data() + field.size();
  const auto [stop, fault] = std::from_chars(field.data(), end, value);
  if (stop != end) return false;
  if (fault == std::errc::result_out_of_range) value = beyond_range(field);
  return fault == std::errc() || fault == std::errc::result_out_of_range;
}

// A line whose first field is not a number names the columns, unless every
// later field is one: that is a row of numbers with a fault in its first.
bool is_header(std::string_view line) {
  double ignored = 0;
  const std::size_t comma = line.find(',');
  if (read_number(line.substr(0, comma), ignored)) return false;
  if (comma == std::string_view::npos) return true;
  for (std::size_t start = comma + 1;;) {
    const std::size_t next = std::min(line.find(',', start), line.size());
    if (!read_number(line.substr(start, next - start), ignored)) return true;
    if (next == line.size()) return false;
    start = next + 1;
  }
}

// The values of a row of numbers appended to part.values; false, with the
// failure noted, when a field is not a number or the count is not `expected`
// (−1: any).
bool read_row(std::string_view line, std::int64_t line_number, std::int64_t expected, parsed_part& part) {
  const std::size_t before = part.values.size();
  std::int64_t field = 0;
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(line.find(',', start), line.size());
    double value = 0;
    ++field;
    if (!read_number(line.substr(start, comma - start), value)) {
      part.failure = {part_failure::kind::not_a_number, line_number, field, 0, 0,
                      std::string(line.substr(start, std::min<std::size_t>(comma - start, 40)))};
      return false;
    }
    part.values.push_back(value);
    if (comma == line.size()) break;
    start = comma + 1;
  }
  if (expected >= 0 && field != expected) {
    part.values.resize(before);
    part.failure = {part_failure::kind::wrong_count, line_number, 0, field, expected, {}};
    return false;
  }
  return true;
}

// The setting that a comment of Stan's configuration gives ("#     thin = 2
// (Default)"), if it gives one of those that place the warmup draws.
std::optional<part_setting> setting_of(std::string_view comment, std::int64_t row) {
  const std::size_t text = comment.find_first_not_of("# \t");
  if (text == std::string_view::npos) return std::nullopt;
  comment.remove_prefix(text);
  const std::size_t equals = comment.find(" = ");
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = comment.substr(0, equals);
  std::string_view value = comment.substr(equals + 3);
  value = value.substr(0, value.find(' '));
  std::int64_t number = 0;
  if (value == "true") number = 1;
  else if (value == "false") number = 0;
  else if (const auto [stop, fault] = std::from_chars(value.data(), value.data() + value.size(), number);
           fault != std::errc() || stop != value.data() + value.size() || number < 0)
    return std::nullopt;
  if (name == "num_warmup") return part_setting{part_setting::key::num_warmup, row, number};
  if (name == "save_warmup") return part_setting{part_setting::key::save_warmup, row, number};
  if (name == "thin" && number >= 1) return part_setting{part_setting::key::thin, row, number};
  return std::nullopt;
}

// Parses the whole lines of `text`, stopping at the first fault.
parsed_part parse_part(std::string_view text) {
  parsed_part part;
  std::int64_t expected = -1;  // the count of the part's latest header
  while (!text.empty()) {
    const std::size_t newline = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(std::min(newline + 1, text.size()));
    const std::int64_t number = ++part.lines;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line of blanks is a blank line, not a header of no names.
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (line.front() == '#') {
      if (const std::optional<part_setting> setting = setting_of(line, part.rows))
        part.settings.push_back(*setting);
      continue;
    }
    if (is_header(line)) {
      part.headers.push_back({number, part.rows, std::string(line)});
      expected = field_count(line);
      continue;
    }
    if (!read_row(line, number, expected, part)) return part;
    if (part.leading_count < 0 && part.headers.empty()) {
      part.leading_count = static_cast<std::int64_t>(part.values.size());
      part.leading_line = number;
      expected = part.leading_count;
    }
    ++part.rows;
  }
  return part;
}

// The parts of `text` (whole lines) for up to `threads` threads, each of at
// least least_part bytes but the last, cut after a newline.
std::vector<std::string_view> parts_of(std::string_view text, int threads) {
  const std::size_t count = std::clamp<std::size_t>(text.size() / least_part, 1, static_cast<std::size_t>(threads));
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t k = 1; k <= count && start < text.size(); ++k) {
    std::size_t stop = k == count ? text.size() : std::max(start, text.size() * k / count);
    if (stop < text.size()) stop = std::min(text.find('\n', stop), text.size() - 1) + 1;
    parts.push_back(text.substr(start, stop - start));
    start = stop;
  }
  return parts;
}

// The join of the parts in input order: chains, their lengths and headers.
class chain_builder {
 public:
  explicit chain_builder(sampler_draws& out) : out_(out) {}

  void add(const parsed_part& part) {
    if (part.leading_count >= 0) check_leading_rows(part);
    std::int64_t row = 0;
    std::size_t setting = 0;
    // The settings up to a row take effect before the row does (a chain's
    // configuration comes before its header).
    const auto settings_until = [&](std::int64_t until) {
      for (; setting < part.settings.size() && part.settings[setting].row <= until; ++setting)
        take(part.settings[setting]);
    };
    // Every row holds a value per column (a row that does not has failed).
    std::size_t at = 0;  // the part's values taken so far
    const auto rows_until = [&](std::int64_t until) {
      take_rows(part.values.data() + at, until - row, out_.names.size());
      at += static_cast<std::size_t>(until - row) * out_.names.size();
      row = until;
    };
    for (const part_header& header : part.headers) {
      settings_until(header.row);
      rows_until(header.row);
      start_chain(header);
    }
    settings_until(part.rows);
    rows_until(part.rows);
    if (part.failure.what != part_failure::kind::none) report(part.failure);
    lines_ += part.lines;
  }

  void finish() {
    if (out_.chains == 0) error("CSV input without a header line of column names");
    finish_chain();
  }

 private:
  [[noreturn]] void fail(std::int64_t line, std::initializer_list<std::string_view> pieces) {
    std::string text = "CSV line " + number_text(lines_ + line) + ": ";
    for (const std::string_view piece : pieces) text.append(piece);
    error(text.c_str());
  }

  void check_leading_rows(const parsed_part& part) {
    if (out_.chains == 0) fail(part.leading_line, {"a row of numbers before the first header line"});
    const auto columns = static_cast<std::int64_t>(out_.names.size());
    if (part.leading_count != columns)
      fail(part.leading_line, {"has ", number_text(part.leading_count), " values where the header names ",
                               number_text(columns), " columns"});
  }

  void take(const part_setting& s) {
    switch (s.what) {
      case part_setting::key::num_warmup: num_warmup_ = s.value; break;
      case part_setting::key::save_warmup: save_warmup_ = s.value != 0; break;
      case part_setting::key::thin: thin_ = s.value; break;
    }
  }

  // `count` rows of `columns` values of the current chain, its warmup draws
  // left out.
  void take_rows(const double* values, std::int64_t count, std::size_t columns) {
    const std::int64_t skipped = std::min(count, warmup_left_);
    warmup_left_ -= skipped;
    rows_ += count - skipped;
    const std::size_t from = static_cast<std::size_t>(skipped) * columns;
    out_.values.append(values + from, static_cast<std::size_t>(count) * columns - from);
  }

  void start_chain(const part_header& header) {
    if (out_.chains > 0) finish_chain();
    warmup_left_ = save_warmup_ ? num_warmup_ / thin_ + (num_warmup_ % thin_ != 0 ? 1 : 0) : 0;
    if (out_.chains == 0) {
      first_header_ = header.text;
      for (std::size_t start = 0;;) {
        const std::size_t comma = std::min(header.text.find(',', start), header.text.size());
        out_.names.push_back(header.text.substr(start, comma - start));
        if (comma == header.text.size()) break;
        start = comma + 1;
      }
    } else if (header.text != first_header_) {
      fail(header.line, {"the header of chain ", number_text(out_.chains + 1),
                         " names other columns than that of chain 1 (line ", number_text(first_header_line_), ")"});
    }
    if (out_.chains == 0) first_header_line_ = lines_ + header.line;
    ++out_.chains;
    header_line_ = lines_ + header.line;
    rows_ = 0;
  }

  void finish_chain() {
    const std::string chain = number_text(out_.chains);
    if (rows_ == 0) error({"CSV line ", number_text(header_line_), ": chain ", chain, " has no draws"});
    if (out_.chains == 1) out_.draws = rows_;
    else if (rows_ != out_.draws)
      error({"CSV line ", number_text(header_line_), ": chain ", chain, " has ", number_text(rows_),
             " draws, chain 1 has ", number_text(out_.draws)});
  }

  void report(const part_failure& f) {
    if (f.what == part_failure::kind::not_a_number)
      fail(f.line, {"field ", number_text(f.field), " is not a number: \"", f.text, "\""});
    const std::int64_t expected = f.expected >= 0 ? f.expected : static_cast<std::int64_t>(out_.names.size());
    fail(f.line, {"has ", number_text(f.count), " values where the header names ", number_text(expected),
                  " columns"});
  }

  sampler_draws& out_;
  std::string first_header_;
  std::int64_t first_header_line_ = 0;
  std::int64_t header_line_ = 0;
  std::int64_t lines_ = 0;  // of the parts joined so far
  std::int64_t rows_ = 0;   // of the current chain, its warmup draws left out
  // The configuration's settings last read, and the warmup draws of the
  // current chain still to leave out.
  std::int64_t num_warmup_ = 0;
  bool save_warmup_ = false;
  std::int64_t thin_ = 1;
  std::int64_t warmup_left_ = 0;
};

// Fills `text` from the input up to `size` bytes; false once nothing is left.
bool fill(input_reader& input, std::vector<char>& text, std::size_t& used, std::size_t size, bool& ended) {
  if (text.size() < size) text.resize(size);
  while (!ended && used < size) {
    const std::size_t got = input.read_bytes(text.data() + used, size - used);
    if (got == 0) ended = true;
    used += got;
  }
  return used > 0;
}

}  // namespace

growing_values::growing_values(growing_values&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

growing_values::~growing_values() { std::free(data_); }

void growing_values::append(const double* values, std::size_t count) {
  if (count == 0) return;
  if (size_ + count > capacity_) {
    const std::size_t wanted = std::max(size_ + count, capacity_ + capacity_ / 2 + 1024);
    if (wanted > static_cast<std::size_t>(-1) / sizeof(double)) throw std::bad_alloc();
    void* grown = std::realloc(data_, wanted * sizeof(double));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<double*>(grown);
    capacity_ = wanted;
  }
  std::memcpy(data_ + size_, values, count * sizeof(double));
  size_ += count;
}

chains_view sampler_draws::view() const {
  const auto columns = static_cast<std::int64_t>(names.size());
  return {values.data(), columns, chains, draws, 1, draws * columns, columns};
}

sampler_draws read_sampler_csv(input_reader& input, int threads) {
  sampler_draws out;
  chain_builder chains(out);
  std::vector<char> text;
  std::size_t used = 0;
  std::size_t size = first_piece_size;
  bool ended = false;
  while (fill(input, text, used, size, ended)) {
    const std::string_view all(text.data(), used);
    const std::size_t last_newline = all.rfind('\n');
    const bool whole_line = ended || last_newline != std::string_view::npos;
    if (size < piece_size || !whole_line) size *= 2;  // the next piece larger, or a line longer than this one
    if (!whole_line) continue;
    const std::size_t whole = ended ? used : last_newline + 1;
    const std::vector<std::string_view> parts = parts_of(all.substr(0, whole), threads);
    std::vector<parsed_part> parsed(parts.size());
    run_on_call_threads(static_cast<int>(parts.size()), static_cast<std::int64_t>(parts.size()),
                [&](int, std::int64_t k) { parsed[static_cast<std::size_t>(k)] = parse_part(parts[static_cast<std::size_t>(k)]); });
    for (const parsed_part& part : parsed) chains.add(part);
    std::memmove(text.data(), text.data() + whole, used - whole);
    used -= whole;
  }
  chains.finish();
  return out;
}

}  // namespace quorv::detail
