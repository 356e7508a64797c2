// Arbitrary bytes as the release notes' rich text. Every picture group found
// lies inside the text, opens with its brace and closes with one (or runs to
// the end of a text cut short), in the order of the text; and turning the PNG
// pictures into bitmaps twice changes nothing the first time did not.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/picture/png_reader.h"
#include "fuzz_check.h"
#include "installer/rtf_pictures.h"
#include "platform/bytes.h"

namespace {

// The installer decodes its pictures up to 16384 x 16384; here a PNG declaring
// more than this is left out of the conversion, so that a run costs little memory.
constexpr uint64_t kMostPixels = 1u << 16;

bool DeclaresALargePicture(const std::vector<uint8_t>& png) {
  if (!formats::picture::LooksLikePng(png) || png.size() < 24) return false;
  return uint64_t{platform::LoadBE32(&png[16])} * platform::LoadBE32(&png[20]) > kMostPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view rtf(reinterpret_cast<const char*>(data), size);
  const std::vector<installer::RtfPicture> pictures = installer::FindPictures(rtf);
  std::size_t shown = 0;
  bool large = false;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const installer::RtfPicture& picture = pictures[i];
    FUZZ_CHECK(picture.begin < picture.end && picture.end <= rtf.size());
    FUZZ_CHECK(rtf[picture.begin] == '{');
    FUZZ_CHECK(picture.end == rtf.size() || rtf[picture.end - 1] == '}');
    if (i > 0) FUZZ_CHECK(pictures[i - 1].begin < picture.begin);
    if (!picture.alternative) ++shown;
    if (picture.kind == "pngblip" && DeclaresALargePicture(picture.data)) large = true;
  }
  FUZZ_CHECK(installer::ShownPictureCount(rtf) == shown);
  if (large) return 0;

  const std::string once = installer::PngPicturesAsBitmaps(rtf);
  FUZZ_CHECK(installer::PngPicturesAsBitmaps(once) == once);
  return 0;
}
