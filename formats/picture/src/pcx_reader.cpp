#include "formats/picture/pcx_reader.h"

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
using reader_support::Refused;

constexpr std::size_t kVersion = 1, kEncoding = 2, kBits = 3, kXmax = 8, kYmax = 10, kPlanes = 65, kBytesPerLine = 66;
constexpr std::size_t kHeaderSize = 128;
constexpr uint8_t kPaletteMarker = 12;
constexpr std::size_t kEndPaletteSize = 1 + 256 * 3;
// A run's first byte has both top bits set and its count in the low six.
constexpr uint8_t kRunFlags = 0xC0, kRunCount = 0x3F;
constexpr uint64_t kLongestRun = 63;

// The most pixel bytes that `size` bytes of run-length data can give: a run of
// 63 for every two bytes, and one for an odd byte left over.
uint64_t MostDecoded(uint64_t size) { return size / 2 * kLongestRun + size % 2; }

}  // namespace

bool LooksLikePcx(std::span<const uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0x0A && bytes[1] == 0x05; }

ReadResult DecodePcx(std::span<const uint8_t> bytes, const Limits& limits) {
  if (bytes.size() < 2 || bytes[0] != 0x0A) return Damaged("not a PCX file");
  if (bytes.size() < kHeaderSize) return Damaged("file ends inside the PCX header");
  if (bytes[kVersion] != 5) return Refused("PCX version " + std::to_string(bytes[kVersion]));
  if (bytes[kBits] != 8) return Refused("PCX of " + std::to_string(bytes[kBits]) + " bits a plane");
  if (bytes[kPlanes] != 1) return Refused("PCX of " + std::to_string(bytes[kPlanes]) + " planes");
  if (bytes.size() < kHeaderSize + kEndPaletteSize || bytes[bytes.size() - kEndPaletteSize] != kPaletteMarker)
    return Refused("PCX without a palette at the end");

  const uint64_t width = uint64_t{platform::LoadLE16(&bytes[kXmax])} + 1;
  const uint64_t height = uint64_t{platform::LoadLE16(&bytes[kYmax])} + 1;
  if (std::string error = CheckSize(width, height, limits); !error.empty()) return Damaged(error);
  const uint64_t bytes_per_line = platform::LoadLE16(&bytes[kBytesPerLine]);
  if (bytes_per_line < width) return Damaged("PCX lines shorter than the picture's width");
  const bool run_length = bytes[kEncoding] != 0;

  const std::span<const uint8_t> data = bytes.subspan(kHeaderSize, bytes.size() - kEndPaletteSize - kHeaderSize);
  // The last line's padding holds nothing and may be missing. Sides within
  // 65,536, so the product fits.
  const uint64_t needed = bytes_per_line * (height - 1) + width;
  if ((run_length ? MostDecoded(data.size()) : data.size()) < needed) return Damaged("file ends inside the PCX pixels");

  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.resize(static_cast<std::size_t>(width * height));
  // One stream of lines of bytes_per_line bytes: a run may go on into the next
  // line, as encoders that ran the whole picture as one stream have written.
  // Each line keeps its first `width` bytes.
  const auto line = static_cast<std::size_t>(bytes_per_line);
  const auto kept = static_cast<std::size_t>(width);
  const auto total = static_cast<std::size_t>(needed);
  std::size_t at = 0;       // into data
  std::size_t decoded = 0;  // bytes of the stream so far
  std::size_t column = 0;   // of the line being decoded
  uint8_t* pixel = picture.pixels.data();
  while (decoded < total && at < data.size()) {
    uint8_t value = data[at++];
    std::size_t count = 1;
    if (run_length && (value & kRunFlags) == kRunFlags) {
      if (at == data.size()) break;
      count = value & kRunCount;
      value = data[at++];
    }
    count = std::min(count, total - decoded);
    decoded += count;
    while (count > 0) {
      const std::size_t piece = std::min(count, line - column);
      if (column < kept) pixel = std::fill_n(pixel, std::min(piece, kept - column), value);
      column = column + piece == line ? 0 : column + piece;
      count -= piece;
    }
  }
  if (decoded < total) return Damaged("file ends inside the PCX pixels");

  const uint8_t* entries = &bytes[bytes.size() - kEndPaletteSize + 1];
  picture.palette.resize(256);
  for (std::size_t i = 0; i < 256; ++i)
    picture.palette[i] = {entries[i * 3], entries[i * 3 + 1], entries[i * 3 + 2], 255};
  return Decoded(std::move(picture));
}

}  // namespace formats::picture
