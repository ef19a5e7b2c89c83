// The exact sum: each double split into its 53-bit integer and its binary
// exponent, the integer added into 32-bit digits kept in 64-bit words, so
// that carries wait until 2^29 additions have been made.
#include "core/exact_sum.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorv::detail {

namespace {

// Turns each finite double, or product of two, into integer pieces that add_bits places at a bit
// offset counted from 2^lowest_exponent, so no addition rounds. Digits may drift out of 0 … 2^32 −
// 1 or below zero between carries. Every reader of the digits therefore works on a carried copy,
// and the outputs that need a magnitude also negate a negative copy and carry it again. Infinities
// and not-a-number bypass the digits and gather in not_finite_, which then decides the rounded
// value.
constexpr std::uint64_t low_32 = 0xffffffffULL;
// Each addition changes a digit by less than 2^33, so 2^29 of them stay below 2^62, and with a
// carried digit under 2^32 the total still fits a signed 64-bit word.
constexpr std::int64_t additions_before_carry = std::int64_t{1} << 29;

// A finite double as negative·mantissa·2^exponent, mantissa < 2^53.
struct decomposed {
  std::uint64_t mantissa;
  int exponent;
  bool negative;
};

// Callers pass finite values only. A biased exponent of 0 (zero or subnormal) has no hidden bit
// and shares the exponent −1074 of the smallest normals. For 1.0 the result is mantissa 2^52 and
// exponent −52.
decomposed decompose(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased != 0) mantissa |= std::uint64_t{1} << 52;
  return {mantissa, (biased == 0 ? 1 : biased) - 1075, (bits >> 63) != 0};
}

void write_u32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

bool read_u32(std::span<const unsigned char> bytes, std::size_t& at, std::uint32_t& v) {
  if (at > bytes.size() || bytes.size() - at < 4) return false;
  v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(bytes[at + k]) << (8 * k);
  at += 4;
  return true;
}

}  // namespace

// bits (below 2^63) times 2^(position + lowest_exponent), position ≥ 0; each
// digit gains less than 2^33, so 2^29 additions leave room in 64 bits.
void exact_sum::add_bits(std::uint64_t bits, int position, bool negative) {
  if (bits == 0) return;
  const int q = position >> 5;
  if (q + 2 >= digit_count) {  // beyond any sum of the documented range
    const double infinity = std::numeric_limits<double>::infinity();
    not_finite_ += negative ? -infinity : infinity;
    has_not_finite_ = true;
    return;
  }
  const int r = position & 31;
  // The halves are shifted separately because bits << r could pass 64 bits. With r at most 31
  // neither half overflows, and the three digits hold every bit.
  const std::uint64_t w0 = (bits & low_32) << r;
  const std::uint64_t w1 = (bits >> 32) << r;
  const auto d0 = static_cast<std::int64_t>(w0 & low_32);
  const auto d1 = static_cast<std::int64_t>((w0 >> 32) + (w1 & low_32));
  const auto d2 = static_cast<std::int64_t>(w1 >> 32);
  auto* d = digits_.data() + q;
  if (negative) {
    d[0] -= d0;
    d[1] -= d1;
    d[2] -= d2;
  } else {
    d[0] += d0;
    d[1] += d1;
    d[2] += d2;
  }
  count_addition();
}

void exact_sum::count_addition() {
  if (++additions_ >= additions_before_carry) carry();
}

// Every digit but the last into 0 … 2^32 − 1, the carries passed up; the
// last keeps the sign.
void exact_sum::carry() {
  for (int k = 0; k + 1 < digit_count; ++k) {
    // The right shift of a negative digit rounds down, which matches the mask below: a digit of −1
    // passes up −1 and becomes 2^32 − 1, the same total.
    const std::int64_t up = digits_[k] >> 32;  // floor(digit / 2^32)
    digits_[k] = static_cast<std::int64_t>(static_cast<std::uint64_t>(digits_[k]) & low_32);
    digits_[k + 1] += up;
  }
  additions_ = 0;
}

exact_sum exact_sum::carried() const {
  exact_sum copy = *this;
  copy.carry();
  return copy;
}

void exact_sum::add(double value) {
  if (!std::isfinite(value)) {
    not_finite_ += value;
    has_not_finite_ = true;
    return;
  }
  const decomposed v = decompose(value);
  add_bits(v.mantissa, v.exponent - lowest_exponent, v.negative);
}

// A 106-bit product does not fit one word, so each 53-bit mantissa is split at bit 27 and the four
// partial products, each below 2^54, are added at offsets 0, 27, 27 and 54. Even two subnormals
// start at position −2148 + 2176 = 28, so no bit falls below digit 0.
void exact_sum::add_product(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) {
    not_finite_ += a * b;
    has_not_finite_ = true;
    return;
  }
  const decomposed x = decompose(a);
  const decomposed y = decompose(b);
  const bool negative = x.negative != y.negative;
  const int position = x.exponent + y.exponent - lowest_exponent;
  const std::uint64_t x_high = x.mantissa >> 27, x_low = x.mantissa & ((1U << 27) - 1);
  const std::uint64_t y_high = y.mantissa >> 27, y_low = y.mantissa & ((1U << 27) - 1);
  add_bits(x_low * y_low, position, negative);
  add_bits(x_low * y_high, position + 27, negative);
  add_bits(x_high * y_low, position + 27, negative);
  add_bits(x_high * y_high, position + 54, negative);
}

void exact_sum::add(const exact_sum& other) {
  // The copy is taken before this sum is touched, so adding a sum to itself works. With both sides
  // carried, the digit-wise addition counts as a single one.
  const exact_sum o = other.carried();
  carry();
  for (int k = 0; k < digit_count; ++k) digits_[k] += o.digits_[k];
  count_addition();
  if (o.has_not_finite_) {
    not_finite_ += o.not_finite_;
    has_not_finite_ = true;
  }
}

void exact_sum::subtract(const exact_sum& other) {
  const exact_sum o = other.carried();
  carry();
  for (int k = 0; k < digit_count; ++k) digits_[k] -= o.digits_[k];
  count_addition();
  if (o.has_not_finite_) {
    // Infinities do not cancel: inf − inf leaves not-a-number.
    not_finite_ -= o.not_finite_;
    has_not_finite_ = true;
  }
}

void exact_sum::add_scaled(const exact_sum& other, double factor) {
  if (!std::isfinite(factor) || other.has_not_finite_) {
    not_finite_ += (other.has_not_finite_ ? other.not_finite_ : other.rounded()) * factor;
    has_not_finite_ = true;
    return;
  }
  // The digits are multiplied as unsigned numbers, so the magnitude is scaled and the sign applied
  // in add_bits. A digit below 2^32 times a part below 2^27 stays under the 2^63 that add_bits
  // accepts.
  exact_sum magnitude = other.carried();
  const bool other_negative = magnitude.digits_[digit_count - 1] < 0;
  if (other_negative) {
    for (std::int64_t& digit : magnitude.digits_) digit = -digit;
    magnitude.carry();
  }
  const decomposed f = decompose(factor);
  const bool negative = other_negative != f.negative;
  const std::uint64_t f_high = f.mantissa >> 27, f_low = f.mantissa & ((1U << 27) - 1);
  for (int k = 0; k < digit_count; ++k) {
    const auto digit = static_cast<std::uint64_t>(magnitude.digits_[k]);
    if (digit == 0) continue;
    // digit·f_part·2^(32k + lowest + exponent + shift); a position below 0
    // holds only zero bits when every bit of `other` weighs 2^-1074 or more.
    const int position = 32 * k + f.exponent;
    for (const auto& [part, shift] : {std::pair{f_low, 0}, std::pair{f_high, 27}}) {
      std::uint64_t bits = digit * part;
      int at = position + shift;
      if (at < 0) {
        // A shift by 64 or more is undefined in C++, so such a piece is set to 0 explicitly.
        bits = -at < 64 ? bits >> -at : 0;
        at = 0;
      }
      add_bits(bits, at, negative);
    }
  }
}

double exact_sum::rounded_scaled(int scale) const {
  if (has_not_finite_) return not_finite_;
  exact_sum s = carried();
  const bool negative = s.digits_[digit_count - 1] < 0;
  if (negative) {
    for (std::int64_t& digit : s.digits_) digit = -digit;
    s.carry();
  }
  int top = digit_count - 1;
  while (top >= 0 && s.digits_[top] == 0) --top;
  // An exact zero gives +0, even when only −0.0 was added.
  if (top < 0) return 0.0;
  const auto digit = [&](int k) { return k >= 0 ? static_cast<std::uint64_t>(s.digits_[k]) : 0; };
  const std::uint64_t high = digit(top), middle = digit(top - 1), low = digit(top - 2);
  if (high == 0) return 0.0;  // never: digit `top` is the highest one not zero
  if ((high >> 32) != 0) {    // past the top digit's range: far past the largest double
    const double infinity = std::numeric_limits<double>::infinity();
    return negative ? -infinity : infinity;
  }
  const int b = 63 - std::countl_zero(high);  // the top bit of `high`, 0 … 31
  // The 64 bits from the highest set bit down, drawn from up to three digits. The upper 53 become
  // the mantissa, bit 10 is the rounding bit, and all below it only matters as zero or not.
  const std::uint64_t top64 = (high << (63 - b)) | (middle << (31 - b)) | (low >> (b + 1));
  bool sticky = (low & ((std::uint64_t{2} << b) - 1)) != 0 || (top64 & 0x3ff) != 0;
  // A tie is a tie only if every lower digit is zero, so the scan runs down until one is not.
  for (int k = top - 3; k >= 0 && !sticky; --k) sticky = s.digits_[k] != 0;
  std::uint64_t mantissa = top64 >> 11;
  // 2^53 + 1 has the rounding bit set, nothing below it and an even mantissa, so it rounds to
  // 2^53.
  const bool round_up = ((top64 >> 10) & 1) != 0 && (sticky || (mantissa & 1) != 0);
  if (round_up) ++mantissa;  // 2^53 stays exact as a double
  const int exponent = 32 * (top - 2) + lowest_exponent + b + 12 + scale;
  const double magnitude_value = std::ldexp(static_cast<double>(mantissa), exponent);
  return negative ? -magnitude_value : magnitude_value;
}

// Carrying gives equal totals equal digits whatever additions are pending. The non-finite sums are
// compared by bits because not-a-number never equals itself.
bool exact_sum::operator==(const exact_sum& other) const {
  const exact_sum a = carried(), b = other.carried();
  if (a.has_not_finite_ != b.has_not_finite_) return false;
  if (a.has_not_finite_ &&
      std::bit_cast<std::uint64_t>(a.not_finite_) != std::bit_cast<std::uint64_t>(b.not_finite_))
    return false;
  return a.digits_ == b.digits_;
}

void exact_sum::write(std::vector<unsigned char>& out) const {
  exact_sum s = carried();
  const bool negative = s.digits_[digit_count - 1] < 0;
  if (negative) {
    for (std::int64_t& digit : s.digits_) digit = -digit;
    s.carry();
  }
  // A zero sum leaves high at −1 and writes a count of 0.
  int low = 0, high = digit_count - 1;
  while (high >= 0 && s.digits_[high] == 0) --high;
  while (low < high && s.digits_[low] == 0) ++low;
  out.push_back(static_cast<unsigned char>((negative ? 1 : 0) | (has_not_finite_ ? 2 : 0)));
  const auto nf = std::bit_cast<std::uint64_t>(not_finite_);
  write_u32(out, static_cast<std::uint32_t>(nf));
  write_u32(out, static_cast<std::uint32_t>(nf >> 32));
  const int count = high < 0 ? 0 : high - low + 1;
  // The lowest index sits in the lower 16 bits and the count in the upper 16. A sum of 1.0 stores
  // index 68 and count 1, 17 bytes in all.
  write_u32(out, static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(count) << 16));
  for (int k = 0; k < count; ++k) write_u32(out, static_cast<std::uint32_t>(s.digits_[low + k]));
}

// After false, `at` may have advanced and the sum may hold only some of the digits, so neither
// should be used.
bool exact_sum::read(std::span<const unsigned char> bytes, std::size_t& at) {
  if (at >= bytes.size()) return false;
  const unsigned flags = bytes[at++];
  std::uint32_t nf_low = 0, nf_high = 0, range = 0;
  if (flags > 3 || !read_u32(bytes, at, nf_low) || !read_u32(bytes, at, nf_high) ||
      !read_u32(bytes, at, range))
    return false;
  const auto low = static_cast<int>(range & 0xffff);
  const auto count = static_cast<int>(range >> 16);
  if (low + count > digit_count - 1) return false;  // the sign digit is never written
  *this = exact_sum{};
  for (int k = 0; k < count; ++k) {
    std::uint32_t digit = 0;
    if (!read_u32(bytes, at, digit)) return false;
    digits_[low + k] = (flags & 1) != 0 ? -static_cast<std::int64_t>(digit) : digit;
  }
  has_not_finite_ = (flags & 2) != 0;
  not_finite_ = std::bit_cast<double>(static_cast<std::uint64_t>(nf_low) |
                                      (static_cast<std::uint64_t>(nf_high) << 32));
  if (!has_not_finite_ && std::bit_cast<std::uint64_t>(not_finite_) != 0) return false;
  // Digits read for a negative sum are below zero until the next carry, so the load counts as one
  // addition.
  count_addition();
  return true;
}

}  // namespace quorv::detail
