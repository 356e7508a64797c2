/*
 * Decodes a PEL picture: a header, a palette of four-byte entries, then one index byte a pixel.
 * DecodePel checks that each part fits in the file before reading it, in file order, because the
 * palette's length decides where the pixels start. A Picture is built only after these checks,
 * with rows and colours put into its own order.
 */
#include "formats/picture/pel_reader.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/bytes.h"
#include "reader_support.h"

namespace formats::picture {

namespace {

using reader_support::Damaged;
using reader_support::Decoded;

// Where a BMP file with a 40-byte information header has the same fields,
// though only the low 16 bits of each are read.
constexpr std::size_t kWidth = 18, kHeight = 22, kColours = 50, kPalette = 54;

}  // namespace

bool LooksLikePel(std::span<const uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'L'; }

ReadResult DecodePel(std::span<const uint8_t> bytes, const Limits& limits) {
  if (!LooksLikePel(bytes)) return Damaged("not a PEL file");
  if (bytes.size() < kPalette) return Damaged("file ends inside the PEL header");
  const unsigned width = platform::LoadLE16(&bytes[kWidth]);
  const unsigned height = platform::LoadLE16(&bytes[kHeight]);
  if (std::string error = CheckSize(width, height, limits); !error.empty()) return Damaged(error);
  const unsigned declared = platform::LoadLE16(&bytes[kColours]);
  if (declared > 256) return Damaged("PEL palette of " + std::to_string(declared) + " colours");
  // A count of 0 stands for 256 colours; the pixels then start at 54 + 256 * 4 = 1078.
  const std::size_t colours = declared == 0 ? 256 : declared;
  // The header check keeps this subtraction from wrapping; this check does so for the pixel one
  // below.
  if ((bytes.size() - kPalette) / 4 < colours) return Damaged("file ends inside the PEL palette");
  const std::size_t pixel_start = kPalette + colours * 4;
  // Both sides below 65,536: the product fits.
  const std::size_t count = std::size_t{width} * height;
  if (bytes.size() - pixel_start < count) return Damaged("file ends inside the PEL pixels");

  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.resize(count);
  // Rows are stored bottom first and unpadded: with a height of 3, y = 0 copies stored row 2.
  for (std::size_t y = 0; y < height; ++y) {
    const uint8_t* in = &bytes[pixel_start + (height - 1 - y) * width];
    std::copy(in, in + width, &picture.pixels[y * width]);
  }
  picture.palette.resize(colours);
  for (std::size_t i = 0; i < colours; ++i) {
    const uint8_t* entry = &bytes[kPalette + i * 4];
    // Stored as blue, green, red; the fourth byte is not read.
    picture.palette[i] = {entry[2], entry[1], entry[0], 255};
  }
  reader_support::CoverEveryIndex(picture);
  return Decoded(std::move(picture));
}

}  // namespace formats::picture
