#pragma once
// PNG files read through libpng into a Picture.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/picture/picture.h"

namespace formats::picture {

// True when the bytes begin with the PNG signature.
bool LooksLikePng(std::span<const uint8_t> bytes);

// The colour type the file's header chunk declares (0 grey, 2 RGB, 3 palette,
// 4 grey with alpha, 6 RGBA), or -1 when the bytes do not begin with a PNG
// signature and a whole header chunk. For callers that take only some types.
int PngColourType(std::span<const uint8_t> bytes);

// The whole file decoded. Palette pictures stay palettised, their transparency
// (tRNS) as the palette's alphas; grey becomes true colour; an alpha channel,
// or a transparent colour, fills the alpha plane, which stays empty when every
// pixel is opaque; 16-bit samples are scaled to 8 bits. nullopt, with libpng's
// reason in `error`, for data that is not a whole PNG (a damaged chunk after
// the pixels included), and for a picture outside `limits`, refused before its
// pixels are allocated.
std::optional<Picture> DecodePng(std::span<const uint8_t> bytes, std::string& error, const Limits& limits = {});

// The whole file as an opaque true-colour picture, laid over `background` the
// way libpng composes: in linear light, after the file's own gamma. For showing a
// picture on a plain surface, where a half-transparent edge must not come out
// darker than its maker saw it. Fails as DecodePng does.
std::optional<Picture> DecodePngOnto(std::span<const uint8_t> bytes, Colour background, std::string& error,
                                     const Limits& limits = {});

}  // namespace formats::picture
