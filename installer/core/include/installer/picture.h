#pragma once
// The logo on the main window: a JPEG decoded to plain pixels and shrunk to
// its control by averaging, so that the picture stays smooth at any size
// whatever the system's own stretching does. And the PNG pictures of the
// release notes, for rich edits that cannot show them (rtf_pictures.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace installer {

// Pixels in rows from the top, three bytes each: red, green, blue.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Decodes a JPEG (greyscale or colour). nullopt, with the decoder's reason in
// `error` when given, for data that is not a JPEG, whose headers are damaged, or
// that describes a picture larger than 16384 x 16384. Data cut short after the
// headers decodes, the missing part grey, as libjpeg makes it.
std::optional<Picture> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error = nullptr);

// Decodes a PNG, any transparency laid over white. nullopt, with libpng's
// reason in `error` when given, for data that is not a whole PNG or that
// describes a picture larger than 16384 x 16384.
std::optional<Picture> DecodePng(std::span<const uint8_t> bytes, std::string* error = nullptr);

// The picture stretched to width x height; each target pixel is the average of
// the source area it covers, weighted by how much of each source pixel lies in
// it. An empty picture, or a size below 1, gives an empty picture.
Picture Resample(const Picture& source, int width, int height);

}  // namespace installer
