// The messages with which the program itself ends a run: a choice it does
// not know, its record limit, and failures of the system. (The data errors'
// messages belong to the analyses: src/core/data_errors.h.)
#pragma once

namespace quorv::detail {

inline constexpr const char* msg_no_valid_choice = "No valid choice";
inline constexpr const char* msg_too_many_points = "too many data points";
inline constexpr const char* msg_write_error = "write error on standard output";
inline constexpr const char* msg_read_error = "read error on standard input";
inline constexpr const char* msg_out_of_memory = "out of memory";

}  // namespace quorv::detail
