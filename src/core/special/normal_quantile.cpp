// The normal quantile function of AS 241 and fdlibm's logarithm, term by
// term as published, every operation a rounded IEEE double one.
#include "core/special/normal_quantile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorv::detail {

namespace {

// The high and the low 32 bits of a double, as fdlibm reads them.
std::int32_t high_word(double x) {
  // The shift is done on the unsigned bits and the result read as signed, so the sign bit of x
  // becomes the sign of the word; portable_log relies on that when it tests hx < 0.
  return static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(x) >> 32);
}

std::uint32_t low_word(double x) {
  return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x));
}

// Swaps the sign, exponent and top 20 fraction bits while keeping the low 32, so portable_log can
// rescale x without any rounding.
double with_high_word(double x, std::int32_t high) {
  const std::uint64_t bits = (std::uint64_t{static_cast<std::uint32_t>(high)} << 32) | low_word(x);
  return std::bit_cast<double>(bits);
}

// fdlibm's constants, as hexadecimal literals of the bits its comments give.
constexpr double ln2_hi = 0x1.62e42feep-1;             // 3fe62e42 fee00000
// ln 2 is split in two: ln2_hi ends in enough zero bits that k·ln2_hi is exact for every exponent
// k, and ln2_lo adds the rest.
constexpr double ln2_lo = 0x1.a39ef35793c76p-33;       // 3dea39ef 35793c76
constexpr double two54 = 0x1p54;                       // 43500000 00000000
constexpr double Lg1 = 0x1.5555555555593p-1;           // 3fe55555 55555593
constexpr double Lg2 = 0x1.999999997fa04p-2;           // 3fd99999 9997fa04
constexpr double Lg3 = 0x1.2492494229359p-2;           // 3fd24924 94229359
constexpr double Lg4 = 0x1.c71c51d8e78afp-3;           // 3fcc71c5 1d8e78af
constexpr double Lg5 = 0x1.7466496cb03dep-3;           // 3fc74664 96cb03de
constexpr double Lg6 = 0x1.39a09d078c69fp-3;           // 3fc39a09 d078c69f
constexpr double Lg7 = 0x1.2f112df3e5244p-3;           // 3fc2f112 df3e5244

// The three rational functions of AS 241, each numerator and denominator
// evaluated by Horner's rule from the highest coefficient, as published.
double central_ratio(double q, double r) {
  // The factor q makes the result odd about the median: p = 0.5 gives q = 0 and so exactly 0.
  const double num =
      (((((((2.5090809287301226727e+3 * r + 3.3430575583588128105e+4) * r +
            6.7265770927008700853e+4) * r + 4.5921953931549871457e+4) * r +
          1.3731693765509461125e+4) * r + 1.9715909503065514427e+3) * r +
        1.3314166789178437745e+2) * r + 3.3871328727963666080e+0) * q;
  const double den =
      (((((((5.2264952788528545610e+3 * r + 2.8729085735721942674e+4) * r +
            3.9307895800092710610e+4) * r + 2.1213794301586595867e+4) * r +
          5.3941960214247511077e+3) * r + 6.8718700749205790830e+2) * r +
        4.2313330701600911252e+1) * r + 1.0);
  return num / den;
}

// Takes r already reduced by 1.6 and gives the quantile's magnitude; normal_quantile sets the
// sign.
double intermediate_ratio(double r) {
  const double num =
      (((((((7.74545014278341407640e-4 * r + 2.27238449892691845833e-2) * r +
            2.41780725177450611770e-1) * r + 1.27045825245236838258e+0) * r +
          3.64784832476320460504e+0) * r + 5.76949722146069140550e+0) * r +
        4.63033784615654529590e+0) * r + 1.42343711074968357734e+0);
  const double den =
      (((((((1.05075007164441684324e-9 * r + 5.47593808499534494600e-4) * r +
            1.51986665636164571966e-2) * r + 1.48103976427480074590e-1) * r +
          6.89767334985100004550e-1) * r + 1.67638483018380384940e+0) * r +
        2.05319162663775882187e+0) * r + 1.0);
  return num / den;
}

double far_tail_ratio(double r) {
  const double num =
      (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r +
            1.24266094738807843860e-3) * r + 2.65321895265761230930e-2) * r +
          2.96560571828504891230e-1) * r + 1.78482653991729133580e+0) * r +
        5.46378491116411436990e+0) * r + 6.65790464350110377720e+0);
  const double den =
      (((((((2.04426310338993978564e-15 * r + 1.42151175831644588870e-7) * r +
            1.84631831751005468180e-5) * r + 7.86869131145613259100e-4) * r +
          1.48753612908506148525e-2) * r + 1.36929880922735805310e-1) * r +
        5.99832206555887937690e-1) * r + 1.0);
  return num / den;
}

}  // namespace

double portable_log(double x) {
  std::int32_t hx = high_word(x);
  int k = 0;
  if (hx < 0x00100000) {  // x < 2^-1022: zero, negative or subnormal
    // Masking off the sign makes −0 count as zero; this must precede the hx < 0 test, which would
    // turn −0 into NaN.
    if (((hx & 0x7fffffff) | static_cast<std::int32_t>(low_word(x))) == 0)
      return -std::numeric_limits<double>::infinity();
    if (hx < 0) return std::numeric_limits<double>::quiet_NaN();
    // Scaling by 2^54 makes any subnormal normal, so its exponent field can be read; k takes the
    // 54 back.
    k -= 54;
    x *= two54;
    hx = high_word(x);
  }
  if (hx >= 0x7ff00000) return x + x;
  k += (hx >> 20) - 1023;
  hx &= 0x000fffff;
  // The sum carries into bit 20 when the fraction is about sqrt(2) or more, and x is then halved
  // and k raised. For x = 3, k = 1 and the fraction is 1.5, so x becomes 0.75 and k becomes 2.
  const std::int32_t i = (hx + 0x95f64) & 0x100000;
  x = with_high_word(x, hx | (i ^ 0x3ff00000));  // x or x/2, within [sqrt(2)/2, sqrt(2))
  k += i >> 20;
  const double f = x - 1.0;
  const double dk = k;
  // Adding 2 wraps the fractions just below 2 round to 0 and 1, so one comparison covers both
  // sides of 1.
  if ((0x000fffff & (2 + hx)) < 3) {  // |f| < 2^-20
    if (f == 0) return k == 0 ? 0.0 : dk * ln2_hi + dk * ln2_lo;
    const double R = f * f * (0.5 - 0.33333333333333333 * f);
    if (k == 0) return f - R;
    // The small parts are combined first and the large k·ln2_hi comes last, so that their low bits
    // are not lost early.
    return dk * ln2_hi - ((R - dk * ln2_lo) - f);
  }
  // With s = f/(2 + f), ln(1 + f) = ln(1 + s) − ln(1 − s) = 2s + s·R, where R is a polynomial in
  // s².
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  const double R = t2 + t1;
  // The OR is positive only when neither difference is negative, that is for fractions from about
  // 1.38 to 1.42; there f²/2 is split off explicitly.
  if (((hx - 0x6147a) | (0x6b851 - hx)) > 0) {
    const double hfsq = 0.5 * f * f;
    if (k == 0) return f - (hfsq - s * (hfsq + R));
    return dk * ln2_hi - ((hfsq - (s * (hfsq + R) + dk * ln2_lo)) - f);
  }
  if (k == 0) return f - s * (f - R);
  return dk * ln2_hi - ((s * (f - R) - dk * ln2_lo) - f);
}

double normal_quantile(double p) {
  // Written as a negation so that a NaN, which fails both comparisons, is rejected too.
  if (!(p >= 0 && p <= 1)) return std::numeric_limits<double>::quiet_NaN();
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) return central_ratio(q, 0.180625 - q * q);
  // The end points leave before the tail formula, where an infinite r would give infinity over
  // infinity.
  if (p == 0) return -std::numeric_limits<double>::infinity();
  if (p == 1) return std::numeric_limits<double>::infinity();
  // Works on the smaller tail: p = 0.01 gives r = sqrt(4.605) ≈ 2.146, then a magnitude of about
  // 2.326, returned as −2.326.
  const double r = std::sqrt(-portable_log(q < 0 ? p : 1.0 - p));
  const double x = r <= 5.0 ? intermediate_ratio(r - 1.6) : far_tail_ratio(r - 5.0);
  return q < 0 ? -x : x;
}

}  // namespace quorv::detail
