// An exact sum of doubles and of products of doubles: a fixed-point number
// wide enough for every such value, so that the total does not depend on
// the order of the additions and is rounded once, at the end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quorv::detail {

// The sum of any number (below 2^62) of doubles and products of two doubles,
// held exactly as a two's-complement number in base 2^32 from 2^-2176 (below
// the least product of two subnormals, 2^-2148) to 2^2304 (above 2^64 times
// the largest double squared). Values that are not finite are
// summed apart in plain double arithmetic, whose result (an infinity or
// not-a-number) is then the rounded value: the same whatever the order.
class exact_sum {
 public:
  static constexpr int digit_count = 140;
  static constexpr int lowest_exponent = -2176;  // the weight of digit 0's lowest bit

  void add(double value);
  void add_product(double a, double b);  // a·b exactly
  void add(const exact_sum& other);
  void subtract(const exact_sum& other);
  // other·factor exactly. Every nonzero bit of `other` must weigh at least
  // 2^-1074, as in any sum of doubles (not of products); lower bits would
  // fall below the range and are dropped.
  void add_scaled(const exact_sum& other, double factor);

  // The sum rounded to the nearest double, ties to even (below the normal
  // range: rounded to 53 bits first, then to the subnormal); ±inf past the
  // largest double; the sum of the values that are not finite, when any is.
  double rounded() const { return rounded_scaled(0); }
  // The sum times 2^exponent, rounded once (exact before the rounding).
  double rounded_scaled(int exponent) const;

  bool operator==(const exact_sum& other) const;

  // The serialised form: the non-finite sum, then the lowest and highest
  // digits that are not zero, then those digits (each as 4 little-endian
  // bytes, the last one signed).
  void write(std::vector<unsigned char>& out) const;
  // Reads what write() wrote from bytes[at …], advancing `at`; false when
  // the bytes end early or hold no such form.
  bool read(std::span<const unsigned char> bytes, std::size_t& at);

 private:
  void add_bits(std::uint64_t bits, int position, bool negative);
  void count_addition();
  void carry();
  exact_sum carried() const;

  std::array<std::int64_t, digit_count> digits_{};
  std::int64_t additions_ = 0;  // since the digits were last carried
  double not_finite_ = 0;       // the sum of the values that are not finite
  bool has_not_finite_ = false;
};

}  // namespace quorv::detail
