#pragma once
// IFF ILBM files read into a Picture.

#include <cstdint>
#include <span>

#include "formats/picture/picture.h"
#include "formats/picture/read_result.h"

namespace formats::picture {

// True when the bytes begin with "FORM" and carry "ILBM" at offset 8.
bool LooksLikeIlbm(std::span<const uint8_t> bytes);

// BMHD, CMAP, CAMG and BODY; ByteRun1 or uncompressed planar bodies, a mask
// plane skipped. Up to 8 planes without the HAM flag stay palettised over CMAP
// (padded with opaque black to cover every index used); 6 of them with the
// extra-half-brite flag, or with at most 32 colours in CMAP, have 64 colours,
// the last 32 the first 32 at half brightness. HAM6 and HAM8 become true
// colour, as do 24 planes. Other compressions and plane counts are refused with
// the size; a missing BMHD or BODY, or a cut chunk or body, is damage.
ReadResult DecodeIlbm(std::span<const uint8_t> bytes, const Limits& limits = {});

}  // namespace formats::picture
