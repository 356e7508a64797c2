#pragma once
// The pixel types of SHPI image records: one row a type, saying how its pixel
// area is sized, how a level of it decodes and encodes, and whether its pixels
// are palette indices. Everything that asks what a record type is (the
// directory's classes, the decoder, the record builder, the mipmap chain) asks
// this table, so that a type is one row.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/picture/block_codec.h"

namespace gfxpak {

// How a type's pixel area is sized.
enum class PixelArea {
  kNibbles,  // 4-bit indices, two pixels a byte
  kBytes,    // `bytes` bytes a pixel
  kBlocks,   // 4 x 4 pixels in a block of `bytes` bytes
};

// One level's pixels as the types exchange them: red, green, blue and alpha a
// pixel for the colour types, one index a pixel for the palettised ones; rows
// from the top.
struct Texels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;     // colour types: 4 x width x height
  std::vector<uint8_t> indices;  // palettised types: width x height
};

struct ShpiPixelType {
  uint8_t code;            // bits 6-0 of the record type
  std::string_view label;  // the decoded picture's type label; empty: its palette's
  PixelArea area;
  // The table value: bytes a pixel (1 for the 4-bit type too, which sizes the
  // pixel area of a record without mipmaps), or a block's bytes.
  int bytes;
  bool palettised;
  // Decoding gives an alpha plane: always, or (DXT1) when a texel is transparent.
  bool alpha;
  // Field D's mipmap count is read: the later games write mipmaps behind the
  // main picture of these types. The 4-bit type, sized by the table's byte a
  // pixel, and the two index types they never use are read without.
  bool mipmaps;
  std::optional<formats::picture::BlockFormat> blocks;  // the block codec's format
  // Decodes a level of out.width x out.height from `in`, which holds at least
  // LevelBytes of it, into out.rgba or out.indices.
  void (*decode)(std::span<const uint8_t> in, Texels& out);
  // The level's bytes in this type, LevelBytes long, from in.rgba or in.indices
  // (whichever the type takes; each as long as the level).
  std::vector<uint8_t> (*encode)(const Texels& in);
};

// The row of a record type (bits 6-0 of `type_byte`), or null when it is no
// image.
const ShpiPixelType* FindPixelType(uint8_t type_byte);

// Every row, in the order of their codes.
std::span<const ShpiPixelType> PixelTypes();

// The bytes a level of width x height takes, as its pixels need them: whole
// blocks for the block types, half a byte a pixel for the 4-bit type (an odd
// last pixel has no byte). 0 for a side that is not positive.
uint64_t LevelBytes(const ShpiPixelType& type, int width, int height);

// The pixel area a record without mipmaps has always been given: the table's
// bytes a pixel (whole blocks for the block types), rounded up to 4.
uint64_t SingleLevelArea(const ShpiPixelType& type, int width, int height);

// The table value of a record type's bytes a pixel (a block's bytes for the
// block types), 0 when the type is no image.
int PixelBytes(uint8_t type_byte);
bool IsPalettisedType(uint8_t type_byte);
bool IsBlockType(uint8_t type_byte);

}  // namespace gfxpak
