// The little-endian byte forms of the accumulators: counts as u64, doubles
// as their bits, exact sums as exact_sum writes them.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/exact_sum.h"

namespace quorv::detail {

class byte_writer {
 public:
  void bytes(std::span<const unsigned char> b) {
    for (const unsigned char c : b) out.push_back(c);
  }
  void u64(std::uint64_t v) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<unsigned char>(v >> (8 * k)));
  }
  void number(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
  void values(std::span<const double> v) {
    u64(v.size());
    for (const double x : v) number(x);
  }
  void sums(std::span<const exact_sum> v) {
    for (const exact_sum& s : v) s.write(out);
  }
  std::vector<unsigned char> out;
};

// Reads what byte_writer wrote; a read past the end throws
// std::invalid_argument.
class byte_reader {
 public:
  // `what` begins the message of every refusal.
  byte_reader(std::span<const unsigned char> b, std::string what)
      : in(b), what(std::move(what)) {}
  std::uint64_t u64() {
    if (in.size() - at < 8) throw std::invalid_argument(what + "the bytes end early");
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < 8; ++k) v |= static_cast<std::uint64_t>(in[at + k]) << (8 * k);
    at += 8;
    return v;
  }
  double number() { return std::bit_cast<double>(u64()); }
  std::int64_t count(std::int64_t most) {
    const std::uint64_t v = u64();
    if (v > static_cast<std::uint64_t>(most))
      throw std::invalid_argument(what + "a count out of range");
    return static_cast<std::int64_t>(v);
  }
  std::vector<double> values(std::int64_t most) {
    std::vector<double> v(static_cast<std::size_t>(count(most)));
    for (double& x : v) x = number();
    return v;
  }
  void sums(std::span<exact_sum> v) {
    for (exact_sum& s : v)
      if (!s.read(in, at)) throw std::invalid_argument(what + "a damaged exact sum");
  }
  std::span<const unsigned char> in;
  std::size_t at = 0;
  std::string what;
};

}  // namespace quorv::detail
