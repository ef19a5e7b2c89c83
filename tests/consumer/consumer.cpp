// A program outside the project that links the installed library: the short
// summary of the series 1 … 6, then the error for a single value.
#include <cstdio>
#include <vector>

#include <quorv/quorv.hpp>

int main() {
  const std::vector<double> rising = {1, 2, 3, 4, 5, 6};
  const quorv::series_summary s = quorv::summarize_series(rising);
  std::printf("%10.8G  %10.8G  %10.8G\n", s.mean, s.corrected_error_divisor_n, s.transient);
  try {
    quorv::summarize_series(std::vector<double>{1});
  } catch (const quorv::data_error& e) {
    std::printf("%s\n", e.what());
  }
}
