#include <cstring>
#include <new>

#include "codec/packed_commands.h"
#include "codec/packed_stream.h"
#include "platform/bytes.h"

namespace codec {

bool IsPacked(std::span<const uint8_t> data) {
  return data.size() >= 2 && data[0] == kPackedMagic0 && data[1] == kPackedMagic1;
}

uint32_t GetUnpackedSize(std::span<const uint8_t> data) {
  if (data.size() < kHeaderSize || !IsPacked(data)) return 0;
  return platform::LoadBE24(data.data() + 2);
}

namespace {

// Room past the declared size, so that the fast path may copy in whole words and
// run a little past a command's end; those bytes are overwritten by the commands
// that follow or cut off at the end.
constexpr std::size_t kSlack = 32;
constexpr std::size_t kMaxExpansion = 257;

inline void Copy8(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 8); }
inline void Copy16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 16); }

// Appends a match of `length` bytes that starts `distance` bytes before `op`. The
// stream means a byte-by-byte copy, so a distance shorter than the length repeats
// the last `distance` bytes; wider copies are used only where they give the same
// bytes. May write up to 15 bytes past the match (into the slack).
inline void CopyMatchFast(uint8_t* op, std::size_t distance, std::size_t length) {
  const uint8_t* from = op - distance;
  if (distance >= 16) {
    // Each 16-byte step reads only bytes written before it.
    Copy16(op, from);
    for (std::size_t k = 16; k < length; k += 16) Copy16(op + k, from + k);
  } else if (distance >= 8) {
    Copy8(op, from);
    for (std::size_t k = 8; k < length; k += 8) Copy8(op + k, from + k);
  } else if (distance == 1) {
    std::memset(op, *from, length);
  } else {
    for (std::size_t k = 0; k < length; ++k) op[k] = from[k];
  }
}

// One command's fields. A match carries its literals first; a literal run and
// the stop command carry only literals.
enum class CommandKind { kMatch, kLiteralRun, kStop };
struct Command {
  CommandKind kind;
  std::size_t size;  // command bytes, before its literals
  std::size_t literals;
  std::size_t length;  // of a match
  std::size_t distance;
};

// Bytes the command starting with `b0` takes before its literals.
inline std::size_t CommandSize(uint32_t b0) { return b0 < 0x80 ? 2 : b0 < 0xC0 ? 3 : b0 < 0xE0 ? 4 : 1; }

// Decodes the command at `ip`; CommandSize(ip[0]) bytes must be readable.
inline Command DecodeCommand(const uint8_t* ip) {
  const uint32_t b0 = ip[0];
  if (b0 < 0x80) {
    return {CommandKind::kMatch, 2, b0 & 3, ((b0 >> 2) & 7) + 3, ((b0 & 0x60) << 3) + ip[1] + 1u};
  }
  if (b0 < 0xC0) {
    const uint32_t b1 = ip[1];
    return {CommandKind::kMatch, 3, b1 >> 6, (b0 & 0x3F) + 4, ((b1 & 0x3F) << 8) + ip[2] + 1u};
  }
  if (b0 < 0xE0) {
    return {CommandKind::kMatch, 4, b0 & 3, ((b0 & 0x0C) << 6) + ip[3] + 5u,
            ((b0 & 0x10) << 12) + (uint32_t{ip[1]} << 8) + ip[2] + 1u};
  }
  if (b0 < 0xFC) return {CommandKind::kLiteralRun, 1, ((b0 & 0x1F) + 1) * 4, 0, 0};
  return {CommandKind::kStop, 1, b0 & 3, 0, 0};
}

}  // namespace

bool UnpackTo(std::span<const uint8_t> packed, std::vector<uint8_t>& out) {
  if (packed.size() < kHeaderSize || !IsPacked(packed)) return false;
  const uint32_t size = platform::LoadBE24(packed.data() + 2);
  if (size == 0) return false;
  // No command yields more than 257 bytes per byte of it (a four-byte match of
  // 1,028 bytes), so a larger declared size cannot be produced: refuse it before
  // allocating room for it.
  if (size > kMaxExpansion * (packed.size() - kHeaderSize)) return false;

  std::vector<uint8_t> result;
  try {
    result.resize(std::size_t{size} + kSlack);
  } catch (const std::bad_alloc&) {
    return false;
  }

  const uint8_t* ip = packed.data() + kHeaderSize;
  const uint8_t* const iend = packed.data() + packed.size();
  uint8_t* const obegin = result.data();
  uint8_t* op = obegin;
  uint8_t* const oend = obegin + size;

  // Fast path, while 8 input bytes can be read at once: a match command and its
  // literals take at most 7.
  while (iend - ip >= 8) {
    const Command c = DecodeCommand(ip);
    if (c.kind == CommandKind::kStop) break;  // handled below
    if (c.kind == CommandKind::kLiteralRun) {
      if (static_cast<std::size_t>(iend - ip) - 1 < c.literals || static_cast<std::size_t>(oend - op) < c.literals) {
        return false;
      }
      std::memcpy(op, ip + 1, c.literals);
      ip += 1 + c.literals;
      op += c.literals;
      continue;
    }
    if (static_cast<std::size_t>(oend - op) < c.literals + c.length) return false;
    std::memcpy(op, ip + c.size, 4);  // the 0 to 3 literals, and a little more
    ip += c.size + c.literals;
    op += c.literals;
    if (c.distance > static_cast<std::size_t>(op - obegin)) return false;
    CopyMatchFast(op, c.distance, c.length);
    op += c.length;
  }

  // The last few bytes, with every read checked.
  while (ip < iend) {
    if (static_cast<std::size_t>(iend - ip) < CommandSize(ip[0])) return false;
    const Command c = DecodeCommand(ip);
    ip += c.size;
    if (c.kind == CommandKind::kStop) {
      // The stop command's literals count only while the output is short.
      if (op < oend && c.literals > 0) {
        if (static_cast<std::size_t>(iend - ip) < c.literals || static_cast<std::size_t>(oend - op) < c.literals) {
          return false;
        }
        std::memcpy(op, ip, c.literals);
        op += c.literals;
      }
      break;
    }
    if (static_cast<std::size_t>(iend - ip) < c.literals ||
        static_cast<std::size_t>(oend - op) < c.literals + c.length) {
      return false;
    }
    std::memcpy(op, ip, c.literals);
    ip += c.literals;
    op += c.literals;
    if (c.kind == CommandKind::kLiteralRun) continue;
    if (c.distance > static_cast<std::size_t>(op - obegin)) return false;
    CopyMatchFast(op, c.distance, c.length);
    op += c.length;
  }

  if (op != oend) return false;
  result.resize(size);
  out = std::move(result);
  return true;
}

bool Unpack(std::vector<uint8_t>& buffer) { return UnpackTo(buffer, buffer); }

}  // namespace codec
