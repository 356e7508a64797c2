/*
 * Holds the table of pixel types and the functions that turn a level's bytes into texels and back.
 * A type byte is masked and looked up, and the row found supplies the decoder, the encoder, the
 * size rule and the flags. A decoder takes the width and height already set in its Texels and
 * fills either the indices or the rgba plane. The index and plain colour decoders do not check the
 * input's length, so a caller must first compare it with LevelBytes.
 */
#include "gfxpak/shpi_pixel_types.h"

#include <algorithm>
#include <array>

#include "gfxpak/shpi_layout.h"
#include "platform/bytes.h"
#include "shpi_record.h"

namespace gfxpak {

namespace fp = formats::picture;

namespace {

uint64_t Pixels(const Texels& t) {
  return t.width > 0 && t.height > 0 ? uint64_t(t.width) * uint64_t(t.height) : 0;
}

using shpi_record::Expand4;
using shpi_record::Expand5;

// ---------------------------------------------------------------------------
// Palette indices.

void DecodeIndexed4(std::span<const uint8_t> in, Texels& out) {
  const uint64_t pixels = Pixels(out);
  out.indices.assign(pixels, 0);
  for (uint64_t k = 0; k < pixels / 2; ++k) {
    // The low nibble is the left pixel: 0x21 gives index 1, then 2.
    out.indices[2 * k] = in[k] & 0x0F;
    out.indices[2 * k + 1] = static_cast<uint8_t>(in[k] >> 4);
  }
}

// An odd last pixel has no byte of its own: it has always been dropped, and
// reads back as index 0.
std::vector<uint8_t> EncodeIndexed4(const Texels& in) {
  const uint64_t pixels = Pixels(in);
  std::vector<uint8_t> out(pixels / 2);
  for (uint64_t k = 0; k < pixels / 2; ++k) {
    // An index above 15 loses its high bits, so 18 is stored as 2.
    out[k] = static_cast<uint8_t>((in.indices[2 * k] & 0x0F) | ((in.indices[2 * k + 1] & 0x0F) << 4));
  }
  return out;
}

// The input must hold at least one byte a pixel, as the end of the copied range is not checked.
void DecodeIndexed8(std::span<const uint8_t> in, Texels& out) {
  out.indices.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(Pixels(out)));
}

std::vector<uint8_t> EncodeIndexed8(const Texels& in) { return in.indices; }

// ---------------------------------------------------------------------------
// Colours, 2 to 4 bytes a pixel: each type a pair of a pixel's reading and
// writing, run over the level by the templates below.

template <std::size_t kBytes, void (*kRead)(const uint8_t*, uint8_t*)>
void DecodeEach(std::span<const uint8_t> in, Texels& out) {
  const uint64_t pixels = Pixels(out);
  // Starting at 255 makes the types without alpha opaque, since their readers leave the fourth
  // byte alone.
  out.rgba.assign(4 * pixels, 255);
  for (uint64_t i = 0; i < pixels; ++i) kRead(in.data() + kBytes * i, out.rgba.data() + 4 * i);
}

// The rgba plane must cover width times height texels; its length is not checked here.
template <std::size_t kBytes, void (*kWrite)(const uint8_t*, uint8_t*)>
std::vector<uint8_t> EncodeEach(const Texels& in) {
  const uint64_t pixels = Pixels(in);
  std::vector<uint8_t> out(kBytes * pixels);
  for (uint64_t i = 0; i < pixels; ++i) kWrite(in.rgba.data() + 4 * i, out.data() + kBytes * i);
  return out;
}

// "16b RGBA": alpha 15-12, red 11-8, green 7-4, blue 3-0.
void ReadRgba16(const uint8_t* p, uint8_t* c) {
  const uint16_t v = platform::LoadLE16(p);
  // The shifted values still carry the higher fields above their own four bits, so the expansion
  // must use the low bits alone.
  c[0] = Expand4(v >> 8);
  c[1] = Expand4(v >> 4);
  c[2] = Expand4(v);
  c[3] = Expand4(v >> 12);
}
// Channels are cut to their top four bits, not rounded. Red 255, green 128, blue 0 and alpha 255
// give 15, 8, 0 and 15, stored as 0xFF80.
void WriteRgba16(const uint8_t* c, uint8_t* p) {
  platform::StoreLE16(p, static_cast<uint16_t>((c[3] / 16) * 4096 + (c[0] / 16) * 256 + (c[1] / 16) * 16 + c[2] / 16));
}

// "15b RGB": red 15-11, green 10-6, blue 4-0; bit 5 unused.
void ReadRgb15(const uint8_t* p, uint8_t* c) {
  const uint16_t v = platform::LoadLE16(p);
  c[0] = Expand5(v >> 11);
  c[1] = Expand5(v >> 6);
  c[2] = Expand5(v);
}
// Alpha is dropped and bit 5 stays clear, so white is written as 0xFFDF.
void WriteRgb15(const uint8_t* c, uint8_t* p) {
  platform::StoreLE16(p, static_cast<uint16_t>((c[0] / 8) * 2048 + (c[1] / 8) * 64 + c[2] / 8));
}

// "15b RGBA": alpha 15 (set: opaque), red 14-10, green 9-5, blue 4-0.
void ReadRgba15(const uint8_t* p, uint8_t* c) {
  const uint16_t v = platform::LoadLE16(p);
  c[0] = Expand5(v >> 10);
  c[1] = Expand5(v >> 5);
  c[2] = Expand5(v);
  c[3] = (v & 0x8000) ? 255 : 0;
}
// Any alpha but 0 sets the top bit, so an alpha of 1 reads back as 255.
void WriteRgba15(const uint8_t* c, uint8_t* p) {
  platform::StoreLE16(p, static_cast<uint16_t>((c[0] / 8) * 1024 + (c[1] / 8) * 32 + c[2] / 8 + (c[3] != 0 ? 0x8000 : 0)));
}

// "24b RGB": blue, green, red.
void ReadRgb24(const uint8_t* p, uint8_t* c) {
  c[0] = p[2];
  c[1] = p[1];
  c[2] = p[0];
}
void WriteRgb24(const uint8_t* c, uint8_t* p) {
  p[0] = c[2];
  p[1] = c[1];
  p[2] = c[0];
}

// "32b BGRA": blue, green, red, alpha.
void ReadBgra32(const uint8_t* p, uint8_t* c) {
  c[0] = p[2];
  c[1] = p[1];
  c[2] = p[0];
  c[3] = p[3];
}
void WriteBgra32(const uint8_t* c, uint8_t* p) {
  p[0] = c[2];
  p[1] = c[1];
  p[2] = c[0];
  p[3] = c[3];
}

// ---------------------------------------------------------------------------
// Blocks, made and read by the block codec.

template <fp::BlockFormat kFormat>
void DecodeBlocks(std::span<const uint8_t> in, Texels& out) {
  out.rgba = fp::DecodeBlocks(kFormat, out.width, out.height, in);
}

template <fp::BlockFormat kFormat>
std::vector<uint8_t> EncodeBlocks(const Texels& in) {
  return fp::EncodeBlocks(kFormat, in.width, in.height, in.rgba);
}

using Format = fp::BlockFormat;
using Area = PixelArea;

// The three flags in a row are palettised, alpha and mipmaps. The number before them is bytes a
// pixel, but bytes a 4x4 block for the block types. For the 4-bit type it is 1, which LevelBytes
// does not use but SingleLevelArea does. A new row needs a decoder and encoder that agree with its
// size rule, because callers size and cut levels by LevelBytes.
constexpr std::array<ShpiPixelType, 12> kTypes = {{
    {kShpiIndexed4, "", Area::kNibbles, 1, true, false, false, std::nullopt, DecodeIndexed4, EncodeIndexed4},
    {kShpiIndexed8_41, "", Area::kBytes, 1, true, false, false, std::nullopt, DecodeIndexed8, EncodeIndexed8},
    {kShpiDxt1, "DXT1", Area::kBlocks, 8, false, true, true, Format::kDxt1, DecodeBlocks<Format::kDxt1>,
     EncodeBlocks<Format::kDxt1>},
    {kShpiDxt3, "DXT3", Area::kBlocks, 16, false, true, true, Format::kDxt3, DecodeBlocks<Format::kDxt3>,
     EncodeBlocks<Format::kDxt3>},
    {kShpiDxt5, "DXT5", Area::kBlocks, 16, false, true, true, Format::kDxt5, DecodeBlocks<Format::kDxt5>,
     EncodeBlocks<Format::kDxt5>},
    {kShpiRgba16, "16b RGBA", Area::kBytes, 2, false, true, true, std::nullopt, DecodeEach<2, ReadRgba16>,
     EncodeEach<2, WriteRgba16>},
    {kShpiRgb15, "15b RGB", Area::kBytes, 2, false, false, true, std::nullopt, DecodeEach<2, ReadRgb15>,
     EncodeEach<2, WriteRgb15>},
    {kShpiIndexed8, "", Area::kBytes, 1, true, false, true, std::nullopt, DecodeIndexed8, EncodeIndexed8},
    {kShpiIndexed8_7C, "", Area::kBytes, 1, true, false, false, std::nullopt, DecodeIndexed8, EncodeIndexed8},
    {kShpiBgra32, "32b BGRA", Area::kBytes, 4, false, true, true, std::nullopt, DecodeEach<4, ReadBgra32>,
     EncodeEach<4, WriteBgra32>},
    {kShpiRgba15, "15b RGBA", Area::kBytes, 2, false, true, true, std::nullopt, DecodeEach<2, ReadRgba15>,
     EncodeEach<2, WriteRgba15>},
    {kShpiRgb24, "24b RGB", Area::kBytes, 3, false, false, true, std::nullopt, DecodeEach<3, ReadRgb24>,
     EncodeEach<3, WriteRgb24>},
}};

}  // namespace

// Bits outside kShpiTypeMask play no part in the match. The pointer leads into the constant table,
// so it stays valid and is not to be freed.
const ShpiPixelType* FindPixelType(uint8_t type_byte) {
  const uint8_t code = type_byte & kShpiTypeMask;
  for (const ShpiPixelType& type : kTypes) {
    if (type.code == code) return &type;
  }
  return nullptr;
}

std::span<const ShpiPixelType> PixelTypes() { return kTypes; }

// The exact bytes of one level, without padding; an empty one takes 0. At 5x5 the 4-bit type takes
// 12, matching the odd pixel its encoder drops, and the 3-byte type takes 75. The product is
// formed in 64 bits so that large sizes do not overflow an int.
uint64_t LevelBytes(const ShpiPixelType& type, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  switch (type.area) {
    case PixelArea::kNibbles: return w * h / 2;
    case PixelArea::kBytes: return w * h * static_cast<uint64_t>(type.bytes);
    // A partly covered block is stored whole: 5x5 needs 2x2 blocks, 32 bytes at 8 a block.
    case PixelArea::kBlocks: return ((w + 3) / 4) * ((h + 3) / 4) * static_cast<uint64_t>(type.bytes);
  }
  return 0;
}

// The area of a record without mipmaps, rounded up to a multiple of 4. The 4-bit type is counted
// at a whole byte a pixel here, so 5x5 gives 28 although its encoder fills 12. Swapping in
// LevelBytes for it would shorten the area and move whatever is attached behind the pixels.
uint64_t SingleLevelArea(const ShpiPixelType& type, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t bytes = type.area == PixelArea::kNibbles
                             ? uint64_t(width) * uint64_t(height) * static_cast<uint64_t>(type.bytes)
                             : LevelBytes(type, width, height);
  return (bytes + 3) / 4 * 4;
}

// For a block type this is the size of a block, not of a pixel; a type outside the table gives 0.
int PixelBytes(uint8_t type_byte) {
  const ShpiPixelType* type = FindPixelType(type_byte);
  return type ? type->bytes : 0;
}

bool IsPalettisedType(uint8_t type_byte) {
  const ShpiPixelType* type = FindPixelType(type_byte);
  return type && type->palettised;
}

bool IsBlockType(uint8_t type_byte) {
  const ShpiPixelType* type = FindPixelType(type_byte);
  return type && type->blocks.has_value();
}

}  // namespace gfxpak
