// The byte-pair stream (0x46 0xFB):
//
//   5 bytes    header
//   1 byte     escape byte E
//   1 byte     pair count N
//   3N bytes   pair definitions: code, first byte, second byte
//   rest       coded bytes
//
// A code stands for its first byte's expansion followed by its second byte's, where
// a byte that is itself a code expands again. A code may be defined with the value
// of E; it is then a code, and the stream has no escape. Otherwise E followed by 0
// ends the stream and E followed by any other byte writes that byte.
//
// Codes come from the file, so one may name itself, directly or through others, and
// a few levels of pairs can stand for more bytes than memory holds. The table is
// checked for cycles once, each code's length is known before it is written, and
// expansion uses a stack bounded by the number of codes, never recursion.

#include <platform/bytes.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/fatal.h"
#include "gfxpak/streams.h"

namespace gfxpak {
namespace {

constexpr std::size_t kTableStart = 7;
// Expansion lengths are only compared with the 24-bit declared size; saturating
// well above it keeps 255 levels of doubling from overflowing.
constexpr uint64_t kLengthCap = uint64_t{1} << 32;

[[noreturn]] void Corrupt(const std::string& name, const char* what) {
  Fatal("file '%s' is corrupt (byte-pair stream: %s)", name.c_str(), what);
}

struct PairTable {
  std::array<bool, 256> is_code{};
  std::array<uint8_t, 256> first{};
  std::array<uint8_t, 256> second{};
  std::array<uint64_t, 256> length{};  // bytes a code expands to, capped
};

uint64_t LengthOf(const PairTable& table, uint8_t byte) {
  return table.is_code[byte] ? table.length[byte] : 1;
}

// Works out every code's expansion length, depth first with an explicit stack, and
// refuses a code that reaches itself.
void MeasureCodes(PairTable& table, const std::string& name) {
  enum : uint8_t { kNew, kOpen, kDone };
  std::array<uint8_t, 256> state{};
  std::vector<uint8_t> stack;
  stack.reserve(257);
  for (unsigned root = 0; root < 256; ++root) {
    if (!table.is_code[root] || state[root] == kDone) continue;
    stack.push_back(static_cast<uint8_t>(root));
    while (!stack.empty()) {
      const uint8_t code = stack.back();
      if (state[code] == kNew) {
        state[code] = kOpen;
        for (const uint8_t part : {table.first[code], table.second[code]}) {
          if (!table.is_code[part]) continue;
          if (state[part] == kOpen) Corrupt(name, "a pair code expands to itself");
          if (state[part] == kNew) stack.push_back(part);
        }
        continue;
      }
      stack.pop_back();
      if (state[code] == kDone) continue;  // pushed twice, measured already
      const uint64_t total =
          LengthOf(table, table.first[code]) + LengthOf(table, table.second[code]);
      table.length[code] = total < kLengthCap ? total : kLengthCap;
      state[code] = kDone;
    }
  }
}

}  // namespace

std::vector<uint8_t> UnpackBytePair(std::span<const uint8_t> packed, const std::string& name) {
  if (packed.size() < kStreamHeaderSize || packed[0] != kBytePairKind || packed[1] != 0xFB) {
    Fatal("file '%s' is not compressed", name.c_str());
  }
  const uint32_t size = platform::LoadBE24(packed.data() + 2);
  if (packed.size() < kTableStart) Corrupt(name, "the pair table is cut short");
  const uint8_t escape = packed[5];
  const std::size_t pairs = packed[6];
  if (packed.size() - kTableStart < 3 * pairs) Corrupt(name, "the pair table is cut short");

  // A code defined twice takes its last definition, as a table filled in order would.
  PairTable table;
  for (std::size_t i = 0; i < pairs; ++i) {
    const uint8_t* def = packed.data() + kTableStart + 3 * i;
    table.is_code[def[0]] = true;
    table.first[def[0]] = def[1];
    table.second[def[0]] = def[2];
  }
  MeasureCodes(table, name);

  std::vector<uint8_t> out;
  out.reserve(size);
  std::vector<uint8_t> stack;
  stack.reserve(258);
  std::size_t pos = kTableStart + 3 * pairs;
  bool ended = false;
  while (pos < packed.size()) {
    const uint8_t byte = packed[pos++];
    if (table.is_code[byte]) {
      if (table.length[byte] > size - out.size()) Corrupt(name, "codes write past the declared size");
      // Second byte below first: the first comes off the stack first. Each code
      // replaces itself by two entries, so the stack never holds more than one
      // entry per nesting level plus one, and levels are at most the 256 codes.
      stack.push_back(byte);
      while (!stack.empty()) {
        const uint8_t top = stack.back();
        stack.pop_back();
        if (table.is_code[top]) {
          stack.push_back(table.second[top]);
          stack.push_back(table.first[top]);
        } else {
          out.push_back(top);
        }
      }
      continue;
    }
    if (byte == escape) {
      if (pos >= packed.size()) Corrupt(name, "the stream ends inside an escape");
      const uint8_t next = packed[pos++];
      if (next == 0) {
        ended = true;
        break;
      }
      if (out.size() >= size) Corrupt(name, "codes write past the declared size");
      out.push_back(next);
      continue;
    }
    if (out.size() >= size) Corrupt(name, "codes write past the declared size");
    out.push_back(byte);
  }
  // Without an end mark (the only way when E is itself a code) the coded bytes
  // running out ends the stream, but only a complete output is accepted.
  if (out.size() != size) {
    Corrupt(name, ended ? "the end mark comes before the declared size"
                        : "the coded bytes run out before the declared size");
  }
  return out;
}

}  // namespace gfxpak
