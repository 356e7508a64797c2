#pragma once
// PNG files written through libpng from a Picture.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture/picture.h"

namespace formats::picture {

// The picture as a PNG: a palettised one as 8-bit indices with its palette, and
// a tRNS chunk only when some entry is not opaque; true colour as RGB, or as
// RGBA when it has an alpha plane. The compression is fixed (zlib's level 6,
// every filter tried), not left to the library's defaults, so the same picture
// gives the same bytes with a later libpng; level 9 made photographs some ten
// times slower to write for a few bytes. False, with a message, for a picture that
// CheckPicture refuses or when libpng reports an error; `out` is then unchanged.
bool EncodePng(const Picture& picture, std::vector<uint8_t>& out, std::string& error);

}  // namespace formats::picture
