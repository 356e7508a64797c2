#pragma once
// JPEG files read through libjpeg into a Picture.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/picture/picture.h"

namespace formats::picture {

// True when the bytes begin with a JPEG's start-of-image marker.
bool LooksLikeJpeg(std::span<const uint8_t> bytes);

// The picture decoded: a greyscale JPEG as a palettised picture over the 256
// greys (GreyRamp), a colour one as true colour. nullopt, with libjpeg's reason
// in `error`, for data that is not a JPEG, whose headers are damaged, that
// libjpeg cannot turn into RGB, or that describes a picture outside `limits`
// (refused before its pixels are allocated); also for a progressive file of
// more scans than any writer makes, which would only cost time. Data cut short
// after the headers decodes, the missing part grey, as libjpeg makes it.
std::optional<Picture> DecodeJpeg(std::span<const uint8_t> bytes, std::string& error, const Limits& limits = {});

}  // namespace formats::picture
