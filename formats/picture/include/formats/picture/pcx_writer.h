#pragma once
// PCX files written from a palettised Picture.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture/picture.h"

namespace formats::picture {

// Version 5, run-length coded, one plane of 8 bits, bytes per line = width, the
// 256-colour palette (entries the picture lacks are black) after the marker byte
// 12. False, with a message, for a true-colour picture (the caller reduces it
// first) or one that CheckPicture refuses; `out` is then unchanged.
bool EncodePcx(const Picture& picture, std::vector<uint8_t>& out, std::string& error);

}  // namespace formats::picture
