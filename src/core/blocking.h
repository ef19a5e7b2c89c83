// The blocking analysis of H. Flyvbjerg and H. G. Petersen ("Error
// estimates on averages of correlated data", J. Chem. Phys. 91 (1989)
// 461–466), streaming and mergeable, with the automatic choice of the block
// level of M. Jonsson ("Standard error estimation by an automated blocking
// method", Phys. Rev. E 98 (2018) 043304).
//
// Level 0 is the series; level k + 1 takes the means (x_2i + x_2i+1)/2 of
// successive pairs of level k, an unpaired last value waiting for its
// partner. Each level keeps its count, the sums of its values, of their
// squares and of the products of neighbours, in the frame of a shift c (the
// first value seen), so that the sums stay of the size of the fluctuations.
// Memory: one such row per level, O(log N).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorv::detail {

// What blocking gives: σ = sqrt(s_j²/n_j) at the chosen level j, where
// s_j² is the variance of that level's values (divisor n_j).
struct blocking_estimate {
  double error;         // NaN when fewer than two levels hold two values
  std::int64_t level;   // j
  std::int64_t levels;  // d: the levels of two values or more
  bool found;           // false when no level passed the test: the last level is given
};

class blocking_accumulator {
 public:
  void add(double value);
  // The same for each value in turn; `scratch` holds values.size()/2 + 1
  // doubles, the pair means of a level on their way to the next.
  void add(std::span<const double> values, std::span<double> scratch);

  // Appends the blocking of the segment that follows. Each segment is
  // blocked from its own start: at the seam, the unpaired value that the
  // earlier part holds at a level is dropped (at most one per level), the
  // neighbours across it are paired. The later part's sums are moved into
  // this part's frame in double arithmetic: for a fixed tree of merges the
  // result is the same bits every time, another tree may differ in the
  // last bits.
  void merge(const blocking_accumulator& later);

  // Jonsson's choice: with γ_k = Σ_i (x_i − μ)(x_{i+1} − μ)/n_k over level k
  // (μ the mean of the series) and M_j = Σ_{k=j}^{d−1} n_k·(γ_k/s_k²)², the
  // first level j whose M_j is below the 0.99 quantile of χ² with d − j
  // degrees of freedom.
  blocking_estimate estimate(double mean) const;

  // Each level's count n_k and Σ (x_i − mean)² over its values, from level
  // 0 on, while a level holds at least `fewest` values.
  struct level_spread {
    std::int64_t count;
    double squares;
  };
  std::vector<level_spread> spreads(double mean, std::int64_t fewest) const;

  void write(std::vector<unsigned char>& out) const;
  bool read(std::span<const unsigned char> bytes, std::size_t& at);

  // Room for every level a count below 2^63 reaches, so that add never allocates.
  void reserve_levels() { levels_.reserve(64); }

  bool operator==(const blocking_accumulator& other) const = default;

 private:
  struct level_sums {
    std::int64_t count = 0;
    double sum = 0;          // Σ y
    double squares = 0;      // Σ y²
    double neighbours = 0;   // Σ y_i·y_{i+1}
    double first = 0;
    double last = 0;
    double waiting = 0;      // the unpaired value, when has_waiting
    bool has_waiting = false;

    bool operator==(const level_sums& other) const = default;
  };
  // The values of `level`, y[0 … n − 1], taken in turn; their pair means
  // written to pairs[0 …] (which may be y itself); returns their number.
  std::size_t take_level(const double* y, std::size_t n, double shift, std::size_t level,
                         double* pairs);

  double shift_ = 0;
  bool started_ = false;
  std::vector<level_sums> levels_;
};

// The 0.99 quantile of χ² with `degrees` degrees of freedom (≥ 1), by
// bisection of the regularised incomplete gamma function.
double chi_square_99(std::int64_t degrees);

}  // namespace quorv::detail
