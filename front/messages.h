// The complete set of messages a run can end with, shared by the program's
// report and the library's exceptions, which carry the same texts.
#pragma once

namespace quorv {

inline constexpr const char* msg_no_valid_choice = "No valid choice";
inline constexpr const char* msg_too_many_points = "too many data points";
inline constexpr const char* msg_not_enough_data = "not enough data";
inline constexpr const char* msg_not_monotonous = "data not monotonous";
inline constexpr const char* msg_zero_error = "error cannot be zero for weighting!";
inline constexpr const char* msg_write_error = "write error on standard output";
inline constexpr const char* msg_read_error = "read error on standard input";
inline constexpr const char* msg_out_of_memory = "out of memory";

}  // namespace quorv
