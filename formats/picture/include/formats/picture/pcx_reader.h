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

// Raw or run-length data, decoded as one stream of lines of bytes-per-line
// bytes: a run may go on into the next line, and each line keeps its first
// width bytes. Every other variant (another version, more planes, fewer bits, no
// end palette) is refused before its size is taken (width and height 0).
// Damaged: a size outside the limits, lines shorter than the width, data that
// ends before the last line's pixels.
ReadResult DecodePcx(std::span<const uint8_t> bytes, const Limits& limits = {});

}  // namespace formats::picture
