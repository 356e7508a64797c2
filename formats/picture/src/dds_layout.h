#pragma once
// The fields of a DDS file's 128-byte header, named once for its reader and its
// writer. Offsets are from the start of the file, the "DDS " magic included;
// every field is a little-endian 32-bit number.

#include <cstddef>
#include <cstdint>

namespace formats::picture::dds_layout {

constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return uint32_t{static_cast<uint8_t>(a)} | (uint32_t{static_cast<uint8_t>(b)} << 8) |
         (uint32_t{static_cast<uint8_t>(c)} << 16) | (uint32_t{static_cast<uint8_t>(d)} << 24);
}

constexpr uint32_t kMagic = FourCc('D', 'D', 'S', ' ');
constexpr std::size_t kMagicSize = 4;
constexpr uint32_t kSurfaceSize = 124;  // what the surface description says of itself
constexpr std::size_t kFileHeaderSize = kMagicSize + kSurfaceSize;

// The surface description.
constexpr std::size_t kSize = 4;
constexpr std::size_t kFlags = 8;
constexpr std::size_t kHeight = 12;
constexpr std::size_t kWidth = 16;
constexpr std::size_t kPitchOrLinearSize = 20;
constexpr std::size_t kDepth = 24;
constexpr std::size_t kMipMapCount = 28;
// 11 reserved numbers at 32 to 76, written 0.
constexpr std::size_t kPixelFormat = 76;
constexpr std::size_t kCaps = 108;
constexpr std::size_t kCaps2 = 112;
// caps3, caps4 and one more reserved number at 116 to 128, written 0.

// The pixel format, from the start of the file.
constexpr uint32_t kPixelFormatSize = 32;
constexpr std::size_t kFormatSize = kPixelFormat;
constexpr std::size_t kFormatFlags = kPixelFormat + 4;
constexpr std::size_t kFourCc = kPixelFormat + 8;
constexpr std::size_t kRgbBitCount = kPixelFormat + 12;
constexpr std::size_t kRedMask = kPixelFormat + 16;  // then green, blue and alpha, 4 bytes apart

// kFlags: which fields hold something.
constexpr uint32_t kFlagCaps = 0x1;
constexpr uint32_t kFlagHeight = 0x2;
constexpr uint32_t kFlagWidth = 0x4;
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagPixelFormat = 0x1000;
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagDepth = 0x800000;

// kFormatFlags.
constexpr uint32_t kFormatAlphaPixels = 0x1;
constexpr uint32_t kFormatFourCc = 0x4;
constexpr uint32_t kFormatRgb = 0x40;

// kCaps.
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsMipMap = 0x400000;

// kCaps2.
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

constexpr uint32_t kDxt1 = FourCc('D', 'X', 'T', '1');
constexpr uint32_t kDxt3 = FourCc('D', 'X', 'T', '3');
constexpr uint32_t kDxt5 = FourCc('D', 'X', 'T', '5');
constexpr uint32_t kDx10 = FourCc('D', 'X', '1', '0');

// The masks of kBgra32: blue in the first byte of a pixel, alpha in the last.
constexpr uint32_t kBgraMasks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

}  // namespace formats::picture::dds_layout
