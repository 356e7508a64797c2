#pragma once
// Reads a packed stream back as its list of commands, so tests can check which
// form the encoder chose for a match, not only that the bytes round-trip.

#include <cstdint>
#include <span>
#include <vector>

namespace codec_test {

struct Command {
  int form = 0;              // command bytes: 1 literal run or stop, 2, 3 or 4 for a match
  uint32_t literals = 0;
  uint32_t length = 0;       // match length, 0 for a literal run or stop
  uint32_t distance = 0;
  uint32_t match_start = 0;  // output position where the match's bytes begin
  bool stop = false;
};

// False when the stream is cut short inside a command.
inline bool TraceCommands(std::span<const uint8_t> s, std::vector<Command>& out) {
  out.clear();
  std::size_t i = 5;
  uint32_t produced = 0;
  while (i < s.size()) {
    Command c;
    const uint32_t b0 = s[i];
    if (b0 < 0x80) {
      if (i + 2 > s.size()) return false;
      c = {2, b0 & 3, ((b0 >> 2) & 7) + 3, ((b0 & 0x60) << 3) + s[i + 1] + 1u};
    } else if (b0 < 0xC0) {
      if (i + 3 > s.size()) return false;
      c = {3, uint32_t{s[i + 1]} >> 6, (b0 & 0x3F) + 4, ((s[i + 1] & 0x3Fu) << 8) + s[i + 2] + 1u};
    } else if (b0 < 0xE0) {
      if (i + 4 > s.size()) return false;
      c = {4, b0 & 3, ((b0 & 0x0C) << 6) + s[i + 3] + 5u,
           ((b0 & 0x10) << 12) + (uint32_t{s[i + 1]} << 8) + s[i + 2] + 1u};
    } else if (b0 < 0xFC) {
      c = {1, ((b0 & 0x1F) + 1) * 4, 0, 0};
    } else {
      c = {1, b0 & 3, 0, 0};
      c.stop = true;
    }
    i += static_cast<std::size_t>(c.form) + c.literals;
    if (i > s.size()) return false;
    c.match_start = produced + c.literals;
    produced += c.literals + c.length;
    out.push_back(c);
    if (c.stop) break;
  }
  return true;
}

}  // namespace codec_test
