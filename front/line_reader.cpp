// Line splitting over block reads. Memory grows only with the longest line:
// a line longer than the block makes the block grow, nothing else does.
#include "front/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "front/error.h"

namespace quorv {

namespace {

constexpr std::size_t initial_block = std::size_t{1} << 16;

struct input_state {
  std::vector<char> buffer = std::vector<char>(initial_block + 1);
  std::size_t begin = 0;    // start of the unread text
  std::size_t scanned = 0;  // [begin, scanned) is known to hold no newline
  std::size_t end = 0;      // end of the text read so far
  bool at_end = false;      // the source has nothing more to give
  bool from_memory = false;
  std::string_view memory;
};

input_state& state() {
  static input_state s;
  return s;
}

void reset(bool from_memory, std::string_view bytes) {
  input_state& s = state();
  s.buffer.assign(initial_block + 1, '\0');
  s.begin = s.scanned = s.end = 0;
  s.at_end = false;
  s.from_memory = from_memory;
  s.memory = bytes;
}

// Standard input may have been left non-blocking by whoever opened it: no
// data yet is not a failure, so wait for some.
void wait_for_input() {
  pollfd request{0, POLLIN, 0};
  while (::poll(&request, 1, -1) < 0)
    if (errno != EINTR) error(msg_read_error);
}

// Reads what the source has, up to `room` bytes; 0 means the input ended.
// A read that fails ends the run: the records before it are not the data.
std::size_t read_source(input_state& s, char* to, std::size_t room) {
  if (s.from_memory) {
    const std::size_t count = s.memory.size() < room ? s.memory.size() : room;
    std::memcpy(to, s.memory.data(), count);
    s.memory.remove_prefix(count);
    return count;
  }
  for (;;) {
    const ssize_t got = ::read(0, to, room);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      wait_for_input();
    else if (errno != EINTR)
      error(msg_read_error);
  }
}

// Moves the unread text to the front, grows the block if that text already
// fills it, and reads more behind it. One byte is always kept free for the
// terminator of a last line.
void refill(input_state& s) {
  const std::size_t pending = s.end - s.begin;
  std::memmove(s.buffer.data(), s.buffer.data() + s.begin, pending);
  s.scanned -= s.begin;
  s.begin = 0;
  s.end = pending;
  if (pending == s.buffer.size() - 1) s.buffer.resize(2 * s.buffer.size());
  const std::size_t got =
      read_source(s, s.buffer.data() + s.end, s.buffer.size() - 1 - s.end);
  if (got == 0) s.at_end = true;
  s.end += got;
}

std::string_view take_line(input_state& s, std::size_t stop) {
  char* text = s.buffer.data();
  text[stop] = '\0';
  std::string_view line(text + s.begin, stop - s.begin);
  s.begin = s.scanned = stop < s.end ? stop + 1 : s.end;
  return line;
}

}  // namespace

bool next_input_line(std::string_view& line) {
  input_state& s = state();
  for (;;) {
    const char* text = s.buffer.data();
    if (s.scanned < s.end) {
      const void* newline = std::memchr(text + s.scanned, '\n', s.end - s.scanned);
      if (newline != nullptr) {
        line = take_line(s, static_cast<std::size_t>(static_cast<const char*>(newline) - text));
        return true;
      }
      s.scanned = s.end;
    }
    if (s.at_end) {
      if (s.begin == s.end) return false;
      line = take_line(s, s.end);
      return true;
    }
    refill(s);
  }
}

std::string_view unread_input() {
  const input_state& s = state();
  return {s.buffer.data() + s.begin, s.end - s.begin};
}

void consume_input(std::size_t bytes) {
  input_state& s = state();
  s.begin += bytes;
  if (s.scanned < s.begin) s.scanned = s.begin;
}

void use_stdin_input() { reset(false, {}); }

void use_memory_input(std::string_view bytes) { reset(true, bytes); }

}  // namespace quorv
