#pragma once
// DDS files, the texture files of image editors' plug-ins: a 128-byte header
// ("DDS ", then the 124-byte surface description) and the main picture's pixels
// followed by its mipmaps, each level half the one above (at least 1 x 1).
// Read: DXT1, DXT3 and DXT5 (by their four-character codes), and uncompressed
// 32-bit pixels (with or without alpha) and 24-bit pixels, by their channel
// masks. Written: the three DXT kinds, and 32-bit blue, green, red, alpha.
// Cube maps, volumes and the DX10 extension header are refused.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/picture/block_codec.h"
#include "formats/picture/picture.h"
#include "formats/picture/read_result.h"

namespace formats::picture {

// How a DDS file's levels store their pixels.
enum class DdsPixels {
  kDxt1,
  kDxt3,
  kDxt5,
  kBgra32,  // 4 bytes a pixel, as written by us: blue, green, red, alpha
  kRgb32,   // 4 bytes a pixel of other masks, or without alpha: read only
  kRgb24,   // 3 bytes a pixel: read only
};

// A DDS file's texture as stored: every level's bytes unchanged.
struct DdsTexture {
  DdsPixels pixels = DdsPixels::kBgra32;
  int width = 0;
  int height = 0;
  // The main picture first, then each mipmap: levels.size() is 1 + the number
  // of mipmaps. Level n measures max(1, width >> n) x max(1, height >> n) and
  // holds exactly DdsLevelBytes of it.
  std::vector<std::vector<uint8_t>> levels;
  // The channel masks of an uncompressed file (red, green, blue, alpha; alpha 0
  // when it has none), as the reader needs them to decode its levels. Ignored
  // for DXT files and on writing (kBgra32 is written with its own masks).
  uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
};

// True when the bytes begin with "DDS ".
bool LooksLikeDds(std::span<const uint8_t> bytes);

// The block format of DXT pixels; nullopt for the uncompressed kinds.
std::optional<BlockFormat> DdsBlockFormat(DdsPixels pixels);

// The bytes one level of width x height takes in the file.
uint64_t DdsLevelBytes(DdsPixels pixels, int width, int height);

// The texture of a DDS file, every level as stored, or nullopt with the reason
// in `error` ("file ends inside the pixels", "cube maps are not read", ...).
// The sides must lie within `limits`. A file that announces more mipmaps than
// it holds, or more than its sides allow, keeps the levels that are wholly
// there; the main level must be.
std::optional<DdsTexture> ParseDds(std::span<const uint8_t> bytes, std::string& error, const Limits& limits = {});

// Red, green, blue and alpha (4 bytes a pixel) of level `level` of `texture`.
std::vector<uint8_t> DecodeDdsLevel(const DdsTexture& texture, std::size_t level);

// The main picture of a DDS file as a true-colour picture with an alpha plane
// (empty when every pixel is opaque), for the tools' picture loader. Refused:
// a well-formed file of a kind not read (a cube map, a DX10 header, other
// four-character codes); damaged: cut short, inconsistent, outside the limits.
ReadResult DecodeDds(std::span<const uint8_t> bytes, const Limits& limits = {});

// The file bytes of `texture` (kDxt1, kDxt3, kDxt5 or kBgra32; every level
// DdsLevelBytes long), with the mipmap count and flags its levels give. False
// with the reason in `error` for another kind or levels of the wrong size.
bool EncodeDds(const DdsTexture& texture, std::vector<uint8_t>& out, std::string& error);

// A true-colour or palettised picture as an uncompressed 32-bit DDS file of
// one level.
bool EncodeDdsPicture(const Picture& picture, std::vector<uint8_t>& out, std::string& error);

}  // namespace formats::picture
