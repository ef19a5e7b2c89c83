// The messages of the data errors that the analyses raise as
// quorv::data_error; the program reports them with the same texts.
#pragma once

namespace quorv::detail {

inline constexpr const char* msg_not_enough_data = "not enough data";
inline constexpr const char* msg_not_monotonous = "data not monotonous";
inline constexpr const char* msg_zero_error = "error cannot be zero for weighting!";

}  // namespace quorv::detail
