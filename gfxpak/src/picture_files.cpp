#include "gfxpak/picture_files.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "formats/picture/bmp_reader.h"
#include "formats/picture/bmp_writer.h"
#include "formats/picture/gif_reader.h"
#include "formats/picture/gif_writer.h"
#include "formats/picture/ilbm_reader.h"
#include "formats/picture/jpeg_reader.h"
#include "formats/picture/pcx_reader.h"
#include "formats/picture/pcx_writer.h"
#include "formats/picture/pel_reader.h"
#include "formats/picture/png_reader.h"
#include "formats/picture/png_writer.h"
#include "formats/picture/quantiser.h"
#include "gfxpak/output_file.h"
#include "gfxpak/fatal.h"
#include "platform/ascii.h"

namespace gfxpak {

namespace fp = formats::picture;

namespace {

// Within the signed 16-bit sides a loaded picture has, and small enough that a
// picture's planes fit in memory several times over.
fp::Limits LoadLimits() { return {}; }

constexpr int kPlaceholderSide = 64;

// The word our fatal errors put before a library's or a reader's own reason, so
// that the player knows which file kind it was about.
const char* Label(PictureFormat format) {
  switch (format) {
    case kPictureBmp: return "(BMP)";
    case kPictureGif: return "(GIF)";
    case kPictureIff: return "(IFF)";
    case kPictureJpeg: return "(JPEG)";
    case kPicturePcx: return "(PCX)";
    case kPicturePng: return "(PNG)";
    case kPicturePel: return "(PEL)";
  }
  return "";
}

bool StartsWith(std::span<const uint8_t> bytes, std::size_t at, const char* text) {
  const std::size_t length = std::strlen(text);
  return bytes.size() >= at + length && std::memcmp(bytes.data() + at, text, length) == 0;
}

void Fill(const fp::Picture& source, LoadedPicture& picture) {
  LoadedPicture loaded;
  loaded.width = static_cast<int16_t>(source.width);
  loaded.height = static_cast<int16_t>(source.height);
  const std::size_t count = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
  loaded.palette.fill(fp::Colour{0, 0, 0, 255});
  if (source.Palettised()) {
    std::copy(source.palette.begin(), source.palette.end(), loaded.palette.begin());
    loaded.indices = source.pixels;
    loaded.rgb.resize(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
      const fp::Colour c = loaded.palette[loaded.indices[i]];
      loaded.rgb[i * 3] = c.r;
      loaded.rgb[i * 3 + 1] = c.g;
      loaded.rgb[i * 3 + 2] = c.b;
    }
    loaded.format = 1;
  } else {
    loaded.rgb = source.pixels;
    loaded.alpha = source.alpha;
    loaded.format = 2;
  }
  picture = std::move(loaded);
}

// Index 0 everywhere: what a recognised file of a variant we do not read
// becomes, so that a run over many pictures goes on.
void Placeholder(int width, int height, LoadedPicture& picture) {
  if (width <= 0 || height <= 0) width = height = kPlaceholderSide;
  fp::Picture blank;
  blank.width = width;
  blank.height = height;
  blank.palette.assign(1, fp::Colour{0, 0, 0, 255});
  blank.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  Fill(blank, picture);
}

fp::ReadResult ReadOwnFormat(PictureFormat format, std::span<const uint8_t> bytes) {
  switch (format) {
    case kPictureBmp: return fp::DecodeBmp(bytes, LoadLimits());
    case kPictureGif: return fp::DecodeGif(bytes, LoadLimits());
    case kPictureIff: return fp::DecodeIlbm(bytes, LoadLimits());
    case kPicturePcx: return fp::DecodePcx(bytes, LoadLimits());
    case kPicturePel: return fp::DecodePel(bytes, LoadLimits());
    case kPictureJpeg:
    case kPicturePng: break;
  }
  return {};
}

}  // namespace

std::optional<PictureFormat> RecognisePicture(std::span<const uint8_t> bytes) {
  if (fp::LooksLikePng(bytes)) return kPicturePng;
  if (StartsWith(bytes, 0, "BM")) return kPictureBmp;
  if (bytes.size() >= 2 && bytes[0] == 0x0A && bytes[1] == 0x05) return kPicturePcx;
  if (StartsWith(bytes, 0, "GIF87a") || StartsWith(bytes, 0, "GIF89a")) return kPictureGif;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return kPictureJpeg;
  if (StartsWith(bytes, 0, "FORM") && StartsWith(bytes, 8, "ILBM")) return kPictureIff;
  if (StartsWith(bytes, 0, "PL")) return kPicturePel;
  return std::nullopt;
}

bool loadpicture(std::span<const uint8_t> bytes, LoadedPicture& picture, Reporter& report) {
  const std::optional<PictureFormat> format = RecognisePicture(bytes);
  if (!format) return false;
  std::string error;
  try {
    if (*format == kPicturePng) {
      const int type = fp::PngColourType(bytes);
      // 2 RGB, 3 palette, 6 RGB with alpha; a file without a whole header chunk
      // is left to libpng, which names what is wrong.
      if (type >= 0 && type != 2 && type != 3 && type != 6) Fatal("(PNG) image type is not PALETTE, RGB or RGB_ALPHA");
      const std::optional<fp::Picture> decoded = fp::DecodePng(bytes, error, LoadLimits());
      if (!decoded) Fatal("(PNG) %s", error.c_str());
      Fill(*decoded, picture);
      return true;
    }
    if (*format == kPictureJpeg) {
      const std::optional<fp::Picture> decoded = fp::DecodeJpeg(bytes, error, LoadLimits());
      if (!decoded) Fatal("(JPEG) %s", error.c_str());
      Fill(*decoded, picture);
      return true;
    }
    const fp::ReadResult read = ReadOwnFormat(*format, bytes);
    switch (read.outcome) {
      case fp::ReadResult::Outcome::kPicture:
        Fill(read.picture, picture);
        return true;
      case fp::ReadResult::Outcome::kRefused:
        if (*format == kPicturePcx) report.Warning("** unsupported PCX format! **\n");
        Placeholder(read.width, read.height, picture);
        return true;
      case fp::ReadResult::Outcome::kDamaged:
        break;
    }
    Fatal("%s %s", Label(*format), read.reason.c_str());
  } catch (const std::bad_alloc&) {
    Fatal("%s not enough memory for the picture", Label(*format));
  }
}

std::string PictureFileName(int format, const std::string& base) {
  const char* extension = nullptr;
  switch (format) {
    case kPictureBmp: extension = ".bmp"; break;
    case kPictureGif: return base + ".gif";
    case kPictureJpeg: extension = ".jpg"; break;
    case kPicturePcx: extension = ".pcx"; break;
    case kPicturePng: extension = ".png"; break;
    default: return base;
  }
  if (platform::EndsWithIgnoreCaseAscii(base, extension)) return base;
  return base + extension;
}

namespace {

// The picture as the writers take it: palettised over all 256 entries when it
// has indices, else true colour.
fp::Picture ForWriting(const LoadedPicture& picture, bool keep_alpha) {
  fp::Picture result;
  result.width = picture.width;
  result.height = picture.height;
  if (!picture.indices.empty()) {
    result.palette.assign(picture.palette.begin(), picture.palette.end());
    result.pixels = picture.indices;
    return result;
  }
  result.pixels = picture.rgb;
  // An alpha plane of zeros only is one nobody filled in: the picture is opaque.
  if (keep_alpha && std::any_of(picture.alpha.begin(), picture.alpha.end(), [](uint8_t a) { return a != 0; }))
    result.alpha = picture.alpha;
  return result;
}

// GIF and PCX hold indices only: a true-colour picture is reduced to 255
// colours, moved up by one so that entry 0 stays the picture's colour 0.
fp::Picture Reduced(const LoadedPicture& picture) {
  fp::Picture result;
  result.width = picture.width;
  result.height = picture.height;
  // dl1quant answers a lack of memory itself, with nullopt.
  std::optional<fp::QuantisedPicture> reduced = fp::dl1quant(picture.rgb, picture.width, picture.height, 255, true);
  if (!reduced) Fatal("dl1quant failed");
  result.palette.assign(256, fp::Colour{0, 0, 0, 255});
  result.palette[0] = picture.palette[0];
  for (int i = 0; i < 255; ++i) {
    const auto at = static_cast<std::size_t>(i);
    result.palette[at + 1] = {reduced->red[at], reduced->green[at], reduced->blue[at], 255};
  }
  result.pixels = std::move(reduced->indices);
  for (uint8_t& index : result.pixels) ++index;
  return result;
}

}  // namespace

bool savepicture(int format, const std::string& base, const LoadedPicture& picture, Reporter& report) {
  return SavePictureAs(format, PictureFileName(format, base), picture, report);
}

bool SavePictureAs(int format, const std::string& name, const LoadedPicture& picture, Reporter& report) {
  if (format == kPictureJpeg) Fatal("No JPEG write support");
  if (format != kPictureBmp && format != kPictureGif && format != kPicturePcx && format != kPicturePng)
    Fatal("unknown format %d", format);

  std::vector<uint8_t> bytes;
  std::string error;
  bool encoded = false;
  switch (format) {
    case kPictureBmp:
      encoded = fp::EncodeBmp(ForWriting(picture, false), bytes, error);
      break;
    case kPicturePng:
      encoded = fp::EncodePng(ForWriting(picture, true), bytes, error);
      break;
    case kPictureGif:
    case kPicturePcx: {
      const fp::Picture indexed = picture.indices.empty() ? Reduced(picture) : ForWriting(picture, false);
      encoded = format == kPictureGif ? fp::EncodeGif(indexed, bytes, error) : fp::EncodePcx(indexed, bytes, error);
      break;
    }
    default:
      break;
  }
  if (!encoded) {
    report.Fail(Failure::kCannotEncodePicture, name, error);
    return false;
  }
  return WriteOutputFile(name, bytes, report);
}

}  // namespace gfxpak
