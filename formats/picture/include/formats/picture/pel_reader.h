#pragma once
// PEL files read into a Picture: 8-bit palettised pictures laid out like a BMP
// file with "PL" in place of "BM", rows bottom-up without padding.

#include <cstdint>
#include <span>

#include "formats/picture/picture.h"
#include "formats/picture/read_result.h"

namespace formats::picture {

// True when the bytes begin with "PL".
bool LooksLikePel(std::span<const uint8_t> bytes);

// The colour count (0 meaning 256) of palette entries, padded with opaque black
// to cover every index used. Damaged: more than 256 colours, a size outside the
// limits, a palette or pixels past the end of the file.
ReadResult DecodePel(std::span<const uint8_t> bytes, const Limits& limits = {});

}  // namespace formats::picture
