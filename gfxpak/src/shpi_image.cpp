#include "gfxpak/shpi_image.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "gfxpak/fatal.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_layout.h"
#include "gfxpak/streams.h"
#include "platform/bytes.h"
#include "shpi_record.h"

namespace gfxpak {

namespace fp = formats::picture;
using namespace shpi_record;

namespace {

// An attached palette is read over at most this many bytes behind its header,
// whatever the entry's size says.
constexpr std::size_t kAttachedPaletteBytes = 10000;

const char* TrueColourLabel(uint8_t type) {
  switch (type) {
    case kShpiRgba16: return "16b RGBA";
    case kShpiRgb15: return "15b RGB";
    case kShpiRgba15: return "15b RGBA";
    case kShpiRgb24: return "24b RGB";
    case kShpiBgra32: return "32b BGRA";
    default: return "";
  }
}

// The bytes the pixels of a record of `type` need: the 4-bit type packs two to a byte.
uint64_t PixelAreaNeeded(uint8_t type, uint64_t pixels) {
  return type == kShpiIndexed4 ? pixels / 2 : pixels * static_cast<uint64_t>(PixelBytes(type));
}

}  // namespace

namespace {

// Phase 1: the entry's record and what its header says of the image.
struct ImageRecord {
  std::span<const uint8_t> bytes;  // the whole record, header included
  uint8_t type = 0;                // bits 6-0 of the type byte
  int pixel_bytes = 0;
  int32_t attachment = 0;
  int16_t width = 0;
  int16_t height = 0;
};

// Nothing for the gap pseudo-entry, a record too short for its header, a type
// not in the pixel table, and a negative width or height.
std::optional<ImageRecord> ReadImageRecord(std::span<const uint8_t> shpi, const PackEntry& entry) {
  if (IsGapEntry(entry)) return std::nullopt;
  ImageRecord image;
  image.bytes = EntryBytes(shpi, entry);
  if (image.bytes.size() < kHeader) return std::nullopt;
  image.type = image.bytes[kShpiTypeField] & kShpiTypeMask;
  image.pixel_bytes = PixelBytes(image.type);
  if (image.pixel_bytes == 0) return std::nullopt;
  image.attachment = LoadAttachment(image.bytes.data());
  image.width = LoadSigned16(image.bytes.data() + kShpiWidthField);
  image.height = LoadSigned16(image.bytes.data() + kShpiHeightField);
  if (image.width < 0 || image.height < 0) return std::nullopt;
  return image;
}

// Phase 2: the pixel area, unpacked into `unpacked` when the type byte marks it
// packed and it is a recognised stream. Nothing when it is too short for the
// pixels the header announces: nothing is allocated for pixels the record does
// not hold.
std::optional<std::span<const uint8_t>> PixelArea(const ImageRecord& image, uint64_t pixels, const std::string& name,
                                                  std::vector<uint8_t>& unpacked) {
  std::span<const uint8_t> payload = image.bytes.subspan(kHeader);
  if ((image.bytes[kShpiTypeField] & kShpiPackedFlag) && IsRecognisedStream(payload)) {
    unpacked = unpackstream(payload, name);
    payload = unpacked;
  }
  if (PixelAreaNeeded(image.type, pixels) > payload.size()) return std::nullopt;
  return payload;
}

// Phase 3: true-colour pixels into the rgb plane, and the alpha plane for the
// types that carry alpha.
void DecodeTrueColour(uint8_t type, int pixel_bytes, const uint8_t* in, uint64_t pixels, DecodedImage& picture) {
  picture.type_label = TrueColourLabel(type);
  const bool has_alpha = type == kShpiBgra32 || type == kShpiRgba16 || type == kShpiRgba15;
  if (has_alpha) picture.alpha.assign(pixels, 255);
  for (uint64_t i = 0; i < pixels; ++i) {
    const uint8_t* p = in + i * pixel_bytes;
    uint8_t* out = picture.rgb.data() + 3 * i;
    switch (type) {
      case kShpiRgba16: {
        uint16_t v = platform::LoadLE16(p);
        out[0] = Expand4(v >> 8);
        out[1] = Expand4(v >> 4);
        out[2] = Expand4(v);
        picture.alpha[i] = Expand4(v >> 12);
        break;
      }
      case kShpiRgb15: {
        uint16_t v = platform::LoadLE16(p);
        out[0] = Expand5(v >> 11);
        out[1] = Expand5(v >> 6);
        out[2] = Expand5(v);
        break;
      }
      case kShpiRgba15: {
        uint16_t v = platform::LoadLE16(p);
        out[0] = Expand5(v >> 10);
        out[1] = Expand5(v >> 5);
        out[2] = Expand5(v);
        picture.alpha[i] = (v & 0x8000) ? 255 : 0;
        break;
      }
      case kShpiRgb24:
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        break;
      default:  // kShpiBgra32
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        picture.alpha[i] = p[3];
        break;
    }
  }
  picture.pixels.assign(picture.rgb.begin(), picture.rgb.begin() + static_cast<std::ptrdiff_t>(3 * pixels));
}

// Phase 4: palettised pixels. The indices, the palette (the remembered one or
// the grey ramp, overlaid by an attached palette record or else by one found
// among the file's entries; the first found is remembered), and the colours and
// alpha plane (only when a colour used is not opaque) they give.
void DecodePalettised(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& entry,
                      const ImageRecord& image, const uint8_t* in, uint64_t pixels, DecodedImage& picture,
                      RememberedPalette& remembered) {
  picture.pixels.assign(pixels, 0);
  if (image.type == kShpiIndexed4) {
    for (uint64_t k = 0; k < pixels / 2; ++k) {
      picture.pixels[2 * k] = in[k] & 0x0F;
      picture.pixels[2 * k + 1] = static_cast<uint8_t>(in[k] >> 4);
    }
  } else {
    std::copy_n(in, pixels, picture.pixels.begin());
  }

  const std::span<const uint8_t> record = image.bytes;
  const int32_t attachment = image.attachment;
  picture.palette = remembered.set ? remembered.colours : fp::GreyRamp();
  int produced = 0;
  if (attachment > 0 && static_cast<uint64_t>(attachment) < record.size()) {
    const uint8_t first = record[attachment];
    const bool not_a_palette = first == kShpiIndexed8_7C || first == kShpiIndexed8 || first == kShpiBgra32 ||
                               first == kShpiPackedIndexed8 || first == kShpiIndexed8_41;
    if (!not_a_palette) {
      std::span<const uint8_t> attached = record.subspan(attachment);
      attached = attached.first(std::min(attached.size(), kHeader + kAttachedPaletteBytes));
      std::string label;
      int palette_type = 0;
      produced = decodepalette(attached, picture.palette, &label, &palette_type);
      if (produced > 0) {
        picture.type_label = label;
        picture.palette_type = static_cast<uint16_t>(palette_type);
      }
    }
  }
  if (produced == 0) produced = findpalette(shpi, entries, entry, picture);
  if (produced > 0 && !remembered.set) {
    remembered.set = true;
    remembered.colours = picture.palette;
  }

  for (uint64_t i = 0; i < pixels; ++i) {
    const fp::Colour& c = picture.palette[picture.pixels[i]];
    picture.rgb[3 * i] = c.r;
    picture.rgb[3 * i + 1] = c.g;
    picture.rgb[3 * i + 2] = c.b;
  }
}

}  // namespace

bool decodeshpi(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& entry,
                DecodedImage& picture, RememberedPalette& remembered) {
  picture = DecodedImage{};
  const std::optional<ImageRecord> image = ReadImageRecord(shpi, entry);
  if (!image) return false;
  const uint64_t pixels = uint64_t(image->width) * uint64_t(image->height);
  std::vector<uint8_t> unpacked;
  const std::optional<std::span<const uint8_t>> payload = PixelArea(*image, pixels, entry.name, unpacked);
  if (!payload) return false;

  picture.width = image->width;
  picture.height = image->height;
  picture.type_code = HexByte(image->type);
  picture.rgb.assign(3 * pixels + 4, 0);
  if (!IsPalettisedType(image->type)) {
    DecodeTrueColour(image->type, image->pixel_bytes, payload->data(), pixels, picture);
  } else {
    DecodePalettised(shpi, entries, entry, *image, payload->data(), pixels, picture, remembered);
  }
  return true;
}

std::vector<uint8_t> encodepixels(std::span<const uint8_t> original_record, const fp::Picture& picture) {
  const uint8_t type = original_record.empty() ? 0 : original_record[kShpiTypeField] & kShpiTypeMask;
  const uint64_t pixels =
      picture.width > 0 && picture.height > 0 ? uint64_t(picture.width) * uint64_t(picture.height) : 0;
  // A plane shorter than the picture reads as zeros (opaque for alpha) past its
  // end, and so does an index past the palette.
  const bool palettised = picture.Palettised();
  auto colour = [&](uint64_t i) -> fp::Colour {
    if (i >= picture.pixels.size() || picture.pixels[i] >= picture.palette.size()) return fp::Colour{};
    return picture.palette[picture.pixels[i]];
  };
  auto channel = [&](uint64_t i, int c) -> unsigned {
    if (palettised) {
      const fp::Colour own = colour(i);
      return c == 0 ? own.r : c == 1 ? own.g : own.b;
    }
    return 3 * i + c < picture.pixels.size() ? picture.pixels[3 * i + c] : 0;
  };
  auto alpha = [&](uint64_t i) -> unsigned {
    if (palettised) return colour(i).a;
    return i < picture.alpha.size() ? picture.alpha[i] : 255;
  };
  auto index = [&](uint64_t i) -> uint8_t {
    return palettised && i < picture.pixels.size() ? picture.pixels[i] : 0;
  };

  std::vector<uint8_t> out;
  switch (type) {
    case kShpiIndexed4:
      out.resize(pixels / 2);
      for (uint64_t k = 0; k < pixels / 2; ++k) {
        out[k] = static_cast<uint8_t>((index(2 * k) & 0x0F) | ((index(2 * k + 1) & 0x0F) << 4));
      }
      break;
    case kShpiRgba16:
    case kShpiRgb15:
    case kShpiRgba15:
      out.resize(2 * pixels);
      for (uint64_t i = 0; i < pixels; ++i) {
        unsigned r = channel(i, 0), g = channel(i, 1), b = channel(i, 2);
        unsigned v = 0;
        if (type == kShpiRgba16) {
          v = (alpha(i) / 16) * 4096 + (r / 16) * 256 + (g / 16) * 16 + b / 16;
        } else if (type == kShpiRgb15) {
          v = (r / 8) * 2048 + (g / 8) * 64 + b / 8;
        } else {
          v = (r / 8) * 1024 + (g / 8) * 32 + b / 8 + (alpha(i) != 0 ? 0x8000 : 0);
        }
        platform::StoreLE16(out.data() + 2 * i, static_cast<uint16_t>(v));
      }
      break;
    case kShpiRgb24:
    case kShpiBgra32: {
      const int step = type == kShpiRgb24 ? 3 : 4;
      out.resize(step * pixels);
      for (uint64_t i = 0; i < pixels; ++i) {
        uint8_t* p = out.data() + step * i;
        p[0] = static_cast<uint8_t>(channel(i, 2));
        p[1] = static_cast<uint8_t>(channel(i, 1));
        p[2] = static_cast<uint8_t>(channel(i, 0));
        if (step == 4) p[3] = static_cast<uint8_t>(alpha(i));
      }
      break;
    }
    default:
      out.resize(pixels);
      for (uint64_t i = 0; i < pixels; ++i) out[i] = index(i);
      break;
  }
  return out;
}

namespace {

// The attached record begins behind the pixel area; an offset past the field's
// positive range would be read back as negative (the palette lost) or wrap into
// the pixels. Refused before anything is written, naming the largest picture
// that fits: its pixel area, rounded up to 4, ends at most at kMaxAttachment.
void RefuseUnreadableAttachment(uint8_t type, int pixel_bytes, const fp::Picture& picture, uint64_t offset) {
  if (offset <= kMaxAttachment) return;
  const uint64_t largest_area = (kMaxAttachment - kHeader) / 4 * 4;
  const uint64_t largest = largest_area / static_cast<uint64_t>(pixel_bytes);
  uint64_t side = 1;
  while ((side + 1) * (side + 1) <= largest) ++side;
  Fatal("picture of %dx%d is too large for a record of type 0x%02X with an attached record: the attachment "
        "would start at %llu, past the largest offset its field holds (%llu); a picture of at most %llu pixels "
        "fits (%llux%llu)",
        picture.width, picture.height, type, static_cast<unsigned long long>(offset),
        static_cast<unsigned long long>(kMaxAttachment), static_cast<unsigned long long>(largest),
        static_cast<unsigned long long>(side), static_cast<unsigned long long>(side));
}

}  // namespace

BuiltRecord buildrecord(std::span<const uint8_t> original_entry, const fp::Picture& picture, Reporter& report) {
  // A record too short for its header is rebuilt as if the missing bytes were zero.
  std::array<uint8_t, kHeader> header{};
  std::copy_n(original_entry.begin(), std::min(original_entry.size(), kHeader), header.begin());
  const uint8_t type = header[kShpiTypeField] & kShpiTypeMask;
  const int pixel_bytes = std::max(1, PixelBytes(type));
  const int16_t old_width = LoadSigned16(header.data() + kShpiWidthField);
  const int16_t old_height = LoadSigned16(header.data() + kShpiHeightField);
  uint32_t attachment = platform::LoadLE24(header.data() + kShpiAttachmentField);
  if (attachment != 0 && attachment >= original_entry.size()) {
    report.Warning("WARNING: corrupt palette offset (%d > %d)\n", static_cast<int>(attachment),
                 static_cast<int>(original_entry.size()));
    attachment = 0;
  }
  if (picture.width != old_width || picture.height != old_height) {
    report.Warning("WARNING: size mismatch (orig %dx%d, new %dx%d)\n", old_width, old_height, picture.width,
                 picture.height);
  }
  const uint64_t pixels =
      picture.width > 0 && picture.height > 0 ? uint64_t(picture.width) * uint64_t(picture.height) : 0;
  // The 4-bit type keeps the table's byte a pixel: the area is larger than its
  // packed pixels, and the rest stays zero.
  const uint64_t area = (pixels * pixel_bytes + 3) / 4 * 4;
  if (attachment) RefuseUnreadableAttachment(type, pixel_bytes, picture, kHeader + area);

  std::span<const uint8_t> chained = attachment ? original_entry.subspan(attachment) : std::span<const uint8_t>{};
  BuiltRecord built;
  built.bytes.assign(kHeader + area + chained.size(), 0);
  uint8_t* rec = built.bytes.data();
  rec[kShpiTypeField] = type;
  platform::StoreLE24(rec + kShpiAttachmentField, attachment ? static_cast<uint32_t>(kHeader + area) : 0);
  platform::StoreLE16(rec + kShpiWidthField, static_cast<uint16_t>(picture.width));
  platform::StoreLE16(rec + kShpiHeightField, static_cast<uint16_t>(picture.height));
  std::copy(header.begin() + kShpiFieldA, header.end(), rec + kShpiFieldA);

  std::vector<uint8_t> encoded = encodepixels(header, picture);
  std::copy_n(encoded.begin(), std::min<uint64_t>(encoded.size(), area), rec + kHeader);
  if (attachment) {
    std::copy(chained.begin(), chained.end(), rec + kHeader + area);
    built.attachment = static_cast<int64_t>(kHeader + area);
  }
  return built;
}

std::vector<uint8_t> NewRecord(uint8_t type_code, const fp::Picture& picture) {
  // A header of the picture's own size: buildrecord has nothing to warn about.
  std::array<uint8_t, kHeader> header{};
  header[kShpiTypeField] = type_code;
  platform::StoreLE16(header.data() + kShpiWidthField, static_cast<uint16_t>(picture.width));
  platform::StoreLE16(header.data() + kShpiHeightField, static_cast<uint16_t>(picture.height));
  SilentReporter quiet;
  return buildrecord(header, picture, quiet).bytes;
}

}  // namespace gfxpak
