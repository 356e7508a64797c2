#pragma once
// Reduction of a true-colour picture to a palette of at most 256 colours, for
// the palettised formats.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace formats::picture {

struct QuantisedPicture {
  std::vector<uint8_t> indices;  // one a pixel, rows from the top, each below `colours`
  std::array<uint8_t, 256> red{};
  std::array<uint8_t, 256> green{};
  std::array<uint8_t, 256> blue{};  // entries from `colours` on are 0
  int colours = 0;                  // entries in use, at most the count asked for
};

// `rgb` holds red, green, blue a pixel for width x height pixels, each side 1
// to kMaxSide (picture.h); `colours` is 1 to 256. A picture of no more distinct
// colours than that comes back exact: those colours, sorted, and no dithering.
// Else the palette has `colours` entries (fewer only when rounding makes two
// alike), each pixel takes the nearest of them, and with `dither` the error of
// each pixel is diffused onto its neighbours. The same input gives the same
// bytes on every platform. nullopt only when the working memory cannot be had
// (or for arguments outside these ranges, or `rgb` not exactly that size).
std::optional<QuantisedPicture> dl1quant(std::span<const uint8_t> rgb, int width, int height, int colours,
                                         bool dither);

}  // namespace formats::picture
