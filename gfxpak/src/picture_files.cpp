#include "gfxpak/picture_files.h"

#include <algorithm>
#include <new>

#include "formats/picture/bmp_reader.h"
#include "formats/picture/bmp_writer.h"
#include "formats/picture/dds_file.h"
#include "formats/picture/gif_reader.h"
#include "formats/picture/gif_writer.h"
#include "formats/picture/ilbm_reader.h"
#include "formats/picture/jpeg_reader.h"
#include "formats/picture/pcx_reader.h"
#include "formats/picture/pcx_writer.h"
#include "formats/picture/pel_reader.h"
#include "formats/picture/picture_file_kind.h"
#include "formats/picture/png_reader.h"
#include "formats/picture/png_writer.h"
#include "formats/picture/quantiser.h"
#include "gfxpak/fatal.h"
#include "gfxpak/output_file.h"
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
    case kPictureDds: return "(DDS)";
  }
  return "";
}

// The SHPI records and the written files take all 256 palette entries.
void FillPalette(fp::Picture& picture) {
  if (picture.Palettised() && picture.palette.size() < 256) picture.palette.resize(256, fp::Colour{0, 0, 0, 255});
}

// Index 0 everywhere: what a recognised file of a variant we do not read
// becomes, so that a run over many pictures goes on.
void Placeholder(int width, int height, fp::Picture& picture) {
  if (width <= 0 || height <= 0) width = height = kPlaceholderSide;
  fp::Picture blank;
  blank.width = width;
  blank.height = height;
  blank.palette.assign(256, fp::Colour{0, 0, 0, 255});
  blank.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  picture = std::move(blank);
}

fp::ReadResult ReadOwnFormat(PictureFormat format, std::span<const uint8_t> bytes) {
  switch (format) {
    case kPictureBmp: return fp::DecodeBmp(bytes, LoadLimits());
    case kPictureGif: return fp::DecodeGif(bytes, LoadLimits());
    case kPictureIff: return fp::DecodeIlbm(bytes, LoadLimits());
    case kPicturePcx: return fp::DecodePcx(bytes, LoadLimits());
    case kPicturePel: return fp::DecodePel(bytes, LoadLimits());
    case kPictureDds: return fp::DecodeDds(bytes, LoadLimits());
    case kPictureJpeg:
    case kPicturePng: break;
  }
  return {};
}

}  // namespace

std::optional<PictureFormat> RecognisePicture(std::span<const uint8_t> bytes) {
  const std::optional<fp::PictureFileKind> kind = fp::RecognisePictureFile(bytes);
  if (!kind) return std::nullopt;
  return static_cast<PictureFormat>(*kind);
}

bool loadpicture(std::span<const uint8_t> bytes, fp::Picture& picture, Reporter& report) {
  const std::optional<PictureFormat> format = RecognisePicture(bytes);
  if (!format) return false;
  std::string error;
  try {
    if (*format == kPicturePng) {
      const int type = fp::PngColourType(bytes);
      // 2 RGB, 3 palette, 6 RGB with alpha; a file without a whole header chunk
      // is left to libpng, which names what is wrong.
      if (type >= 0 && type != 2 && type != 3 && type != 6) Fatal("(PNG) image type is not PALETTE, RGB or RGB_ALPHA");
      std::optional<fp::Picture> decoded = fp::DecodePng(bytes, error, LoadLimits());
      if (!decoded) Fatal("(PNG) %s", error.c_str());
      picture = std::move(*decoded);
      FillPalette(picture);
      return true;
    }
    if (*format == kPictureJpeg) {
      std::optional<fp::Picture> decoded = fp::DecodeJpeg(bytes, error, LoadLimits());
      if (!decoded) Fatal("(JPEG) %s", error.c_str());
      picture = std::move(*decoded);
      FillPalette(picture);
      return true;
    }
    fp::ReadResult read = ReadOwnFormat(*format, bytes);
    switch (read.outcome) {
      case fp::ReadResult::Outcome::kPicture:
        picture = std::move(read.picture);
        FillPalette(picture);
        return true;
      case fp::ReadResult::Outcome::kRefused:
        // A texture that would go in as a black placeholder is worse than
        // none: the DDS kinds we do not read stop the run, naming the kind.
        if (*format == kPictureDds) Fatal("%s %s", Label(*format), read.reason.c_str());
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
    case kPictureDds: extension = ".dds"; break;
    default: return base;
  }
  if (platform::EndsWithIgnoreCaseAscii(base, extension)) return base;
  return base + extension;
}

namespace {

// The picture as the writers have always been given it: palettised over all
// 256 entries, true colour without an alpha plane the format is not to get. A
// copy only when `picture` is not so already.
// A palettised picture of no pixels (an SHPI record of width or height 0) has
// always been written as true colour.
bool Indexed(const fp::Picture& picture) { return picture.Palettised() && !picture.pixels.empty(); }

const fp::Picture& AsWritten(const fp::Picture& picture, bool keep_alpha, fp::Picture& copy) {
  // An alpha plane of zeros only is one nobody filled in: the picture is opaque.
  const bool drop_alpha = !picture.alpha.empty() &&
                          (Indexed(picture) || !keep_alpha ||
                           std::none_of(picture.alpha.begin(), picture.alpha.end(), [](uint8_t a) { return a != 0; }));
  const bool short_palette = Indexed(picture) && picture.palette.size() < 256;
  const bool empty_palettised = picture.Palettised() && !Indexed(picture);
  if (!drop_alpha && !short_palette && !empty_palettised) return picture;
  copy = picture;
  if (drop_alpha) copy.alpha.clear();
  if (empty_palettised) copy.palette.clear();
  FillPalette(copy);
  return copy;
}

// GIF and PCX hold indices only: a true-colour picture is reduced to 255
// colours, moved up by one so that entry 0 stays the picture's colour 0.
fp::Picture Reduced(const fp::Picture& picture) {
  fp::Picture result;
  result.width = picture.width;
  result.height = picture.height;
  // dl1quant answers a lack of memory itself, with nullopt.
  std::optional<fp::QuantisedPicture> reduced = fp::dl1quant(picture.pixels, picture.width, picture.height, 255, true);
  if (!reduced) Fatal("dl1quant failed");
  // Entry 0 is a true-colour picture's undefined colour 0: opaque black.
  result.palette.assign(256, fp::Colour{0, 0, 0, 255});
  for (int i = 0; i < 255; ++i) {
    const auto at = static_cast<std::size_t>(i);
    result.palette[at + 1] = {reduced->red[at], reduced->green[at], reduced->blue[at], 255};
  }
  result.pixels = std::move(reduced->indices);
  for (uint8_t& index : result.pixels) ++index;
  return result;
}

}  // namespace

bool savepicture(int format, const std::string& base, const fp::Picture& picture, Reporter& report) {
  return SavePictureAs(format, PictureFileName(format, base), picture, report);
}

bool SavePictureAs(int format, const std::string& name, const fp::Picture& picture, Reporter& report) {
  if (format == kPictureJpeg) Fatal("No JPEG write support");
  if (format != kPictureBmp && format != kPictureGif && format != kPicturePcx && format != kPicturePng &&
      format != kPictureDds)
    Fatal("unknown format %d", format);

  std::vector<uint8_t> bytes;
  std::string error;
  bool encoded = false;
  fp::Picture copy;
  switch (format) {
    case kPictureBmp:
      encoded = fp::EncodeBmp(AsWritten(picture, false, copy), bytes, error);
      break;
    case kPicturePng:
      encoded = fp::EncodePng(AsWritten(picture, true, copy), bytes, error);
      break;
    case kPictureDds:
      encoded = fp::EncodeDdsPicture(AsWritten(picture, true, copy), bytes, error);
      break;
    case kPictureGif:
    case kPicturePcx: {
      if (!Indexed(picture)) copy = Reduced(picture);
      const fp::Picture& indexed = Indexed(picture) ? AsWritten(picture, false, copy) : copy;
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
