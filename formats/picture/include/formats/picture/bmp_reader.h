#pragma once
// BMP files read into a Picture: uncompressed 8-bit palettised and 24-bit pictures.

#include <cstdint>
#include <span>

#include "formats/picture/picture.h"
#include "formats/picture/read_result.h"

namespace formats::picture {

// True when the bytes begin with "BM".
bool LooksLikeBmp(std::span<const uint8_t> bytes);

// Information headers of 12 bytes (16-bit sides, 3-byte palette entries) and of
// 40, 64, 108 and 124 bytes (read as the first 40). 8-bit pictures stay
// palettised (the header's colour count of entries, 0 meaning 256; the 12-byte
// form's palette is what fits before the pixels, at most 256 entries; padded
// with opaque black to cover every index used); 24-bit ones become true colour.
// Rows bottom-up, or top-down under a negative height; the pixels start at the
// data offset when it lies in the file after the palette, else right after it.
// Other header sizes, other depths and compressed pictures are refused without
// a size (width and height 0). Damaged: more than 256 colours, a size outside
// the limits, a palette or pixels past the end of the file (the last row's
// padding may be missing).
ReadResult DecodeBmp(std::span<const uint8_t> bytes, const Limits& limits = {});

}  // namespace formats::picture
