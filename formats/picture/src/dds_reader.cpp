#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "dds_layout.h"
#include "formats/picture/dds_file.h"
#include "platform/bytes.h"
#include "reader_support.h"

namespace formats::picture {

namespace {

using namespace dds_layout;
using reader_support::Damaged;
using reader_support::Decoded;
using reader_support::Refused;

// What the header says, checked: the kind and size of the pixels, and how many
// levels lie wholly in the file.
struct Layout {
  DdsPixels pixels = DdsPixels::kBgra32;
  int width = 0;
  int height = 0;
  uint32_t masks[4] = {};
  std::size_t levels = 0;
};

uint32_t Field(std::span<const uint8_t> bytes, std::size_t offset) { return platform::LoadLE32(&bytes[offset]); }

// Safe for any level a caller's texture may name: no int side lasts 31 halvings.
int LevelSide(int side, std::size_t level) { return level >= 31 ? 1 : std::max(1, side >> level); }

// A four-character code as it would be typed, or in hexadecimal when it is not
// printable: it ends up in a message to the player.
std::string CodeText(uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>(code >> (8 * i));
    if (c < 0x20 || c > 0x7E) {
      static const char kHex[] = "0123456789ABCDEF";
      std::string hex = "0x";
      for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(code >> shift) & 0xF];
      return hex;
    }
    text += c;
  }
  return "\"" + text + "\"";
}

// Eight bits next to each other, lying within a pixel of `bits` bits.
bool EightBitChannel(uint32_t mask, uint32_t bits) {
  if (mask == 0) return false;
  const int shift = std::countr_zero(mask);
  return (mask >> shift) == 0xFF && static_cast<uint32_t>(shift) + 8 <= bits;
}

// The uncompressed kinds, by their masks. Refused: other depths and channels
// that are not 8 bits wide (16-bit pixels, 10-bit colours), which are
// well-formed files of kinds we do not read; damaged: channels that share bits.
ReadResult UncompressedKind(std::span<const uint8_t> bytes, uint32_t format_flags, Layout& layout) {
  const uint32_t bits = Field(bytes, kRgbBitCount);
  const auto width = static_cast<unsigned>(layout.width), height = static_cast<unsigned>(layout.height);
  if (bits != 24 && bits != 32) return Refused(width, height, "DDS of " + std::to_string(bits) + " bits a pixel");
  for (std::size_t i = 0; i < 3; ++i) layout.masks[i] = Field(bytes, kRedMask + 4 * i);
  // The alpha mask counts only under its flag: writers of opaque pixels leave
  // it anything.
  layout.masks[3] = (format_flags & kFormatAlphaPixels) != 0 ? Field(bytes, kRedMask + 12) : 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i == 3 && layout.masks[3] == 0) break;
    if (!EightBitChannel(layout.masks[i], bits)) return Refused(width, height, "DDS of channels other than 8 bits");
  }
  const uint32_t* m = layout.masks;
  if ((m[0] & m[1]) != 0 || (m[0] & m[2]) != 0 || (m[1] & m[2]) != 0 || (m[3] & (m[0] | m[1] | m[2])) != 0)
    return Damaged("DDS channel masks overlap");
  if (bits == 24) {
    layout.pixels = DdsPixels::kRgb24;
  } else {
    layout.pixels = std::equal(m, m + 4, kBgraMasks) ? DdsPixels::kBgra32 : DdsPixels::kRgb32;
  }
  return Decoded({});
}

// The header checked against the file and the limits; kPicture (with no
// picture) when `layout` holds a texture whose main level is wholly there.
ReadResult ReadLayout(std::span<const uint8_t> bytes, const Limits& limits, Layout& layout) {
  if (!LooksLikeDds(bytes)) return Damaged("not a DDS file");
  if (bytes.size() < kFileHeaderSize) return Damaged("file ends inside the DDS header");
  if (const uint32_t size = Field(bytes, kSize); size != kSurfaceSize)
    return Damaged("DDS header of " + std::to_string(size) + " bytes");
  if (const uint32_t size = Field(bytes, kFormatSize); size != kPixelFormatSize)
    return Damaged("DDS pixel format of " + std::to_string(size) + " bytes");

  const uint32_t width = Field(bytes, kWidth), height = Field(bytes, kHeight);
  if (std::string error = CheckSize(width, height, limits); !error.empty()) return Damaged(error);
  // Within the limits, so both fit in an int.
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);

  const uint32_t flags = Field(bytes, kFlags), caps = Field(bytes, kCaps), caps2 = Field(bytes, kCaps2);
  if ((caps2 & kCaps2CubeMap) != 0) return Refused(width, height, "cube maps are not read");
  if ((caps2 & kCaps2Volume) != 0 || ((flags & kFlagDepth) != 0 && Field(bytes, kDepth) > 1))
    return Refused(width, height, "volume textures are not read");

  const uint32_t format_flags = Field(bytes, kFormatFlags);
  if ((format_flags & kFormatFourCc) != 0) {
    switch (const uint32_t code = Field(bytes, kFourCc)) {
      case kDxt1: layout.pixels = DdsPixels::kDxt1; break;
      case kDxt3: layout.pixels = DdsPixels::kDxt3; break;
      case kDxt5: layout.pixels = DdsPixels::kDxt5; break;
      case kDx10: return Refused(width, height, "DDS with a DX10 header");
      default: return Refused(width, height, "DDS of four-character code " + CodeText(code));
    }
  } else if ((format_flags & kFormatRgb) != 0) {
    if (ReadResult kind = UncompressedKind(bytes, format_flags, layout);
        kind.outcome != ReadResult::Outcome::kPicture) {
      return kind;
    }
  } else {
    return Refused(width, height, "DDS of neither DXT nor RGB pixels");
  }

  // A count without its flag or cap is left over from elsewhere; 0 is how most
  // writers say "no mipmaps". Levels past a 1 x 1 one cannot exist, and the
  // last levels may have been cut off: both are dropped rather than refused,
  // since the main picture is what the file is for.
  uint64_t announced = 1;
  if ((flags & kFlagMipMapCount) != 0 || (caps & kCapsMipMap) != 0)
    announced = std::max<uint32_t>(1, Field(bytes, kMipMapCount));
  const uint64_t allowed = std::bit_width(std::max(width, height));
  const uint64_t wanted = std::min(announced, allowed);

  uint64_t left = bytes.size() - kFileHeaderSize;
  layout.levels = 0;
  for (std::size_t level = 0; level < wanted; ++level) {
    const uint64_t size =
        DdsLevelBytes(layout.pixels, LevelSide(layout.width, level), LevelSide(layout.height, level));
    if (size > left) break;
    left -= size;
    ++layout.levels;
  }
  if (layout.levels == 0) return Damaged("file ends inside the DDS pixels");
  return Decoded({});
}

// The texture with its first `count` levels (at most as many as the file holds).
DdsTexture Texture(std::span<const uint8_t> bytes, const Layout& layout, std::size_t count) {
  DdsTexture texture;
  texture.pixels = layout.pixels;
  texture.width = layout.width;
  texture.height = layout.height;
  std::copy(layout.masks, layout.masks + 4, texture.masks);
  std::size_t at = kFileHeaderSize;
  for (std::size_t level = 0; level < std::min(count, layout.levels); ++level) {
    // ReadLayout has found every one of these wholly inside the bytes.
    const auto size = static_cast<std::size_t>(
        DdsLevelBytes(layout.pixels, LevelSide(layout.width, level), LevelSide(layout.height, level)));
    texture.levels.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  return texture;
}

// One channel of an uncompressed pixel, widened to 8 bits from however many the
// mask spans; `absent` when the mask is empty.
uint8_t Channel(uint32_t pixel, uint32_t mask, uint8_t absent) {
  if (mask == 0) return absent;
  const int shift = std::countr_zero(mask);
  const uint64_t top = (uint64_t{1} << std::bit_width(mask >> shift)) - 1;
  const uint64_t value = (pixel & mask) >> shift;
  if (top == 255) return static_cast<uint8_t>(value);
  return static_cast<uint8_t>((value * 255 + top / 2) / top);
}

}  // namespace

bool LooksLikeDds(std::span<const uint8_t> bytes) {
  return bytes.size() >= kMagicSize && platform::LoadLE32(bytes.data()) == kMagic;
}

std::optional<BlockFormat> DdsBlockFormat(DdsPixels pixels) {
  switch (pixels) {
    case DdsPixels::kDxt1: return BlockFormat::kDxt1;
    case DdsPixels::kDxt3: return BlockFormat::kDxt3;
    case DdsPixels::kDxt5: return BlockFormat::kDxt5;
    case DdsPixels::kBgra32:
    case DdsPixels::kRgb32:
    case DdsPixels::kRgb24: break;
  }
  return std::nullopt;
}

uint64_t DdsLevelBytes(DdsPixels pixels, int width, int height) {
  if (width < 1 || height < 1) return 0;
  if (const std::optional<BlockFormat> format = DdsBlockFormat(pixels)) return BlockAreaBytes(*format, width, height);
  // Rows follow each other unpadded, whatever the pitch field says: writers
  // disagree about that field, not about the rows.
  const uint64_t pixel_size = pixels == DdsPixels::kRgb24 ? 3 : 4;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * pixel_size;
}

std::optional<DdsTexture> ParseDds(std::span<const uint8_t> bytes, std::string& error, const Limits& limits) {
  Layout layout;
  ReadResult read = ReadLayout(bytes, limits, layout);
  if (read.outcome != ReadResult::Outcome::kPicture) {
    error = std::move(read.reason);
    return std::nullopt;
  }
  return Texture(bytes, layout, layout.levels);
}

std::vector<uint8_t> DecodeDdsLevel(const DdsTexture& texture, std::size_t level) {
  if (level >= texture.levels.size() || texture.width < 1 || texture.height < 1) return {};
  const int width = LevelSide(texture.width, level), height = LevelSide(texture.height, level);
  const std::vector<uint8_t>& stored = texture.levels[level];
  if (stored.size() < DdsLevelBytes(texture.pixels, width, height)) return {};
  if (const std::optional<BlockFormat> format = DdsBlockFormat(texture.pixels))
    return DecodeBlocks(*format, width, height, stored);

  const bool three = texture.pixels == DdsPixels::kRgb24;
  const uint32_t* masks = texture.pixels == DdsPixels::kBgra32 ? kBgraMasks : texture.masks;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t pixel_size = three ? 3 : 4;
  std::vector<uint8_t> rgba(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* in = &stored[i * pixel_size];
    const uint32_t pixel = three ? platform::LoadLE24(in) : platform::LoadLE32(in);
    uint8_t* out = &rgba[i * 4];
    for (std::size_t c = 0; c < 4; ++c) out[c] = Channel(pixel, masks[c], c == 3 ? 255 : 0);
  }
  return rgba;
}

ReadResult DecodeDds(std::span<const uint8_t> bytes, const Limits& limits) {
  Layout layout;
  if (ReadResult read = ReadLayout(bytes, limits, layout); read.outcome != ReadResult::Outcome::kPicture) return read;
  // The main level alone: the mipmaps would only double the memory taken.
  const std::vector<uint8_t> rgba = DecodeDdsLevel(Texture(bytes, layout, 1), 0);
  const std::size_t count = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
  if (rgba.size() != count * 4) return Damaged("DDS pixels not decoded");

  Picture picture;
  picture.width = layout.width;
  picture.height = layout.height;
  picture.pixels.resize(count * 3);
  bool opaque = true;
  for (std::size_t i = 0; i < count; ++i) {
    std::copy_n(&rgba[i * 4], 3, &picture.pixels[i * 3]);
    opaque = opaque && rgba[i * 4 + 3] == 255;
  }
  if (!opaque) {
    picture.alpha.resize(count);
    for (std::size_t i = 0; i < count; ++i) picture.alpha[i] = rgba[i * 4 + 3];
  }
  return Decoded(std::move(picture));
}

}  // namespace formats::picture
