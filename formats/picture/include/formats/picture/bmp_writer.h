#pragma once
// BMP files written from a Picture.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture/picture.h"

namespace formats::picture {

// A 14-byte file header and a 40-byte information header; a palettised picture
// as 8 bits a pixel with 256 palette entries (blue, green, red, 0; entries the
// picture lacks are black), a true-colour one as 24 bits a pixel (its alpha is
// not kept). Rows bottom-up, padded to 4 bytes. False, with a message, for a
// picture that CheckPicture refuses; `out` is then unchanged.
bool EncodeBmp(const Picture& picture, std::vector<uint8_t>& out, std::string& error);

}  // namespace formats::picture
