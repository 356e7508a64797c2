// Arbitrary bytes as a PNG file, decoded under small limits. What decodes must
// hold together as a picture, and survive our own writer and reader unchanged:
// the writer keeps every kind the reader makes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/picture/png_reader.h"
#include "formats/picture/png_writer.h"
#include "fuzz_check.h"

namespace {

// Small enough that a file declaring a huge picture costs little memory.
constexpr formats::picture::Limits kLimits{4096, 1u << 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string error;
  const auto picture = formats::picture::DecodePng(std::span(data, size), error, kLimits);
  if (!picture) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(formats::picture::CheckPicture(*picture).empty());
  FUZZ_CHECK(formats::picture::CheckSize(picture->width, picture->height, kLimits).empty());
  bool opaque = true;
  for (uint8_t a : picture->alpha) opaque = opaque && a == 255;
  FUZZ_CHECK(picture->alpha.empty() || !opaque);

  std::vector<uint8_t> png;
  FUZZ_CHECK(formats::picture::EncodePng(*picture, png, error));
  const auto again = formats::picture::DecodePng(png, error, kLimits);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *picture);
  return 0;
}
