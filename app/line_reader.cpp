// Line splitting over block reads, in bounded memory: the block never grows,
// and of a line too long for it only what the scan can use is kept.
#include "app/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "app/error.h"
#include "app/number_scan.h"

namespace quorv::detail {

namespace {

// Standard input may have been left non-blocking by whoever opened it: no
// data yet is not a failure, so wait for some.
void wait_for_input(int descriptor) {
  pollfd request{descriptor, POLLIN, 0};
  while (::poll(&request, 1, -1) < 0)
    if (errno != EINTR) error(msg_read_error);
}

// Reads what the source has, up to `room` bytes; 0 means the input ended.
// A read that fails ends the run: the records before it are not the data.
std::size_t read_source(input_reader::state& s, char* to, std::size_t room) {
  if (s.from_memory) {
    const std::size_t count = s.memory.size() < room ? s.memory.size() : room;
    std::memcpy(to, s.memory.data(), count);
    s.memory.remove_prefix(count);
    return count;
  }
  for (;;) {
    const ssize_t got = ::read(s.descriptor, to, room);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      wait_for_input(s.descriptor);
    else if (errno != EINTR)
      error(msg_read_error);
  }
}

// Moves the unread text to the front and reads more behind it. One byte is
// always kept free for the terminator of a last line. The block is taken
// at the first read, inside the run, so that a lack of memory for it ends
// the run with the report.
void refill(input_reader::state& s) {
  if (s.buffer.empty()) s.buffer.resize(input_reader::block_size + 1);
  const std::size_t pending = s.end - s.begin;
  std::memmove(s.buffer.data(), s.buffer.data() + s.begin, pending);
  s.scanned -= s.begin;
  s.begin = 0;
  s.end = pending;
  const std::size_t got = read_source(s, s.buffer.data() + s.end, input_reader::block_size - s.end);
  if (got == 0) s.at_end = true;
  s.end += got;
}

// Adds what the scan can use of the piece [p, end) of a long line.
void keep_scannable(input_reader::long_line& kept, const char* p, const char* const end) {
  char* const text = kept.text.data();
  while (p != end && !kept.ended) {
    if (*p == '\0' || kept.size == long_line_limit) {
      kept.ended = true;
    } else if (is_scan_space(*p)) {
      if (kept.size != 0 && text[kept.size - 1] != ' ') text[kept.size++] = ' ';
      while (p != end && is_scan_space(*p)) ++p;
    } else {
      text[kept.size++] = *p++;
    }
  }
}

// The block holds part of one line and no newline: what the scan can use of
// it is kept, and the whole block is free for the rest of the line.
void spill_long_line(input_reader::state& s) {
  input_reader::long_line& kept = s.kept;
  if (kept.text.empty()) kept.text.resize(long_line_limit + 1);
  kept.active = true;
  keep_scannable(kept, s.buffer.data() + s.begin, s.buffer.data() + s.end);
  s.begin = s.scanned = s.end;
}

// A line that fits in the block, given in place.
std::string_view take_line(input_reader::state& s, std::size_t stop) {
  char* text = s.buffer.data();
  text[stop] = '\0';
  std::string_view line(text + s.begin, stop - s.begin);
  s.begin = s.scanned = stop < s.end ? stop + 1 : s.end;
  return line;
}

// A long line that ends at `stop` in the block, given as its kept text.
std::string_view take_long_line(input_reader::state& s, std::size_t stop) {
  input_reader::long_line& kept = s.kept;
  keep_scannable(kept, s.buffer.data() + s.begin, s.buffer.data() + stop);
  s.begin = s.scanned = stop < s.end ? stop + 1 : s.end;
  kept.text[kept.size] = '\0';
  const std::string_view line(kept.text.data(), kept.size);
  kept.size = 0;
  kept.active = kept.ended = false;
  return line;
}

std::string_view take_any_line(input_reader::state& s, std::size_t stop) {
  return s.kept.active ? take_long_line(s, stop) : take_line(s, stop);
}

}  // namespace

input_reader::input_reader(int descriptor) { s_.descriptor = descriptor; }

input_reader::input_reader(std::string_view bytes) {
  s_.from_memory = true;
  s_.memory = bytes;
}

bool input_reader::next_line(std::string_view& line) {
  state& s = s_;
  for (;;) {
    const char* text = s.buffer.data();
    if (s.scanned < s.end) {
      const void* newline = std::memchr(text + s.scanned, '\n', s.end - s.scanned);
      if (newline != nullptr) {
        line = take_any_line(s, static_cast<std::size_t>(static_cast<const char*>(newline) - text));
        return true;
      }
      s.scanned = s.end;
    }
    if (s.at_end) {
      if (s.begin == s.end && !s.kept.active) return false;
      line = take_any_line(s, s.end);
      return true;
    }
    if (s.kept.active || s.end - s.begin == input_reader::block_size) spill_long_line(s);
    refill(s);
  }
}

std::size_t input_reader::read_bytes(char* to, std::size_t room) {
  state& s = s_;
  if (s.end > s.begin) {
    const std::size_t count = s.end - s.begin < room ? s.end - s.begin : room;
    std::memcpy(to, s.buffer.data() + s.begin, count);
    s.begin += count;
    s.scanned = s.begin > s.scanned ? s.begin : s.scanned;
    return count;
  }
  if (s.at_end || room == 0) return 0;
  const std::size_t got = read_source(s, to, room);
  if (got == 0) s.at_end = true;
  return got;
}

}  // namespace quorv::detail
