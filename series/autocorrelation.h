// The raw autocorrelation sums: for each lag, the sum of d(j)·d(j + lag)
// over the deviations d from the mean, accumulated in increasing j.
#pragma once

#include <cstdint>
#include <vector>

#include "series/vector_form.h"

namespace quorv::detail {

// A series of deviations d[0] … d[n − 1], ready for its lag sums in one
// form (which must be supported: vector_form_supported). It reads d in place
// and, once it has summed enough lags for the copy to pay, from eight
// aligned copies (the 512-bit form only). d must outlive it.
class lag_series {
 public:
  lag_series(vector_form form, const double* d, std::int64_t n);
  lag_series(const lag_series&) = delete;
  lag_series& operator=(const lag_series&) = delete;

  // sums[i − first] = d[0]·d[i] + d[1]·d[1 + i] + … + d[n − 1 − i]·d[n − 1],
  // added one rounded product after another in that order, for every lag
  // i = first … last (1 ≤ first ≤ last < n). Every form gives the same bits.
  void sum(std::int64_t first, std::int64_t last, double* sums);

 private:
  vector_form form_;
  const double* d_;
  std::int64_t n_;
  std::int64_t lags_summed_ = 0;
  std::vector<double> copies_;       // empty until they pay
  const double* aligned_ = nullptr;  // the first copy, within copies_
};

// The same for one range of lags, on its own.
void lag_sums(vector_form form, const double* d, std::int64_t n, std::int64_t first,
              std::int64_t last, double* sums);

// How many consecutive lags one block of `form` sums side by side: a caller
// that stops early loses the least work when it asks for this many at a time.
std::int64_t lag_block(vector_form form);

}  // namespace quorv::detail
