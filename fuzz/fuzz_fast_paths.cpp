// A differential fuzz target: every fast path of quorv against its plain
// reference or its definition, to the bit (a sum that is not a number may
// be any such value). Byte 0 picks the pair; the rest is its input.
// Any difference aborts, and so a fast path that lies is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/number_scan.h"
#include "core/lag_sums.h"
#include "core/simd/vector_form.h"
#include "core/even_series.h"
#include "core/uneven_series.h"
#include "tests/oracles.h"
#include "tests/pair_definitions.h"

namespace {

// Reads the fuzz bytes as the parameters of one comparison.
class byte_source {
 public:
  byte_source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return used_ == size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[used_++]; }
  // Raw bits half of the time (not-a-number values, infinities and
  // subnormals included), small multiples of 1/4 otherwise.
  double value() {
    if ((byte() & 1) == 0) return static_cast<std::int8_t>(byte()) / 4.0;
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits = bits << 8 | byte();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

void same_bits(const void* fast, const void* plain, std::size_t bytes) {
  if (std::memcmp(fast, plain, bytes) != 0) std::abort();
}

// The same bits, except that any not-a-number sum equals any other: when
// both operands of an add or multiply are not-a-number values, the result
// takes the sign and payload of the operand that comes first, and which one
// that is the compiler chooses, in the plain loops as much as in the fast.
void same_sums(const double* fast, const double* plain, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!(std::isnan(fast[k]) && std::isnan(plain[k])))
      same_bits(fast + k, plain + k, sizeof(double));
}

// The rest of the input as one line of text, as the reader hands it over:
// no newline inside, a NUL after it.
void check_scan(const std::uint8_t* data, std::size_t size, bool two_columns) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\n'));
  const quorv::detail::scan_format& format = two_columns ? quorv::detail::two_numbers : quorv::detail::one_number;
  double fast[2] = {1, 1};
  double plain[2] = {1, 1};
  quorv::detail::scan_record(format, text, fast[0], fast[1]);
  quorv::detail::scan_record_plain(format, text.c_str(), plain[0], plain[1]);
  same_bits(fast, plain, sizeof fast);
}

// Every form of the lag sums against the plain form, and the early stop of
// the correlation time against the leading run of the whole table.
void check_lag_sums(byte_source& in) {
  std::vector<double> d;
  while (!in.empty() && d.size() < 4000) d.push_back(in.value());
  if (d.size() < 3) return;
  const auto n = static_cast<std::int64_t>(d.size());
  const std::int64_t m = n / 3;
  std::vector<double> plain(static_cast<std::size_t>(m), 0.0);
  {
    const quorv::detail::scoped_vector_form held(quorv::detail::vector_form::plain);
    quorv::detail::lag_sums(d.data(), n, 1, m, plain.data());
  }
  const double var = in.value();
  for (const quorv::detail::vector_form form : quorv::detail::supported_vector_forms()) {
    const quorv::detail::scoped_vector_form held(form);
    std::vector<double> sums(plain.size(), 0.0);
    quorv::detail::lag_sums(d.data(), n, 1, m, sums.data());
    same_sums(sums.data(), plain.data(), plain.size());
    const std::vector<double> c = quorv::detail::autocorrelation_function(d, var, m);
    const quorv_test::correlation_by_definition expected = quorv_test::correlation_time_of_table(c);
    const quorv::detail::correlation_run run = quorv::detail::correlation_time(d, var);
    same_sums(&run.tau, &expected.tau, 1);
    if (run.length != expected.run) std::abort();
  }
}

// Any times (not numbers and infinities included, in any order), as the
// analysis may meet them after its spacing check.
std::vector<double> any_times(byte_source& in, std::size_t count) {
  std::vector<double> t;
  double now = in.value();
  while (t.size() < count) {
    t.push_back(now);
    const std::uint8_t kind = in.byte();
    if (kind % 16 == 0) {
      now = in.value();
    } else {
      double step = std::fabs(in.value());
      if (std::isnan(step)) step = 0;
      now += step;
    }
  }
  return t;
}

void check_pair_loops(byte_source& in) {
  const std::size_t count = 2 + in.byte() % 200;
  const std::vector<double> t = any_times(in, count);
  std::vector<double> dy(count);
  for (double& v : dy) v = in.value();
  const auto n = static_cast<std::int64_t>(count);
  const double var = in.value();
  const quorv::detail::lag_bins bins{in.byte() * 4 % (quorv::detail::MAX_BINS + 1), std::fabs(in.value())};

  quorv::detail::bin_sums A_expected{};
  quorv::detail::bin_counts N_expected{};
  quorv::detail::bin_by_definition(t, dy, var, bins, A_expected, N_expected);
  quorv::detail::bin_sums S{};
  for (std::size_t b = 0; b < 8; ++b) S[b] = in.value();
  const int J = in.byte() % 8;
  const std::vector<double> W_expected = quorv::detail::weights_by_definition(t, bins.width, S, J);

  for (const quorv::detail::vector_form form : quorv::detail::supported_vector_forms()) {
    const quorv::detail::scoped_vector_form held(form);
    quorv::detail::bin_sums A{};
    quorv::detail::bin_counts N{};
    quorv::detail::bin_pairs(t.data(), dy.data(), n, var, bins, A, N);
    same_sums(A.data(), A_expected.data(), A.size());
    same_bits(N.data(), N_expected.data(), sizeof N);
    std::vector<double> W(count);
    quorv::detail::pair_weights(t.data(), n, bins.width, S, J, W.data());
    same_sums(W.data(), W_expected.data(), count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  byte_source in(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
    case 1:
      check_scan(data + 1, size - 1, data[0] % 4 == 1);
      break;
    case 2:
      check_lag_sums(in);
      break;
    default:
      check_pair_loops(in);
      break;
  }
  return 0;
}
