// One fuzz input as a whole run of quorv: option letters and standard input
// both come from the input's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorv_fuzz {

// Sends standard output to /dev/null, where results cannot fail to be
// written: a write error would be a finding of the test harness, not of quorv.
void silence_stdout();

// Runs quorv in-process on one input. Byte 0 says how many letters follow
// (1 + byte % 4); each of those bytes picks a letter of `alphabet`; the rest
// is standard input. An `alphabet` that begins with two hyphens is a long
// option instead, run alone, byte 0 picking its value. A run must end with
// status 0 or 1, nothing else.
void run_input(const char* alphabet, const std::uint8_t* data, std::size_t size);

}  // namespace quorv_fuzz
