// Standard input as a sequence of lines, read in large blocks.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorv {

// The most text kept of one line: a mebibyte from its first character that
// is not white space.
inline constexpr std::size_t long_line_limit = std::size_t{1} << 20;

// The next line of input, without its newline. The text is NUL-terminated
// (the terminator stands where the newline was), so it can go straight to
// the C library's scan. It stays valid until the next call. A last line
// without a newline is a line; an empty input has none. Once the input has
// ended this returns false, on every later call too, as a stream's
// end-of-file indicator would. A read that fails ends the run through
// error().
//
// A line longer than the reader's block is given as what the scan can use
// of it: without its leading white space, with each inner run of white
// space as one blank, up to its first NUL, and no more than long_line_limit
// bytes of that; the rest of the line is read and dropped. A line that fits
// in the block is given as it is. Either way it scans to the same values
// as the whole line would, unless its text passes the limit.
bool next_input_line(std::string_view& line);

// The text read so far and not yet taken as lines, as one view into the
// current block (possibly empty, possibly ending inside a line). A reader
// that can see whole lines in it may take them straight from the block and
// then tell how many bytes it took with consume_input; next_input_line goes
// on after them.
std::string_view unread_input();
void consume_input(std::size_t bytes);

// Reading from file descriptor 0 is the default. Tests and fuzzers read
// from a buffer in memory instead; `bytes` must outlive the reading.
void use_stdin_input();
void use_memory_input(std::string_view bytes);

}  // namespace quorv
