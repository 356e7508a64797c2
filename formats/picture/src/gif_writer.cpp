/*
 * Writes a palettised picture as a one-image GIF89a: screen header, global colour table, graphic
 * control extension, image descriptor, then LZW codes in sub-blocks. The checks run first and the
 * file grows in a local buffer, so `out` is replaced only on success.
 */
#include "formats/picture/gif_writer.h"

#include <algorithm>
#include <cstddef>

#include "gif_lzw.h"
#include "platform/bytes.h"

namespace formats::picture {

namespace {

// Eight bits make every byte value a literal, as Encode requires of its pixels.
constexpr int kCodeSize = 8;
constexpr int kLargestSide = 0xFFFF;  // the fields are 16 bits

void Put16(std::vector<uint8_t>& out, int value) {
  uint8_t field[2];
  platform::StoreLE16(field, static_cast<uint16_t>(value));
  out.insert(out.end(), field, field + 2);
}

// The palette entry of the lowest alpha below 255, the first of equal ones; -1
// when every entry is opaque.
int TransparentIndex(const std::vector<Colour>& palette) {
  int found = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // The strict comparison keeps the first of equals: alphas 255, 128, 0, 0 give 2.
    if (palette[i].a < 255 && (found < 0 || palette[i].a < palette[static_cast<std::size_t>(found)].a))
      found = static_cast<int>(i);
  }
  return found;
}

}  // namespace

bool EncodeGif(const Picture& picture, std::vector<uint8_t>& out, std::string& error) {
  if (!picture.Palettised()) {
    error = "a GIF file needs a palettised picture";
    return false;
  }
  if (std::string wrong = CheckPicture(picture); !wrong.empty()) {
    error = wrong;
    return false;
  }
  // Must come before Put16, whose cast would store 65536 as 0.
  if (picture.width > kLargestSide || picture.height > kLargestSide) {
    error = "picture too large for a GIF file";
    return false;
  }

  std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(bytes, picture.width);
  Put16(bytes, picture.height);
  bytes.insert(bytes.end(), {0xF7, 0, 0});  // a global table of 256, background 0, no aspect
  for (std::size_t i = 0; i < 256; ++i) {
    // The flags promise 256 entries whatever the palette's size, so a short one is padded;
    // otherwise readers would take later blocks for colours.
    const Colour c = i < picture.palette.size() ? picture.palette[i] : Colour{};
    bytes.insert(bytes.end(), {c.r, c.g, c.b});
  }

  const int transparent = TransparentIndex(picture.palette);
  // With this bit clear the index below is ignored, so 0 can stand for none.
  const uint8_t control = transparent >= 0 ? 1 : 0;
  const auto index = static_cast<uint8_t>(std::max(transparent, 0));
  bytes.insert(bytes.end(), {0x21, 0xF9, 4, control, 0, 0, index, 0});

  bytes.push_back(0x2C);
  Put16(bytes, 0);
  Put16(bytes, 0);
  Put16(bytes, picture.width);
  Put16(bytes, picture.height);
  bytes.push_back(0);  // no local table, not interlaced
  bytes.push_back(kCodeSize);

  std::vector<uint8_t> codes;
  gif_lzw::Encode(kCodeSize, picture.pixels, codes);
  // A sub-block's length is one byte: 600 bytes of codes go out as 255, 255 and 90.
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t size = std::min<std::size_t>(255, codes.size() - at);
    bytes.push_back(static_cast<uint8_t>(size));
    bytes.insert(bytes.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                 codes.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  // The empty sub-block ends the chain; the trailer follows.
  bytes.push_back(0);
  bytes.push_back(0x3B);
  out = std::move(bytes);
  return true;
}

}  // namespace formats::picture
