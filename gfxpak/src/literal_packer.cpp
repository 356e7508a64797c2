/*
 * Stores data uncompressed in the packed-stream format, as literal runs between a header and a
 * stop command.
 */
#include <algorithm>

#include "codec/packed_commands.h"
#include "gfxpak/fatal.h"
#include "gfxpak/packers.h"

namespace gfxpak {

std::vector<uint8_t> PackLiteral(std::span<const uint8_t> data) {
  const std::size_t n = data.size();
  if (n > kMaxPackInput)
    Fatal("cannot compress %llu bytes: a packed stream holds at most %llu",
          static_cast<unsigned long long>(n), static_cast<unsigned long long>(kMaxPackInput));
  // With a multiple of 4 the last run is one too, leaving no tail bytes for the stop command.
  if (n % 4 != 0) Fatal("tried to compress data not divisible by 4");

  // Header, one command byte per 64 input bytes, the bytes, the stop command.
  std::vector<uint8_t> out(codec::kHeaderSize + (n + 63) / 64 + n + 1);
  uint8_t* op = codec::WriteHeader(out.data(), static_cast<uint32_t>(n));
  // 100 bytes give runs of 64 and 36, matching the (100 + 63) / 64 = 2 command bytes reserved.
  for (std::size_t i = 0; i < n; i += 64) {
    op = codec::WriteLiteralRun(op, data.data() + i, std::min<std::size_t>(64, n - i));
  }
  codec::WriteStop(op, nullptr, 0);
  return out;
}

}  // namespace gfxpak
