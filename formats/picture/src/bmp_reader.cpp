#include "formats/picture/bmp_reader.h"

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

// File header.
constexpr std::size_t kDataOffset = 10;
constexpr std::size_t kFileHeaderSize = 14;
// Information header, from the start of the file.
constexpr std::size_t kInfoSize = 14;
// The 12-byte form's 16-bit fields.
constexpr std::size_t kCoreWidth = 18, kCoreHeight = 20, kCoreBits = 24;
// The 40-byte form's, which the longer forms begin with.
constexpr std::size_t kWidth = 18, kHeight = 22, kBits = 28, kCompression = 30, kColoursUsed = 46;

bool KnownInfoSize(uint32_t size) {
  // 108 and 124 add colour-space fields that we do not use; today's editors write them.
  return size == 12 || size == 40 || size == 64 || size == 108 || size == 124;
}

}  // namespace

bool LooksLikeBmp(std::span<const uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

ReadResult DecodeBmp(std::span<const uint8_t> bytes, const Limits& limits) {
  if (!LooksLikeBmp(bytes)) return Damaged("not a BMP file");
  if (bytes.size() < kInfoSize + 4) return Damaged("file ends inside the BMP headers");
  const uint32_t info_size = platform::LoadLE32(&bytes[kInfoSize]);
  // Refusals carry no size: the tool's placeholder for them is always 64 x 64.
  if (!KnownInfoSize(info_size)) return Refused("BMP information header of " + std::to_string(info_size) + " bytes");
  const std::size_t palette_start = kFileHeaderSize + info_size;
  if (bytes.size() < palette_start) return Damaged("file ends inside the BMP headers");

  const bool core = info_size == 12;
  const unsigned bits = platform::LoadLE16(&bytes[core ? kCoreBits : kBits]);
  if (bits != 8 && bits != 24) return Refused("BMP of " + std::to_string(bits) + " bits a pixel");
  if (!core && platform::LoadLE32(&bytes[kCompression]) != 0) return Refused("compressed BMP");

  int64_t width = 0, height = 0;
  if (core) {
    width = platform::LoadLE16(&bytes[kCoreWidth]);
    height = platform::LoadLE16(&bytes[kCoreHeight]);
  } else {
    width = static_cast<int32_t>(platform::LoadLE32(&bytes[kWidth]));
    height = static_cast<int32_t>(platform::LoadLE32(&bytes[kHeight]));
  }
  if (width < 0) return Damaged("BMP of negative width");
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (std::string error = CheckSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), limits);
      !error.empty()) {
    return Damaged(error);
  }

  const std::size_t entry_size = core ? 3 : 4;
  const uint64_t data_offset = platform::LoadLE32(&bytes[kDataOffset]);
  const bool offset_inside = data_offset >= palette_start && data_offset < bytes.size();
  std::size_t colours = 0;
  if (bits == 8) {
    if (core) {
      // This form has no colour count: the palette fills the room before the pixels.
      colours = offset_inside ? std::min<std::size_t>(256, (data_offset - palette_start) / entry_size) : 256;
    } else {
      const uint32_t used = platform::LoadLE32(&bytes[kColoursUsed]);
      if (used > 256) return Damaged("BMP palette of " + std::to_string(used) + " colours");
      colours = used == 0 ? 256 : used;
    }
  }
  if ((bytes.size() - palette_start) / entry_size < colours) return Damaged("file ends inside the BMP palette");
  const std::size_t palette_end = palette_start + colours * entry_size;
  // Writers that leave a gap before the pixels say so in the data offset; a
  // nonsensical offset is taken to mean none.
  const std::size_t pixel_start =
      data_offset >= palette_end && data_offset < bytes.size() ? static_cast<std::size_t>(data_offset) : palette_end;

  // Within the limits, so the products fit in 64 bits. The last row's padding
  // holds nothing and may be missing.
  const uint64_t pixel_size = bits / 8;
  const uint64_t row_bytes = static_cast<uint64_t>(width) * pixel_size;
  const uint64_t stride = (row_bytes + 3) / 4 * 4;
  const uint64_t needed = stride * static_cast<uint64_t>(height - 1) + row_bytes;
  if (bytes.size() - pixel_start < needed) return Damaged("file ends inside the BMP pixels");

  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  const auto row_size = static_cast<std::size_t>(row_bytes);
  picture.pixels.resize(row_size * static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const std::size_t stored = top_down ? y : static_cast<std::size_t>(height) - 1 - y;
    const uint8_t* in = &bytes[pixel_start + stored * static_cast<std::size_t>(stride)];
    uint8_t* out = &picture.pixels[y * row_size];
    if (bits == 8) {
      std::copy(in, in + row_size, out);
      continue;
    }
    for (std::size_t i = 0; i < row_size; i += 3) {
      out[i] = in[i + 2];
      out[i + 1] = in[i + 1];
      out[i + 2] = in[i];
    }
  }
  if (bits == 8) {
    picture.palette.resize(colours);
    for (std::size_t i = 0; i < colours; ++i) {
      const uint8_t* entry = &bytes[palette_start + i * entry_size];
      picture.palette[i] = {entry[2], entry[1], entry[0], 255};
    }
    reader_support::CoverEveryIndex(picture);
  }
  return Decoded(std::move(picture));
}

}  // namespace formats::picture
