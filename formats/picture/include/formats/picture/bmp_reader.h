#pragma once
// BMP files read into a Picture: uncompressed 8-bit palettised and 24-bit pictures.

#include <cstdint>
#include <span>

#include "formats/picture/picture.h"
#include "formats/picture/read_result.h"

namespace formats::picture {

// True when the bytes begin with "BM".
bool LooksLikeBmp(std::span<const uint8_t> bytes);

// 8-bit pictures stay palettised (the header's colour count of entries, 0 meaning
// 256, padded with opaque black to cover every index used); 24-bit ones become
// true colour. Other depths and compressed pictures are refused with the size
// read.
ReadResult DecodeBmp(std::span<const uint8_t> bytes, const Limits& limits = {});

}  // namespace formats::picture
