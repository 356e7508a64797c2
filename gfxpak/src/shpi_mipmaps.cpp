/*
 * Works out where the levels of a mipmap chain lie in a record's pixel area, and makes a smaller
 * level from the one above it. The number of levels is a bit field inside a 16-bit header field.
 * LayOutChain places the levels, FindLayout runs it in both spacings to see which one an area's
 * length matches, and RecordChain uses that answer or falls back to the main level alone.
 */
#include "gfxpak/shpi_mipmaps.h"

#include <algorithm>

#include "gfxpak/shpi_layout.h"

namespace gfxpak {

namespace {

// The largest count the bit field can hold; it caps what is written and how far MaxMipmaps counts.
constexpr int kMostMipmaps = static_cast<int>(kShpiMipmapMask >> kShpiMipmapShift);

uint64_t Align(uint64_t offset) { return (offset + kShpiLevelAlignment - 1) / kShpiLevelAlignment * kShpiLevelAlignment; }

}  // namespace

int MipmapCount(uint16_t field_d) { return (field_d & kShpiMipmapMask) >> kShpiMipmapShift; }

// The count is clamped so that it cannot spill into the neighbouring bits, which are kept.
uint16_t WithMipmapCount(uint16_t field_d, int count) {
  const unsigned bits = (static_cast<unsigned>(std::clamp(count, 0, kMostMipmaps)) << kShpiMipmapShift) & kShpiMipmapMask;
  return static_cast<uint16_t>((field_d & ~kShpiMipmapMask) | bits);
}

// Counts halvings of the longer side down to 1, up to the field's limit: 8x2 goes 8, 4, 2, 1 and
// gives 3.
int MaxMipmaps(int width, int height) {
  int side = std::max(width, height);
  int count = 0;
  while (side > 1 && count < kMostMipmaps) {
    side >>= 1;
    ++count;
  }
  return count;
}

MipChain LayOutChain(const ShpiPixelType& type, int width, int height, int mipmaps, bool padded) {
  MipChain chain;
  chain.padded = padded;
  uint64_t offset = 0;
  for (int n = 0; n <= mipmaps; ++n) {
    MipLevel level;
    // The main picture keeps its own size, even an empty one.
    level.width = n == 0 ? width : std::max(1, width >> n);
    level.height = n == 0 ? height : std::max(1, height >> n);
    level.offset = offset;
    level.bytes = LevelBytes(type, level.width, level.height);
    offset += level.bytes;
    // This also runs after the last level, so a padded chain's end includes its trailing padding.
    if (padded) offset = Align(offset);
    chain.levels.push_back(level);
  }
  chain.end = offset;
  return chain;
}

// Exact lengths go first, and end-to-end wins when both layouts end alike. A longer area takes the
// longest layout that fits. With ends of 340 and 384, areas of 340 and 360 give false, 384 and 400
// give true, and 300 gives nothing.
std::optional<bool> FindLayout(const ShpiPixelType& type, int width, int height, int mipmaps, uint64_t area) {
  const uint64_t end_to_end = LayOutChain(type, width, height, mipmaps, false).end;
  const uint64_t padded = LayOutChain(type, width, height, mipmaps, true).end;
  if (end_to_end == area) return false;
  if (padded == area) return true;
  if (padded < area) return true;
  if (end_to_end < area) return false;
  return std::nullopt;
}

MipChain RecordChain(const ShpiPixelType& type, int width, int height, int mipmaps, uint64_t area) {
  if (mipmaps > 0) {
    if (const std::optional<bool> padded = FindLayout(type, width, height, mipmaps, area)) {
      return LayOutChain(type, width, height, mipmaps, *padded);
    }
  }
  return LayOutChain(type, width, height, 0, false);
}

// Averages squares of 2x2 texels. A side of 1 reads its one row or column twice; an odd longer
// side loses its last. Input too short for its size gives zeros.
std::vector<uint8_t> HalveLevel(std::span<const uint8_t> rgba, int width, int height) {
  const int w = std::max(1, width / 2);
  const int h = std::max(1, height / 2);
  std::vector<uint8_t> out(4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (width <= 0 || height <= 0 || rgba.size() < 4 * uint64_t(width) * uint64_t(height)) return out;
  for (int y = 0; y < h; ++y) {
    const int y0 = std::min(2 * y, height - 1);
    const int y1 = std::min(2 * y + 1, height - 1);
    for (int x = 0; x < w; ++x) {
      const int x0 = std::min(2 * x, width - 1);
      const int x1 = std::min(2 * x + 1, width - 1);
      const uint8_t* square[4] = {
          &rgba[4 * (std::size_t(y0) * width + x0)], &rgba[4 * (std::size_t(y0) * width + x1)],
          &rgba[4 * (std::size_t(y1) * width + x0)], &rgba[4 * (std::size_t(y1) * width + x1)]};
      unsigned alpha = 0;
      for (const uint8_t* p : square) alpha += p[3];
      uint8_t* o = &out[4 * (std::size_t(y) * w + x)];
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        if (alpha > 0) {
          // Weighting by alpha keeps the hidden colour of transparent texels out: one opaque red
          // of 200 beside three clear texels stays 200, with alpha 64.
          for (const uint8_t* p : square) sum += unsigned{p[c]} * p[3];
          o[c] = static_cast<uint8_t>((sum + alpha / 2) / alpha);
        } else {
          // With no alpha to divide by, the plain average is taken.
          for (const uint8_t* p : square) sum += p[c];
          o[c] = static_cast<uint8_t>((sum + 2) / 4);
        }
      }
      o[3] = static_cast<uint8_t>((alpha + 2) / 4);
    }
  }
  return out;
}

}  // namespace gfxpak
