#pragma once
// PCX files read into a Picture: version 5, one plane of 8 bits, with the
// 256-colour palette at the end of the file.

#include <cstdint>
#include <span>

#include "formats/picture/picture.h"
#include "formats/picture/read_result.h"

namespace formats::picture {

// True when the bytes begin with 0x0A, 0x05.
bool LooksLikePcx(std::span<const uint8_t> bytes);

// Every other variant (more planes, fewer bits, no end palette) is refused
// before its size is taken (width and height 0).
ReadResult DecodePcx(std::span<const uint8_t> bytes, const Limits& limits = {});

}  // namespace formats::picture
