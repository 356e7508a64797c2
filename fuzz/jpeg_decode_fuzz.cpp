// Arbitrary bytes as a JPEG file, decoded under small limits. What decodes must
// hold together as a picture (greyscale as the 256 greys, colour as true colour
// without alpha), and a small one written again must read back as the same kind
// and size.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/picture/jpeg_reader.h"
#include "formats/picture/jpeg_writer.h"
#include "fuzz_check.h"

namespace {

// Every side a file may declare, and pictures of up to 48 MB of pixels: a file
// declaring more than its bytes can hold must be refused before it costs that.
constexpr formats::picture::Limits kLimits{formats::picture::kMaxSide, 1u << 24};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string error;
  const auto picture = formats::picture::DecodeJpeg(std::span(data, size), error, kLimits);
  if (!picture) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(formats::picture::CheckPicture(*picture).empty());
  FUZZ_CHECK(formats::picture::CheckSize(picture->width, picture->height, kLimits).empty());
  FUZZ_CHECK(picture->alpha.empty());
  FUZZ_CHECK(!picture->Palettised() || picture->palette == formats::picture::GreyRamp());

  if (static_cast<uint64_t>(picture->width) * picture->height > (1u << 16)) return 0;
  std::vector<uint8_t> jpeg;
  FUZZ_CHECK(formats::picture::EncodeJpeg(*picture, 75, jpeg, error));
  const auto again = formats::picture::DecodeJpeg(jpeg, error, kLimits);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->width == picture->width && again->height == picture->height);
  FUZZ_CHECK(again->Palettised() == picture->Palettised());
  return 0;
}
