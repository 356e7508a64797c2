#pragma once
// The mipmaps behind an SHPI image's main picture: how many field D announces,
// where each level lies in the pixel area, which of the two layouts writers
// use a record's length shows, and how a level is made from the one above.
//
// Level n measures max(1, width >> n) x max(1, height >> n); the levels follow
// the main picture one after another, either end to end or each starting at a
// multiple of 16 bytes (padded).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gfxpak/shpi_pixel_types.h"

namespace gfxpak {

struct MipLevel {
  int width = 0;
  int height = 0;
  uint64_t offset = 0;  // from the start of the pixel area
  uint64_t bytes = 0;   // LevelBytes of the level
};

struct MipChain {
  std::vector<MipLevel> levels;  // the main picture first
  bool padded = false;
  // Where the chain ends from the start of the pixel area: the last level's
  // end, rounded up to 16 in the padded layout.
  uint64_t end = 0;
};

// The mipmap count of field D, and field D with another count (its other bits
// kept).
int MipmapCount(uint16_t field_d);
uint16_t WithMipmapCount(uint16_t field_d, int count);

// The most mipmaps a picture of width x height has: halving until both sides
// are 1, and no more than field D holds (15).
int MaxMipmaps(int width, int height);

// The levels of a width x height picture of `type` with `mipmaps` levels below
// it, in the layout asked for.
MipChain LayOutChain(const ShpiPixelType& type, int width, int height, int mipmaps, bool padded);

// The layout of a record's levels whose pixel area (from the end of the
// header to its attachment, or to the entry's end) is `area` bytes: true for
// padded, false for end to end; nullopt when neither fits. A layout that ends
// exactly at the area's end wins; otherwise the one that ends nearest before it
// (the padded one, which is never shorter); a layout that runs past it does not
// fit.
std::optional<bool> FindLayout(const ShpiPixelType& type, int width, int height, int mipmaps, uint64_t area);

// The levels a record holds: the main picture alone when it announces no
// mipmaps or when neither layout fits its area, else the whole chain.
MipChain RecordChain(const ShpiPixelType& type, int width, int height, int mipmaps, uint64_t area);

// The level below a width x height level of red, green, blue and alpha a pixel:
// each pixel the mean of a 2 x 2 square of the level (of the one row or column
// there is at a side of 1), the colours weighted by their alpha so that
// transparent pixels lend no colour, rounded to the nearest.
std::vector<uint8_t> HalveLevel(std::span<const uint8_t> rgba, int width, int height);

}  // namespace gfxpak
