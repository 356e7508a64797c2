/*
 * Turns drawn pixels into PNG, JPEG and icon file bytes in memory. The encoders share one
 * contract: true with the file in `out`, or false with `error` naming the library that failed. The
 * icon wrapper takes a finished PNG, so encoding comes first.
 */
#include "picture_files.h"

#include <algorithm>
#include <utility>

#include "formats/picture/jpeg_writer.h"
#include "formats/picture/png_writer.h"
#include "platform/bytes.h"

namespace content {

namespace {

// Taken by value and moved on, so the callers' const pixels are copied once and stay untouched.
formats::picture::Picture TrueColour(std::vector<uint8_t> rgb, int width, int height) {
  return {width, height, {}, std::move(rgb), {}};
}

// The prefix goes on only after a failure, in front of the encoder's own text.
bool WritePng(const formats::picture::Picture& picture, std::vector<uint8_t>& out, std::string& error) {
  if (formats::picture::EncodePng(picture, out, error)) return true;
  error = "libpng: " + error;
  return false;
}

}  // namespace

bool EncodePngRgba(const Picture& picture, std::vector<uint8_t>& out, std::string& error) {
  return WritePng(WithAlphaPlane(picture), out, error);
}

bool EncodePngRgb(const std::vector<uint8_t>& rgb, int width, int height, std::vector<uint8_t>& out,
                  std::string& error) {
  return WritePng(TrueColour(rgb, width, height), out, error);
}

bool EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality, std::vector<uint8_t>& out,
                std::string& error) {
  if (formats::picture::EncodeJpeg(TrueColour(rgb, width, height), quality, out, error)) return true;
  error = "libjpeg: " + error;
  return false;
}

std::vector<uint8_t> WrapPngAsIcon(const std::vector<uint8_t>& png, int width, int height) {
  constexpr std::size_t kDirectory = 6, kEntry = 16;
  // The zero fill also sets the fields not stored below, such as the reserved first two bytes.
  std::vector<uint8_t> icon(kDirectory + kEntry + png.size(), 0);
  platform::StoreLE16(&icon[2], 1);  // type: icon
  platform::StoreLE16(&icon[4], 1);  // one picture
  uint8_t* entry = &icon[kDirectory];
  // One byte holds at most 255, so larger sides are stored as 0: 255 stays 255, 400 becomes 0.
  entry[0] = static_cast<uint8_t>(width >= 256 ? 0 : width);
  entry[1] = static_cast<uint8_t>(height >= 256 ? 0 : height);
  platform::StoreLE16(&entry[4], 1);   // planes
  platform::StoreLE16(&entry[6], 32);  // bits per pixel
  platform::StoreLE32(&entry[8], static_cast<uint32_t>(png.size()));
  // Offset of the PNG from the file's start: 6 + 16 = 22, where the copy below puts it.
  platform::StoreLE32(&entry[12], static_cast<uint32_t>(kDirectory + kEntry));
  std::copy(png.begin(), png.end(), icon.begin() + kDirectory + kEntry);
  return icon;
}

}  // namespace content
