#pragma once
// JPEG files written through libjpeg from a Picture.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture/picture.h"

namespace formats::picture {

// A baseline JPEG at `quality` (1 to 100): a true-colour picture in colour (its
// alpha plane, if any, is not kept), a palettised one over the 256 greys
// (GreyRamp, as the reader makes them) in greyscale. The exact integer transform
// and no chroma subsampling, not the library's defaults: the places where
// faster or platform-specific code could change the bytes. False, with a
// message, for another palette, a picture that CheckPicture refuses, or a
// libjpeg error; `out` is then unchanged.
bool EncodeJpeg(const Picture& picture, int quality, std::vector<uint8_t>& out, std::string& error);

}  // namespace formats::picture
