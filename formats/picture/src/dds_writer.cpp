/*
 * Turns a texture, or a plain picture, into the bytes of a DDS file held in memory.
 * EncodeDdsPicture reorders a picture into a one-level BGRA texture and passes it to EncodeDds,
 * which does the writing. There the texture is checked first, then a zeroed header is filled in
 * field by field, and the levels are appended largest first with nothing between them. The checks
 * must come before the header, since its fields are computed from sides and levels taken as valid.
 */
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "dds_layout.h"
#include "formats/picture/dds_file.h"
#include "platform/bytes.h"

namespace formats::picture {

namespace {

using namespace dds_layout;

// Overwrites four bytes in place and never grows `file`, so the header must already have its full
// size.
void Put(std::vector<uint8_t>& file, std::size_t offset, uint32_t value) { platform::StoreLE32(&file[offset], value); }

// Empty when `texture` is one we write with levels of the right sizes; else
// what is wrong.
std::string CheckTexture(const DdsTexture& texture) {
  switch (texture.pixels) {
    case DdsPixels::kDxt1:
    case DdsPixels::kDxt3:
    case DdsPixels::kDxt5:
    case DdsPixels::kBgra32: break;
    case DdsPixels::kRgb32:
    case DdsPixels::kRgb24: return "DDS files are written as DXT or 32-bit BGRA only";
  }
  // Our reader's limits: a file we would not read back is not written either.
  if (std::string error = CheckSize(static_cast<uint64_t>(std::max(texture.width, 0)),
                                    static_cast<uint64_t>(std::max(texture.height, 0)));
      !error.empty()) {
    return error;
  }
  if (texture.levels.empty()) return "DDS texture without levels";
  // One level for each halving down to 1 x 1: sides of 256 x 64 allow bit_width(256) = 9. This
  // bound also keeps the shifts by `level` below the width of an int.
  const auto allowed = static_cast<std::size_t>(
      std::bit_width(static_cast<unsigned>(std::max(texture.width, texture.height))));
  if (texture.levels.size() > allowed)
    return "DDS texture of " + std::to_string(texture.levels.size()) + " levels, more than its sides allow";
  for (std::size_t level = 0; level < texture.levels.size(); ++level) {
    // The match must be exact because the file stores no level offsets: the reader finds each
    // level by adding up these same sizes. For 5 x 3 BGRA, level 1 is 2 x 1, or 8 bytes, and level
    // 2 is 1 x 1, or 4 bytes, the height of 0 being raised to 1.
    const uint64_t want =
        DdsLevelBytes(texture.pixels, std::max(1, texture.width >> level), std::max(1, texture.height >> level));
    if (texture.levels[level].size() != want)
      return "DDS level " + std::to_string(level) + " of " + std::to_string(texture.levels[level].size()) +
             " bytes, not " + std::to_string(want);
  }
  return {};
}

}  // namespace

// `out` is replaced only on success and `error` is set only on failure; the other is left as it
// was.
bool EncodeDds(const DdsTexture& texture, std::vector<uint8_t>& out, std::string& error) {
  if (std::string problem = CheckTexture(texture); !problem.empty()) {
    error = std::move(problem);
    return false;
  }
  // Within the limits, the main level (at most 1 GiB of BGRA) fits its 32-bit
  // field, and all the levels together (at most 4/3 of it) fit in memory's sizes.
  uint64_t total = kFileHeaderSize;
  for (const std::vector<uint8_t>& level : texture.levels) total += level.size();
  if (total > std::numeric_limits<std::size_t>::max()) {
    error = "DDS file too large";
    return false;
  }

  const bool mipmaps = texture.levels.size() > 1;
  const bool blocks = DdsBlockFormat(texture.pixels).has_value();
  // Fields not put below, such as the depth, the second caps and the reserved numbers, stay 0 from
  // this fill.
  std::vector<uint8_t> file(kFileHeaderSize, 0);
  Put(file, 0, kMagic);
  Put(file, kSize, kSurfaceSize);
  Put(file, kFlags,
      kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | (blocks ? kFlagLinearSize : kFlagPitch) |
          (mipmaps ? kFlagMipMapCount : 0));
  Put(file, kHeight, static_cast<uint32_t>(texture.height));
  Put(file, kWidth, static_cast<uint32_t>(texture.width));
  // The main level's bytes for blocks, one row's for pixels.
  Put(file, kPitchOrLinearSize,
      blocks ? static_cast<uint32_t>(texture.levels[0].size()) : static_cast<uint32_t>(texture.width) * 4);
  // A single level leaves the count at 0 with its flag and cap unset, which ReadLayout takes as
  // one level.
  if (mipmaps) Put(file, kMipMapCount, static_cast<uint32_t>(texture.levels.size()));
  Put(file, kFormatSize, kPixelFormatSize);
  // CheckTexture has let through only the three DXT kinds and BGRA, so the last arm of the choice
  // below can only be DXT5.
  if (blocks) {
    Put(file, kFormatFlags, kFormatFourCc);
    Put(file, kFourCc,
        texture.pixels == DdsPixels::kDxt1   ? kDxt1
        : texture.pixels == DdsPixels::kDxt3 ? kDxt3
                                             : kDxt5);
  } else {
    Put(file, kFormatFlags, kFormatRgb | kFormatAlphaPixels);
    Put(file, kRgbBitCount, 32);
    // The reader reports 32-bit pixels as kBgra32 only when all four masks equal these, alpha
    // included.
    for (std::size_t i = 0; i < 4; ++i) Put(file, kRedMask + 4 * i, kBgraMasks[i]);
  }
  Put(file, kCaps, kCapsTexture | (mipmaps ? kCapsMipMap | kCapsComplex : 0));

  file.reserve(static_cast<std::size_t>(total));
  for (const std::vector<uint8_t>& level : texture.levels) file.insert(file.end(), level.begin(), level.end());
  out = std::move(file);
  return true;
}

bool EncodeDdsPicture(const Picture& picture, std::vector<uint8_t>& out, std::string& error) {
  if (std::string problem = CheckPicture(picture); !problem.empty()) {
    error = std::move(problem);
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  std::vector<uint8_t> bgra(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    Colour c;
    if (picture.Palettised()) {
      // The palette entry brings its own alpha, so a transparent colour stays transparent.
      c = picture.palette[picture.pixels[i]];
    } else {
      c = {picture.pixels[i * 3], picture.pixels[i * 3 + 1], picture.pixels[i * 3 + 2],
           picture.alpha.empty() ? uint8_t{255} : picture.alpha[i]};
    }
    // Blue goes first so that the bytes, loaded as a little-endian number, fit kBgraMasks.
    uint8_t* p = &bgra[i * 4];
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p[3] = c.a;
  }
  DdsTexture texture;
  texture.pixels = DdsPixels::kBgra32;
  texture.width = picture.width;
  texture.height = picture.height;
  texture.levels.push_back(std::move(bgra));
  return EncodeDds(texture, out, error);
}

}  // namespace formats::picture
