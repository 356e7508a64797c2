// Arbitrary bytes as a picture file for gfxpak's loadpicture, which picks the
// reader by the first bytes. The loader reads under the full limits, where a
// few bytes can declare a picture of hundreds of megabytes (a JPEG decodes a
// cut-short file whole, a refused GIF becomes a placeholder of its declared
// size), so the same reader first reads the bytes under a small pixel cap and
// inputs refused for their size go no further. That first reading is also what
// the loader must agree with: the same picture, the placeholder of the size it
// gave, or a fatal error for a damaged file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "formats/picture/bmp_reader.h"
#include "formats/picture/dds_file.h"
#include "formats/picture/gif_reader.h"
#include "formats/picture/ilbm_reader.h"
#include "formats/picture/jpeg_reader.h"
#include "formats/picture/pcx_reader.h"
#include "formats/picture/pel_reader.h"
#include "formats/picture/png_reader.h"
#include "fuzz_check.h"
#include "null_sink.h"
#include "gfxpak/fatal.h"
#include "gfxpak/picture_files.h"

namespace {

namespace fp = formats::picture;
using Outcome = fp::ReadResult::Outcome;

// The loader's own side limit, with few enough pixels that every plane of a
// picture stays small.
constexpr fp::Limits kCap{fp::kMaxSide, 1u << 20};

// The reader the loader uses for `format`, under kCap, with the libraries'
// readers put into the same shape as ours.
fp::ReadResult ReadCapped(gfxpak::PictureFormat format, std::span<const uint8_t> bytes) {
  fp::ReadResult result;
  std::string error;
  std::optional<fp::Picture> decoded;
  switch (format) {
    case gfxpak::kPictureBmp: return fp::DecodeBmp(bytes, kCap);
    case gfxpak::kPictureGif: return fp::DecodeGif(bytes, kCap);
    case gfxpak::kPictureIff: return fp::DecodeIlbm(bytes, kCap);
    case gfxpak::kPicturePcx: return fp::DecodePcx(bytes, kCap);
    case gfxpak::kPicturePel: return fp::DecodePel(bytes, kCap);
    case gfxpak::kPictureDds: return fp::DecodeDds(bytes, kCap);
    case gfxpak::kPictureJpeg: decoded = fp::DecodeJpeg(bytes, error, kCap); break;
    case gfxpak::kPicturePng: decoded = fp::DecodePng(bytes, error, kCap); break;
  }
  if (decoded) {
    result.outcome = Outcome::kPicture;
    result.picture = std::move(*decoded);
  } else {
    result.reason = error;
  }
  return result;
}

// Refused for the pixel cap alone: the full limits might let it through, at a
// size not worth the fuzzer's time. CheckSize's own words say so.
bool OverTheCap(const fp::ReadResult& read) {
  return read.outcome == Outcome::kDamaged &&
         read.reason.find("more than the " + std::to_string(kCap.max_pixels) + " allowed") != std::string::npos;
}

void CheckConsistent(const fp::Picture& picture) {
  FUZZ_CHECK(picture.width > 0 && picture.height > 0);
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  const std::vector<uint8_t> rgb = fp::Colours(picture);
  FUZZ_CHECK(rgb.size() == count * 3);
  if (picture.Palettised()) {
    FUZZ_CHECK(picture.palette.size() == 256);
    FUZZ_CHECK(picture.pixels.size() == count);
    FUZZ_CHECK(picture.alpha.empty());
    for (std::size_t i = 0; i < count; ++i) {
      const fp::Colour& c = picture.palette[picture.pixels[i]];
      FUZZ_CHECK(rgb[i * 3] == c.r && rgb[i * 3 + 1] == c.g && rgb[i * 3 + 2] == c.b);
    }
  } else {
    FUZZ_CHECK(picture.alpha.empty() || picture.alpha.size() == count);
  }
}

// The loader's picture is the reader's, with the palette filled to 256 entries
// of opaque black.
void CheckSame(const fp::Picture& loaded, const fp::Picture& read) {
  FUZZ_CHECK(loaded.width == read.width && loaded.height == read.height);
  if (read.Palettised()) {
    FUZZ_CHECK(loaded.Palettised());
    FUZZ_CHECK(loaded.pixels == read.pixels);
    for (std::size_t i = 0; i < loaded.palette.size(); ++i)
      FUZZ_CHECK(loaded.palette[i] == (i < read.palette.size() ? read.palette[i] : fp::Colour{0, 0, 0, 255}));
  } else {
    FUZZ_CHECK(!loaded.Palettised());
    FUZZ_CHECK(loaded.pixels == read.pixels);
    FUZZ_CHECK(loaded.alpha == read.alpha);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::optional<gfxpak::PictureFormat> format = gfxpak::RecognisePicture(bytes);
  std::optional<fp::ReadResult> read;
  if (format) {
    read = ReadCapped(*format, bytes);
    if (OverTheCap(*read)) return 0;
    if (read->outcome == Outcome::kPicture) FUZZ_CHECK(fp::CheckPicture(read->picture).empty());
    if (read->outcome != Outcome::kPicture) FUZZ_CHECK(!read->reason.empty());
  }

  fp::Picture picture;
  bool recognised = false;
  try {
    recognised = gfxpak::loadpicture(bytes, picture, NullSink());
  } catch (const gfxpak::FatalError& e) {
    FUZZ_CHECK(format.has_value());
    FUZZ_CHECK(e.what()[0] != '\0');
    // A PNG of a colour type the tools do not take is fatal however well it reads.
    const int png_type = *format == gfxpak::kPicturePng ? fp::PngColourType(bytes) : -1;
    // A DDS file of a kind not read is refused outright: no placeholder texture.
    const bool refused_dds = *format == gfxpak::kPictureDds && read->outcome == Outcome::kRefused;
    FUZZ_CHECK(read->outcome == Outcome::kDamaged || refused_dds ||
               (png_type >= 0 && png_type != 2 && png_type != 3 && png_type != 6));
    return 0;
  }
  FUZZ_CHECK(recognised == format.has_value());
  if (!recognised) return 0;
  CheckConsistent(picture);

  switch (read->outcome) {
    case Outcome::kPicture:
      CheckSame(picture, read->picture);
      break;
    case Outcome::kRefused: {
      const bool sized = read->width > 0 && read->height > 0;
      FUZZ_CHECK(picture.width == (sized ? read->width : 64) && picture.height == (sized ? read->height : 64));
      FUZZ_CHECK(picture.Palettised());
      FUZZ_CHECK(std::all_of(picture.pixels.begin(), picture.pixels.end(), [](uint8_t i) { return i == 0; }));
      break;
    }
    case Outcome::kDamaged:
      // A file the reader finds damaged must not load.
      FUZZ_CHECK(read->outcome != Outcome::kDamaged);
      break;
  }
  return 0;
}
