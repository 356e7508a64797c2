#include <algorithm>

#include "gfxpak/fatal.h"
#include "gfxpak/packers.h"
#include "platform/bytes.h"

namespace gfxpak {

std::vector<uint8_t> PackLiteral(std::span<const uint8_t> data) {
  const std::size_t n = data.size();
  if (n > kMaxPackInput)
    Fatal("cannot compress %llu bytes: a packed stream holds at most %llu",
          static_cast<unsigned long long>(n), static_cast<unsigned long long>(kMaxPackInput));
  if (n % 4 != 0) Fatal("tried to compress data not divisible by 4");

  // Header, one command byte per 64 input bytes, the bytes, the stop command.
  std::vector<uint8_t> out(5 + (n + 63) / 64 + n + 1);
  out[0] = 0x10;
  out[1] = 0xFB;
  platform::StoreBE24(&out[2], static_cast<uint32_t>(n));
  std::size_t o = 5;
  for (std::size_t i = 0; i < n; i += 64) {
    const std::size_t block = std::min<std::size_t>(64, n - i);
    out[o++] = static_cast<uint8_t>(0xE0 + (block / 4 - 1));
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(i), block, out.begin() + static_cast<std::ptrdiff_t>(o));
    o += block;
  }
  out[o++] = 0xFC;
  return out;
}

}  // namespace gfxpak
