#pragma once
// Writes the packed stream's header and commands. Every encoder emits through
// these, so the bit layout of each command lives here alone.
//
// The writers take a cursor into a buffer the caller has made large enough and
// return the cursor past what they wrote; they check nothing, so that encoders
// can call them from their inner loops. A buffer of MaxPackedSize(n) bytes holds
// any stream for n input bytes: each match command is shorter than the bytes it
// stands for, which pays for the literal run it may cut in two.
//
// The commands, by their first byte:
//   0x00-0x7F  match, 2 bytes: length 3-10, distance 1-1,024, 0-3 literals first
//   0x80-0xBF  match, 3 bytes: length 4-67, distance 1-16,384, 0-3 literals first
//   0xC0-0xDF  match, 4 bytes: length 5-1,028, distance 1-131,072, 0-3 literals first
//   0xE0-0xFB  literal run of 4-112 bytes, a multiple of 4
//   0xFC-0xFF  stop, carrying the last 0-3 literals
// The literals a match or stop command carries follow its command bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/packed_stream.h"
#include "platform/bytes.h"

namespace codec {

inline constexpr uint8_t kPackedMagic0 = 0x10;
inline constexpr uint8_t kPackedMagic1 = 0xFB;

inline constexpr uint32_t kMinMatchLength = 3;
inline constexpr uint32_t kMaxMatchLength = 1028;
// The farthest back a match can start.
inline constexpr uint32_t kMaxMatchDistance = 0x20000;
inline constexpr uint32_t kMaxLiteralRun = 112;

// True when some match command can carry a match of `length` bytes starting
// `distance` bytes back.
constexpr bool MatchFits(uint32_t distance, uint32_t length) {
  if (distance == 0 || length < kMinMatchLength) return false;
  return (distance <= 1024 && length <= 10) || (distance <= 16384 && length >= 4 && length <= 67) ||
         (distance <= kMaxMatchDistance && length >= 5 && length <= kMaxMatchLength);
}

// The 5-byte header for a stream of `size` (at most kMaxUnpackedSize) unpacked bytes.
inline uint8_t* WriteHeader(uint8_t* op, uint32_t size) {
  op[0] = kPackedMagic0;
  op[1] = kPackedMagic1;
  platform::StoreBE24(op + 2, size);
  return op + kHeaderSize;
}

// One literal run; `count` is a multiple of 4 from 4 to kMaxLiteralRun.
inline uint8_t* WriteLiteralRun(uint8_t* op, const uint8_t* from, std::size_t count) {
  *op++ = static_cast<uint8_t>(0xE0 + (count / 4 - 1));
  std::memcpy(op, from, count);
  return op + count;
}

// Literal runs for `count` bytes but the last count % 4, which the next match or
// stop command carries: runs of kMaxLiteralRun while that many remain, then one
// of what is left.
inline uint8_t* WriteLiteralRuns(uint8_t* op, const uint8_t* from, std::size_t count) {
  while (count >= 4) {
    const std::size_t run = std::min<std::size_t>(count & ~std::size_t{3}, kMaxLiteralRun);
    op = WriteLiteralRun(op, from, run);
    from += run;
    count -= run;
  }
  return op;
}

// A match in the shortest form that carries it, then the `carried` (0 to 3)
// literals from `literals`, which come before the match in the output.
// MatchFits(distance, length) must hold.
inline uint8_t* WriteMatch(uint8_t* op, uint32_t distance, uint32_t length, const uint8_t* literals,
                           uint32_t carried) {
  const uint32_t o = distance - 1;
  if (length <= 10 && distance <= 1024) {
    *op++ = static_cast<uint8_t>(((o >> 8) << 5) | ((length - 3) << 2) | carried);
    *op++ = static_cast<uint8_t>(o);
  } else if (length <= 67 && distance <= 16384) {
    *op++ = static_cast<uint8_t>(0x80 + (length - 4));
    *op++ = static_cast<uint8_t>((carried << 6) | (o >> 8));
    *op++ = static_cast<uint8_t>(o);
  } else {
    const uint32_t m = length - 5;
    *op++ = static_cast<uint8_t>(0xC0 | ((o >> 16) << 4) | ((m >> 8) << 2) | carried);
    *op++ = static_cast<uint8_t>(o >> 8);
    *op++ = static_cast<uint8_t>(o);
    *op++ = static_cast<uint8_t>(m);
  }
  for (uint32_t k = 0; k < carried; ++k) *op++ = literals[k];
  return op;
}

// The stop command with the stream's last `carried` (0 to 3) literals.
inline uint8_t* WriteStop(uint8_t* op, const uint8_t* literals, uint32_t carried) {
  *op++ = static_cast<uint8_t>(0xFC + carried);
  for (uint32_t k = 0; k < carried; ++k) *op++ = literals[k];
  return op;
}

}  // namespace codec
