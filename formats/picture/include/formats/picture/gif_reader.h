#pragma once
// GIF files read into a Picture: the first image of a GIF87a or GIF89a file.

#include <cstdint>
#include <span>

#include "formats/picture/picture.h"
#include "formats/picture/read_result.h"

namespace formats::picture {

// True when the bytes begin with "GIF87a" or "GIF89a".
bool LooksLikeGif(std::span<const uint8_t> bytes);

// The first image, of its own size, palettised over its local colour table or
// else the global one (padded with opaque black to cover every index used); the
// transparent index of a graphic control extension before it gets alpha 0.
// Interlaced rows are put back in order. An LZW minimum code size outside 2 to
// 11 is refused with the image's size. Damaged: no image, a cut before the
// image's data ends, LZW codes that do not make every pixel. Later images are
// never decoded, and the trailer may be missing.
ReadResult DecodeGif(std::span<const uint8_t> bytes, const Limits& limits = {});

}  // namespace formats::picture
