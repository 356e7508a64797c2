#pragma once
// PCX files written from a palettised Picture.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture/picture.h"

namespace formats::picture {

// Version 5, run-length coded, one plane of 8 bits, bytes per line = width, both
// resolution fields the picture's size; runs of 3 to 63 equal bytes within a row
// (never across rows), other bytes singly, those of 0xC0 and above behind a run
// of one; then the 256-colour palette (entries the picture lacks are black)
// after the marker byte 12. False, with a message, for a true-colour picture
// (the caller reduces it first), one that CheckPicture refuses, or one of a side
// beyond 65,535; `out` is then unchanged.
bool EncodePcx(const Picture& picture, std::vector<uint8_t>& out, std::string& error);

}  // namespace formats::picture
