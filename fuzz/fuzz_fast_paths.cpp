// A differential fuzz target: every fast path of quorv against its plain
// reference, to the bit (a sum that is not a number may be any such value). Byte 0 picks the pair; the rest is its input.
// Any difference aborts, and so a fast path that lies is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front/number_scan.h"
#include "series/autocorrelation.h"
#include "series/pair_loops.h"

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
  const quorv::scan_format& format = two_columns ? quorv::two_numbers : quorv::one_number;
  double fast[2] = {1, 1};
  double plain[2] = {1, 1};
  quorv::scan_record(format, text, fast[0], fast[1]);
  quorv::scan_record_plain(format, text.c_str(), plain[0], plain[1]);
  same_bits(fast, plain, sizeof fast);
}

void check_lag_sums(byte_source& in) {
  std::vector<double> d;
  while (!in.empty() && d.size() < 4000) d.push_back(in.value());
  if (d.size() < 2) return;
  const int n = static_cast<int>(d.size());
  const int m = n / 3;
  std::vector<double> plain(static_cast<std::size_t>(m) + 1, 0.0);
  quorv::lag_sums_plain(d.data(), n, m, plain.data());
  using quorv::lag_kernel;
  for (const lag_kernel kernel : {lag_kernel::sse2, lag_kernel::avx2, lag_kernel::avx512}) {
    if (!quorv::lag_kernel_supported(kernel)) continue;
    std::vector<double> fast(plain.size(), 0.0);
    if (kernel == lag_kernel::sse2) quorv::lag_sums_sse2(d.data(), n, m, fast.data());
    if (kernel == lag_kernel::avx2) quorv::lag_sums_avx2(d.data(), n, m, fast.data());
    if (kernel == lag_kernel::avx512) quorv::lag_sums_avx512(d.data(), n, m, fast.data());
    same_sums(fast.data(), plain.data(), plain.size());
  }
  std::vector<double> chosen(plain.size(), 0.0);
  quorv::lag_sums(d.data(), n, m, chosen.data());
  same_sums(chosen.data(), plain.data(), plain.size());
}

// Non-decreasing times (the loops' precondition): steps of 0 or more,
// infinite ones included, never a not-a-number value.
std::vector<double> rising_times(byte_source& in, std::size_t count) {
  std::vector<double> t;
  double now = in.value();
  if (std::isnan(now)) now = 0;
  while (t.size() < count) {
    t.push_back(now);
    double step = std::fabs(in.value());
    if (std::isnan(step)) step = 0;
    now += step;
    if (std::isnan(now)) now = t.back();
  }
  return t;
}

void check_pair_loops(byte_source& in) {
  const std::size_t count = 2 + in.byte() % 200;
  const std::vector<double> t = rising_times(in, count);
  std::vector<double> dy(count);
  for (double& v : dy) v = in.value();
  const int n = static_cast<int>(count);
  const double var = in.value();
  // A bin width as the analysis forms it: 0 or more, infinite at most.
  double width = std::fabs(in.value());
  if (std::isnan(width)) width = 1;
  const quorv::lag_bins bins{in.byte() * 4 % (quorv::MAX_BINS + 1), width};

  quorv::bin_sums A_plain{};
  quorv::bin_counts N_plain{};
  quorv::bin_pairs_plain(t.data(), dy.data(), n, var, bins, A_plain, N_plain);
  auto same_bins = [&](const quorv::bin_sums& A, const quorv::bin_counts& N) {
    same_sums(A.data(), A_plain.data(), A.size());
    same_bits(N.data(), N_plain.data(), sizeof N);
  };

  quorv::bin_sums S{};
  for (std::size_t b = 0; b < 8; ++b) S[b] = in.value();
  const int J = in.byte() % 8;
  std::vector<double> W_plain(count);
  quorv::pair_weights_plain(t.data(), n, bins.width, S, J, W_plain.data());
  auto same_weights = [&](const std::vector<double>& W) {
    same_sums(W.data(), W_plain.data(), count);
  };

  using quorv::vector_width;
  for (const vector_width width : {vector_width::sse2, vector_width::avx2, vector_width::avx512}) {
    if (!quorv::vector_width_supported(width)) continue;
    quorv::bin_sums A{};
    quorv::bin_counts N{};
    quorv::bin_pairs_at(width, t.data(), dy.data(), n, var, bins, A, N);
    same_bins(A, N);
    std::vector<double> W(count);
    quorv::pair_weights_at(width, t.data(), n, bins.width, S, J, W.data());
    same_weights(W);
  }
  quorv::bin_sums A{};
  quorv::bin_counts N{};
  quorv::bin_pairs(t.data(), dy.data(), n, var, bins, A, N);
  same_bins(A, N);
  std::vector<double> W(count);
  quorv::pair_weights(t.data(), n, bins.width, S, J, W.data());
  same_weights(W);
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
