/*
 * Lays a picture out as a complete BMP in one buffer whose size is worked out beforehand, then
 * fills headers, palette and rows at computed offsets. The buffer stays local and is moved into
 * `out` as the last step, so each failing return leaves the caller's bytes alone.
 */
#include "formats/picture/bmp_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/bytes.h"

namespace formats::picture {

namespace {

constexpr std::size_t kHeadersSize = 14 + 40;
constexpr std::size_t kPaletteSize = 256 * 4;

}  // namespace

bool EncodeBmp(const Picture& picture, std::vector<uint8_t>& out, std::string& error) {
  // Must come first: the copy loops below index `pixels` and `palette` by the declared size
  // without further bounds checks.
  if (std::string problem = CheckPicture(picture); !problem.empty()) {
    error = problem;
    return false;
  }
  const bool indexed = picture.Palettised();
  const uint64_t pixel_size = indexed ? 1 : 3;
  const uint64_t row_bytes = static_cast<uint64_t>(picture.width) * pixel_size;
  // Rounds up to a multiple of 4: a true-colour row 5 pixels wide has 15 bytes and takes 16.
  const uint64_t stride = (row_bytes + 3) / 4 * 4;
  const uint64_t image_size = stride * static_cast<uint64_t>(picture.height);
  // 54 for true colour, 1078 with a palette; counted in the limit below so that the whole file's
  // size fits its 32-bit field.
  const uint64_t data_offset = kHeadersSize + (indexed ? kPaletteSize : 0);
  // The headers hold sizes in 32 bits, and readers take the height as signed.
  if (image_size > UINT32_MAX - data_offset || picture.height > INT32_MAX) {
    error = "picture too large for a BMP file";
    return false;
  }

  // Zero-filled, which the code relies on: row padding, missing palette entries, each entry's
  // fourth byte and the header fields not stored below keep this 0.
  std::vector<uint8_t> bmp(static_cast<std::size_t>(data_offset + image_size));
  uint8_t* p = bmp.data();
  p[0] = 'B';
  p[1] = 'M';
  platform::StoreLE32(p + 2, static_cast<uint32_t>(bmp.size()));
  platform::StoreLE32(p + 10, static_cast<uint32_t>(data_offset));
  platform::StoreLE32(p + 14, 40);
  platform::StoreLE32(p + 18, static_cast<uint32_t>(picture.width));
  platform::StoreLE32(p + 22, static_cast<uint32_t>(picture.height));  // positive: rows bottom-up
  platform::StoreLE16(p + 26, 1);                                      // planes
  platform::StoreLE16(p + 28, indexed ? 8 : 24);
  platform::StoreLE32(p + 34, static_cast<uint32_t>(image_size));
  platform::StoreLE32(p + 46, indexed ? 256 : 0);  // colours used; compression, resolution, important stay 0

  if (indexed) {
    for (std::size_t i = 0; i < picture.palette.size(); ++i) {
      const Colour& c = picture.palette[i];
      uint8_t* entry = p + kHeadersSize + i * 4;
      entry[0] = c.b;
      entry[1] = c.g;
      entry[2] = c.r;
    }
  }
  const auto width = static_cast<std::size_t>(picture.width);
  const auto height = static_cast<std::size_t>(picture.height);
  const auto row_size = static_cast<std::size_t>(row_bytes);
  for (std::size_t y = 0; y < height; ++y) {
    const uint8_t* in = picture.pixels.data() + y * row_size;
    // With a height of 3, picture row 0 lands in stored row 2, the last in the file.
    uint8_t* row = p + data_offset + (height - 1 - y) * static_cast<std::size_t>(stride);
    if (indexed) {
      std::copy(in, in + width, row);
      continue;
    }
    for (std::size_t x = 0; x < width; ++x) {
      row[x * 3] = in[x * 3 + 2];
      row[x * 3 + 1] = in[x * 3 + 1];
      row[x * 3 + 2] = in[x * 3];
    }
  }
  out = std::move(bmp);
  return true;
}

}  // namespace formats::picture
