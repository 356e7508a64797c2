#pragma once
// GIF files written from a palettised Picture.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture/picture.h"

namespace formats::picture {

// "GIF89a"; a logical screen of the picture's size with a 256-colour global
// table (entries the picture lacks are black); a graphic control extension whose
// transparent index is the palette entry of the lowest alpha below 255 (the first
// of equal ones; none when every alpha is 255); one image at (0, 0), no local
// table, not interlaced, LZW of minimum code size 8; the trailer. False, with a
// message, for a true-colour picture (the caller reduces it first) or one that
// CheckPicture refuses; `out` is then unchanged.
bool EncodeGif(const Picture& picture, std::vector<uint8_t>& out, std::string& error);

}  // namespace formats::picture
