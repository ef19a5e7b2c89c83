// An input as a sequence of lines, read in large blocks.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quorv::detail {

// The most text kept of one line: a mebibyte from its first character that
// is not white space.
inline constexpr std::size_t long_line_limit = std::size_t{1} << 20;

// The lines of a file descriptor (standard input for the program) or of
// bytes in memory (tests, fuzzers). A run makes one and hands it to each
// analysis in turn, so that the input is read once: once it has ended,
// every later read finds it at its end.
class input_reader {
 public:
  explicit input_reader(int descriptor);
  // `bytes` must outlive the reader.
  explicit input_reader(std::string_view bytes);

  // The next line of input, without its newline. The text is
  // NUL-terminated (the terminator stands where the newline was), so it
  // can go straight to the C library's scan. It stays valid until the next
  // call. A last line without a newline is a line; an empty input has
  // none. Once the input has ended this returns false, on every later call
  // too, as a stream's end-of-file indicator would. A read that fails ends
  // the run through error().
  //
  // A line longer than the reader's block is given as what the scan can
  // use of it: without its leading white space, with each inner run of
  // white space as one blank, up to its first NUL, and no more than
  // long_line_limit bytes of that; the rest of the line is read and
  // dropped. A line that fits in the block is given as it is. Either way it
  // scans to the same values as the whole line would, unless its text
  // passes the limit.
  bool next_line(std::string_view& line);

  // Up to `room` bytes of the input not yet given as lines, into `to`: what
  // the block holds first, then the source; 0 once the input has ended. For
  // readers of their own grammar, which take the rest of the input in
  // large pieces. A read that fails ends the run through error().
  std::size_t read_bytes(char* to, std::size_t room);

  static constexpr std::size_t block_size = std::size_t{1} << 16;

  // The reader's own state, named here for the helpers of line_reader.cpp.

  // The text of a line that did not fit in the block, as the scan sees it.
  // The scan skips white space before a number and treats any run of it
  // between numbers as one blank, and its C string ends at a NUL; so a line
  // scans the same when its leading white space is dropped, each inner run
  // is kept as one blank and nothing after a NUL is kept. Only the bound of
  // long_line_limit bytes on what is kept can change a value, and only for
  // a line with more than that much text.
  struct long_line {
    std::vector<char> text;  // long_line_limit + 1 bytes, once a long line comes
    std::size_t size = 0;
    bool active = false;     // the current line did not fit in the block
    bool ended = false;      // a NUL or the bound ended the kept text
  };

  struct state {
    std::vector<char> buffer;  // block_size + 1 bytes, from the first read on
    std::size_t begin = 0;    // start of the unread text
    std::size_t scanned = 0;  // [begin, scanned) is known to hold no newline
    std::size_t end = 0;      // end of the text read so far
    bool at_end = false;      // the source has nothing more to give
    int descriptor = -1;
    bool from_memory = false;
    std::string_view memory;
    long_line kept;
  };

 private:
  state s_;
};

}  // namespace quorv::detail
