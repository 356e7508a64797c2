#include <cstring>
#include <new>

#include "codec/packed_stream.h"
#include "platform/bytes.h"

namespace codec {

bool IsPacked(std::span<const uint8_t> data) {
  return data.size() >= 2 && data[0] == 0x10 && data[1] == 0xFB;
}

uint32_t GetUnpackedSize(std::span<const uint8_t> data) {
  if (data.size() < kHeaderSize || !IsPacked(data)) return 0;
  return platform::LoadBE24(data.data() + 2);
}

namespace {

// Appends a match of `length` bytes that starts `distance` bytes before `op`.
// The stream's meaning is a byte-by-byte copy, so a distance shorter than the
// length repeats the last `distance` bytes; wider copies are used only where they
// give the same bytes. The caller has checked both ends.
inline void CopyMatch(uint8_t* op, std::size_t distance, std::size_t length, std::size_t room) {
  const uint8_t* from = op - distance;
  if (distance >= length) {
    std::memcpy(op, from, length);
    return;
  }
  if (distance == 1) {
    std::memset(op, *from, length);
    return;
  }
  if (distance >= 8 && room >= length + 8) {
    // Each 8-byte step reads only bytes written before it; the last step may
    // write up to 7 bytes beyond the match, into room the caller guaranteed.
    for (std::size_t k = 0; k < length; k += 8) std::memcpy(op + k, from + k, 8);
    return;
  }
  for (std::size_t k = 0; k < length; ++k) op[k] = from[k];
}

}  // namespace

bool UnpackTo(std::span<const uint8_t> packed, std::vector<uint8_t>& out) {
  if (packed.size() < kHeaderSize || !IsPacked(packed)) return false;
  const uint32_t size = platform::LoadBE24(packed.data() + 2);
  if (size == 0) return false;

  std::vector<uint8_t> result;
  try {
    result.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }

  const uint8_t* ip = packed.data() + kHeaderSize;
  const uint8_t* const iend = packed.data() + packed.size();
  uint8_t* const obegin = result.data();
  uint8_t* op = obegin;
  uint8_t* const oend = obegin + size;

  while (ip < iend) {
    const uint32_t b0 = ip[0];
    std::size_t literals;
    std::size_t length;
    std::size_t distance;
    const std::size_t remaining = static_cast<std::size_t>(iend - ip);
    if (b0 < 0x80) {
      if (remaining < 2) return false;
      literals = b0 & 3;
      length = ((b0 >> 2) & 7) + 3;
      distance = ((b0 & 0x60) << 3) + ip[1] + 1;
      ip += 2;
    } else if (b0 < 0xC0) {
      if (remaining < 3) return false;
      const uint32_t b1 = ip[1];
      literals = b1 >> 6;
      length = (b0 & 0x3F) + 4;
      distance = ((b1 & 0x3F) << 8) + ip[2] + 1;
      ip += 3;
    } else if (b0 < 0xE0) {
      if (remaining < 4) return false;
      literals = b0 & 3;
      length = ((b0 & 0x0C) << 6) + ip[3] + 5;
      distance = ((b0 & 0x10) << 12) + (uint32_t{ip[1]} << 8) + ip[2] + 1;
      ip += 4;
    } else if (b0 < 0xFC) {
      literals = ((b0 & 0x1F) + 1) * 4;
      ++ip;
      if (static_cast<std::size_t>(iend - ip) < literals || static_cast<std::size_t>(oend - op) < literals) {
        return false;
      }
      std::memcpy(op, ip, literals);
      ip += literals;
      op += literals;
      continue;
    } else {
      // The stop command's literals count only while the output is short.
      literals = b0 & 3;
      ++ip;
      if (op < oend && literals > 0) {
        if (static_cast<std::size_t>(iend - ip) < literals || static_cast<std::size_t>(oend - op) < literals) {
          return false;
        }
        std::memcpy(op, ip, literals);
        op += literals;
      }
      break;
    }

    const std::size_t room = static_cast<std::size_t>(oend - op);
    if (static_cast<std::size_t>(iend - ip) < literals || room < literals + length) return false;
    for (std::size_t k = 0; k < literals; ++k) op[k] = ip[k];
    ip += literals;
    op += literals;
    if (distance > static_cast<std::size_t>(op - obegin)) return false;
    CopyMatch(op, distance, length, room - literals);
    op += length;
  }

  if (op != oend) return false;
  out = std::move(result);
  return true;
}

bool Unpack(std::vector<uint8_t>& buffer) { return UnpackTo(buffer, buffer); }

}  // namespace codec
