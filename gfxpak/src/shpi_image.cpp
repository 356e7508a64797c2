#include "gfxpak/shpi_image.h"

#include <algorithm>
#include <cstdio>

#include "gfxpak/fatal.h"
#include "gfxpak/shpi_directory.h"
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
    case 0x6D: return "16b RGBA";
    case 0x78: return "15b RGB";
    case 0x7E: return "15b RGBA";
    case 0x7F: return "24b RGB";
    case 0x7D: return "32b BGRA";
    default: return "";
  }
}

// The bytes the pixels of a record of `type` need: 0x40 packs two to a byte.
uint64_t PixelAreaNeeded(uint8_t type, uint64_t pixels) {
  return type == 0x40 ? pixels / 2 : pixels * static_cast<uint64_t>(PixelBytes(type));
}

}  // namespace

int PixelBytes(uint8_t type_code) {
  switch (type_code & 0x7F) {
    case 0x40:
    case 0x41:
    case 0x7B:
    case 0x7C:
      return 1;
    case 0x6D:
    case 0x78:
    case 0x7E:
      return 2;
    case 0x7F:
      return 3;
    case 0x7D:
      return 4;
    default:
      return 0;
  }
}

bool IsPalettisedType(uint8_t type_code) {
  switch (type_code & 0x7F) {
    case 0x40:
    case 0x41:
    case 0x7B:
    case 0x7C:
      return true;
    default:
      return false;
  }
}

bool decodeshpi(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& entry,
                DecodedImage& picture, RememberedPalette& remembered) {
  picture = DecodedImage{};
  if (IsGapEntry(entry)) return false;
  std::span<const uint8_t> record = EntryBytes(shpi, entry);
  if (record.size() < kHeader) return false;
  const uint8_t type = record[0] & 0x7F;
  const int pixel_bytes = PixelBytes(type);
  if (pixel_bytes == 0) return false;
  const int32_t attachment = LoadAttachment(record.data());
  const int16_t width = LoadSigned16(record.data() + kWidthField);
  const int16_t height = LoadSigned16(record.data() + kHeightField);
  if (width < 0 || height < 0) return false;

  std::span<const uint8_t> payload = record.subspan(kHeader);
  std::vector<uint8_t> unpacked;
  if ((record[0] & 0x80) && IsRecognisedStream(payload)) {
    unpacked = unpackstream(payload, entry.name);
    payload = unpacked;
  }
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  // Nothing is allocated for pixels the record does not hold.
  if (PixelAreaNeeded(type, pixels) > payload.size()) return false;

  picture.width = width;
  picture.height = height;
  picture.type_code = HexByte(type);
  picture.rgb.assign(3 * pixels + 4, 0);
  const uint8_t* in = payload.data();

  if (!IsPalettisedType(type)) {
    picture.type_label = TrueColourLabel(type);
    const bool has_alpha = type == 0x7D || type == 0x6D || type == 0x7E;
    if (has_alpha) picture.alpha.assign(pixels, 255);
    for (uint64_t i = 0; i < pixels; ++i) {
      const uint8_t* p = in + i * pixel_bytes;
      uint8_t* out = picture.rgb.data() + 3 * i;
      switch (type) {
        case 0x6D: {
          uint16_t v = platform::LoadLE16(p);
          out[0] = Expand4(v >> 8);
          out[1] = Expand4(v >> 4);
          out[2] = Expand4(v);
          picture.alpha[i] = Expand4(v >> 12);
          break;
        }
        case 0x78: {
          uint16_t v = platform::LoadLE16(p);
          out[0] = Expand5(v >> 11);
          out[1] = Expand5(v >> 6);
          out[2] = Expand5(v);
          break;
        }
        case 0x7E: {
          uint16_t v = platform::LoadLE16(p);
          out[0] = Expand5(v >> 10);
          out[1] = Expand5(v >> 5);
          out[2] = Expand5(v);
          picture.alpha[i] = (v & 0x8000) ? 255 : 0;
          break;
        }
        case 0x7F:
          out[0] = p[2];
          out[1] = p[1];
          out[2] = p[0];
          break;
        default:  // 0x7D
          out[0] = p[2];
          out[1] = p[1];
          out[2] = p[0];
          picture.alpha[i] = p[3];
          break;
      }
    }
    picture.pixels.assign(picture.rgb.begin(), picture.rgb.begin() + static_cast<std::ptrdiff_t>(3 * pixels));
    return true;
  }

  picture.pixels.assign(pixels, 0);
  if (type == 0x40) {
    for (uint64_t k = 0; k < pixels / 2; ++k) {
      picture.pixels[2 * k] = in[k] & 0x0F;
      picture.pixels[2 * k + 1] = static_cast<uint8_t>(in[k] >> 4);
    }
  } else {
    std::copy_n(in, pixels, picture.pixels.begin());
  }

  picture.palette = remembered.set ? remembered.colours : fp::GreyRamp();
  int produced = 0;
  if (attachment > 0 && static_cast<uint64_t>(attachment) < record.size()) {
    const uint8_t first = record[attachment];
    const bool not_a_palette = first == 0x7C || first == 0x7B || first == 0x7D || first == 0xFB || first == 0x41;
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
  return true;
}

std::vector<uint8_t> encodepixels(std::span<const uint8_t> original_record, const fp::Picture& picture) {
  const uint8_t type = original_record.empty() ? 0 : original_record[0] & 0x7F;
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
    case 0x40:
      out.resize(pixels / 2);
      for (uint64_t k = 0; k < pixels / 2; ++k) {
        out[k] = static_cast<uint8_t>((index(2 * k) & 0x0F) | ((index(2 * k + 1) & 0x0F) << 4));
      }
      break;
    case 0x6D:
    case 0x78:
    case 0x7E:
      out.resize(2 * pixels);
      for (uint64_t i = 0; i < pixels; ++i) {
        unsigned r = channel(i, 0), g = channel(i, 1), b = channel(i, 2);
        unsigned v = 0;
        if (type == 0x6D) {
          v = (alpha(i) / 16) * 4096 + (r / 16) * 256 + (g / 16) * 16 + b / 16;
        } else if (type == 0x78) {
          v = (r / 8) * 2048 + (g / 8) * 64 + b / 8;
        } else {
          v = (r / 8) * 1024 + (g / 8) * 32 + b / 8 + (alpha(i) != 0 ? 0x8000 : 0);
        }
        platform::StoreLE16(out.data() + 2 * i, static_cast<uint16_t>(v));
      }
      break;
    case 0x7F:
    case 0x7D: {
      const int step = type == 0x7F ? 3 : 4;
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
  const uint8_t type = header[0] & 0x7F;
  const int pixel_bytes = std::max(1, PixelBytes(type));
  const int16_t old_width = LoadSigned16(header.data() + kWidthField);
  const int16_t old_height = LoadSigned16(header.data() + kHeightField);
  uint32_t attachment = platform::LoadLE24(header.data() + kAttachmentField);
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
  rec[0] = type;
  platform::StoreLE24(rec + kAttachmentField, attachment ? static_cast<uint32_t>(kHeader + area) : 0);
  platform::StoreLE16(rec + kWidthField, static_cast<uint16_t>(picture.width));
  platform::StoreLE16(rec + kHeightField, static_cast<uint16_t>(picture.height));
  std::copy(header.begin() + 8, header.end(), rec + 8);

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
  header[0] = type_code;
  platform::StoreLE16(header.data() + kWidthField, static_cast<uint16_t>(picture.width));
  platform::StoreLE16(header.data() + kHeightField, static_cast<uint16_t>(picture.height));
  SilentReporter quiet;
  return buildrecord(header, picture, quiet).bytes;
}

}  // namespace gfxpak
