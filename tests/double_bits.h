// The bit pattern of a double, for tests that compare results to the bit.
#pragma once

#include <bit>
#include <cstdint>

namespace quorv::detail {

inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

}  // namespace quorv::detail
