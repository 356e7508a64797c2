#include "gfxpak/shpi_image.h"

#include <algorithm>
#include <cstdio>

#include "gfxpak/shpi_directory.h"
#include "gfxpak/streams.h"
#include "platform/bytes.h"

namespace gfxpak {

namespace fp = formats::picture;

namespace {

constexpr std::size_t kHeader = kShpiRecordHeaderSize;
// Named offsets in a record header.
constexpr std::size_t kAttachmentField = 1;
constexpr std::size_t kWidthField = 4;
constexpr std::size_t kHeightField = 6;
constexpr std::size_t kFirstIndexField = 10;

// An attached palette is read over at most this many bytes behind its header,
// whatever the entry's size says.
constexpr std::size_t kAttachedPaletteBytes = 10000;
// The "!" and "????" entries taken as palettes by their size alone are below this.
constexpr int64_t kSmallPaletteEntry = 1401;

int16_t LoadSigned16(const uint8_t* p) { return static_cast<int16_t>(platform::LoadLE16(p)); }

// Attachment offsets are 24-bit and run backwards from 0x800001 on.
int32_t LoadAttachment(const uint8_t* record) {
  int32_t value = static_cast<int32_t>(platform::LoadLE24(record + kAttachmentField));
  return value > 0x800000 ? value - 0x1000000 : value;
}

std::string HexByte(unsigned value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

uint8_t Expand4(unsigned v) { return static_cast<uint8_t>((v & 0x0F) * 16); }
uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v & 0x1F) * 8); }

// Palette record layouts: each type's name and its bytes a colour.
enum class PaletteLayout { kUnknown, kRgb6, kRgb15, kRgb8, kBgr15, kBgra, kRgba15, kInternal };

PaletteLayout LayoutOf(uint8_t type) {
  switch (type) {
    case 0x22:
    case 0x40:
    case 0xC0:
      return PaletteLayout::kRgb6;
    case 0x23:
    case 0x2D:
      return PaletteLayout::kRgb15;
    case 0x24:
      return PaletteLayout::kRgb8;
    case 0x29:
    case 0x6F:
      return PaletteLayout::kBgr15;
    case 0x2A:
    case 0x7C:
      return PaletteLayout::kBgra;
    case 0x2E:
      return PaletteLayout::kRgba15;
    case 0xFF:
      return PaletteLayout::kInternal;
    default:
      return PaletteLayout::kUnknown;
  }
}

std::size_t ColourBytes(PaletteLayout layout) {
  switch (layout) {
    case PaletteLayout::kRgb6:
    case PaletteLayout::kRgb8:
      return 3;
    case PaletteLayout::kRgb15:
    case PaletteLayout::kBgr15:
      return 2;
    case PaletteLayout::kBgra:
    case PaletteLayout::kRgba15:
    case PaletteLayout::kInternal:
      return 4;
    case PaletteLayout::kUnknown:
      break;
  }
  return 0;
}

std::string PaletteLabel(uint8_t type) {
  const char* name = nullptr;
  switch (type) {
    case 0x6F:  // laid out as "BGR15", yet called by the other name
      name = "RGB15";
      break;
    default:
      switch (LayoutOf(type)) {
        case PaletteLayout::kRgb6: name = "RGB6"; break;
        case PaletteLayout::kRgb15: name = "RGB15"; break;
        case PaletteLayout::kRgb8: name = "RGB8"; break;
        case PaletteLayout::kBgr15: name = "BGR15"; break;
        case PaletteLayout::kBgra: name = "BGRA"; break;
        case PaletteLayout::kRgba15: name = "RGBA15"; break;
        case PaletteLayout::kInternal: return HexByte(type);  // the internal form has no name
        case PaletteLayout::kUnknown: return "????";
      }
  }
  return std::string(name) + " " + HexByte(type);
}

fp::Colour ReadRgb15(uint16_t v) {
  return fp::Colour{Expand5(v), Expand5(v >> 5), Expand5(v >> 10), 255};
}

fp::Colour ReadColour(PaletteLayout layout, const uint8_t* p) {
  switch (layout) {
    case PaletteLayout::kRgb6:
      return fp::Colour{static_cast<uint8_t>((p[0] & 0x3F) * 4), static_cast<uint8_t>((p[1] & 0x3F) * 4),
                        static_cast<uint8_t>((p[2] & 0x3F) * 4), 255};
    case PaletteLayout::kRgb15:
      return ReadRgb15(platform::LoadLE16(p));
    case PaletteLayout::kRgb8:
      return fp::Colour{p[0], p[1], p[2], 255};
    case PaletteLayout::kBgr15: {
      uint16_t v = platform::LoadLE16(p);
      return fp::Colour{Expand5(v >> 11), Expand5(v >> 6), Expand5(v), 255};
    }
    case PaletteLayout::kBgra:
      return fp::Colour{p[2], p[1], p[0], p[3]};
    case PaletteLayout::kRgba15: {
      fp::Colour colour = ReadRgb15(platform::LoadLE16(p));
      colour.a = p[3];
      return colour;
    }
    case PaletteLayout::kInternal:
      return fp::Colour{p[0], p[1], p[2], p[3]};
    case PaletteLayout::kUnknown:
      break;
  }
  return fp::Colour{};
}

// False for the layouts the converter only reads.
bool WriteColour(PaletteLayout layout, const fp::Colour& c, uint8_t* p) {
  switch (layout) {
    case PaletteLayout::kRgb6:
      p[0] = static_cast<uint8_t>(c.r / 4);
      p[1] = static_cast<uint8_t>(c.g / 4);
      p[2] = static_cast<uint8_t>(c.b / 4);
      return true;
    case PaletteLayout::kRgb15:
      platform::StoreLE16(p, static_cast<uint16_t>((c.r / 8) | ((c.g / 8) << 5) | ((c.b / 8) << 10)));
      return true;
    case PaletteLayout::kRgb8:
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      return true;
    case PaletteLayout::kBgr15:
      platform::StoreLE16(p, static_cast<uint16_t>((c.b / 8) | ((c.g / 8) << 6) | ((c.r / 8) << 11)));
      return true;
    case PaletteLayout::kBgra:
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = c.a;
      return true;
    default:
      return false;
  }
}

Palette256 StartingGreyRamp() {
  Palette256 ramp;
  for (int i = 0; i < 256; ++i) {
    uint8_t v = static_cast<uint8_t>(i);
    ramp[i] = fp::Colour{v, v, v, 255};
  }
  return ramp;
}

// An entry's bytes, clamped to the file.
std::span<const uint8_t> EntryBytes(std::span<const uint8_t> shpi, const PackEntry& entry) {
  if (entry.offset < 0 || entry.size <= 0 || static_cast<uint64_t>(entry.offset) >= shpi.size()) return {};
  std::size_t offset = static_cast<std::size_t>(entry.offset);
  std::size_t size = std::min(static_cast<uint64_t>(entry.size), static_cast<uint64_t>(shpi.size() - offset));
  return shpi.subspan(offset, size);
}

// The first four characters of a name, padded with zero bytes as stored.
std::string Name4(const std::string& name) {
  std::string padded = name.substr(0, 4);
  padded.resize(4, '\0');
  return padded;
}

bool IsGapEntry(const PackEntry& entry) { return entry.name == "----"; }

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

int decodepalette(std::span<const uint8_t> record, Palette256& palette, std::string* label, int* type) {
  if (record.size() < kHeader) {
    if (label) *label = "????";
    return 0;
  }
  uint8_t code = record[0];
  if (label) *label = PaletteLabel(code);
  if (type) *type = code;
  PaletteLayout layout = LayoutOf(code);
  std::size_t colour_bytes = ColourBytes(layout);
  if (colour_bytes == 0) return 0;

  int first = 0;
  int count = 256;
  if (layout != PaletteLayout::kInternal) {
    first = platform::LoadLE16(record.data() + kFirstIndexField);
    count = std::max<int>(0, LoadSigned16(record.data() + kWidthField));
  }
  const int end = std::min(first + count, 256);
  std::span<const uint8_t> data = record.subspan(kHeader);
  std::size_t at = 0;
  int index = first;
  for (; index < end && data.size() - at >= colour_bytes; ++index, at += colour_bytes) {
    palette[index] = ReadColour(layout, data.data() + at);
  }
  const int read = std::max(0, index - first);
  // Green or magenta as the last colour of an 8-bit palette marks the
  // transparent colour: the game's own tools rely on it.
  if (layout == PaletteLayout::kRgb8 && read > 0) {
    fp::Colour& last = palette[index - 1];
    if ((last.r == 0 && last.g == 255 && last.b == 0) || (last.r == 255 && last.g == 0 && last.b == 255)) last.a = 0;
  }
  return read * 4;
}

void encodepalette(std::span<uint8_t> record, const Palette256& palette) {
  if (record.size() < kHeader) return;
  PaletteLayout layout = LayoutOf(record[0]);
  std::size_t colour_bytes = ColourBytes(layout);
  if (colour_bytes == 0 || layout == PaletteLayout::kInternal || layout == PaletteLayout::kRgba15) return;
  if (record[0] == 0x6F) return;  // read as "BGR15" but never written back
  const int first = platform::LoadLE16(record.data() + kFirstIndexField);
  const int count = std::max<int>(0, LoadSigned16(record.data() + kWidthField));
  const int end = std::min(first + count, 256);
  std::span<uint8_t> data = record.subspan(kHeader);
  std::size_t at = 0;
  for (int index = first; index < end && data.size() - at >= colour_bytes; ++index, at += colour_bytes) {
    WriteColour(layout, palette[index], data.data() + at);
  }
}

int findpalette(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& image,
                DecodedImage& picture) {
  auto starts_with = [](const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; };
  const std::string image_name = Name4(image.name);
  const PackEntry* chosen = nullptr;
  auto first_of = [&](auto&& matches) -> const PackEntry* {
    for (const PackEntry& entry : entries) {
      if (!IsGapEntry(entry) && matches(entry)) return &entry;
    }
    return nullptr;
  };
  chosen = first_of([](const PackEntry& e) { return e.name == "!pal" || e.name == "!PAL"; });
  if (!chosen) {
    chosen = first_of([&](const PackEntry& e) {
      return starts_with(e.name, "!") && Name4(e.name).compare(1, 3, image_name, 1, 3) == 0;
    });
  }
  if (!chosen) {
    chosen = first_of([&](const PackEntry& e) { return starts_with(e.name, "!") && e.size < kSmallPaletteEntry; });
  }
  if (!chosen) {
    chosen = first_of([&](const PackEntry& e) { return starts_with(e.name, "pal") || starts_with(e.name, "PAL"); });
  }
  if (!chosen) chosen = first_of([](const PackEntry& e) { return e.name == "????" && e.size < kSmallPaletteEntry; });
  if (!chosen) return 0;

  std::span<const uint8_t> record = EntryBytes(shpi, *chosen);
  if (record.size() >= kHeader && (record[0] == 0x78 || record[0] == 0x7B)) {
    // An image named as the palette carries the real palette chained behind it.
    int32_t attachment = LoadAttachment(record.data());
    if (attachment > 0 && static_cast<uint64_t>(attachment) < record.size()) record = record.subspan(attachment);
  }
  std::string label;
  int type = 0;
  int produced = decodepalette(record, picture.palette, &label, &type);
  if (produced > 0) {
    picture.type_label = label;
    picture.palette_type = static_cast<uint16_t>(type);
  }
  return produced;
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
    return true;
  }

  picture.indices.assign(pixels, 0);
  if (type == 0x40) {
    for (uint64_t k = 0; k < pixels / 2; ++k) {
      picture.indices[2 * k] = in[k] & 0x0F;
      picture.indices[2 * k + 1] = static_cast<uint8_t>(in[k] >> 4);
    }
  } else {
    std::copy_n(in, pixels, picture.indices.begin());
  }

  picture.palette = remembered.set ? remembered.colours : StartingGreyRamp();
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

  bool any_transparent = false;
  for (uint64_t i = 0; i < pixels; ++i) {
    const fp::Colour& c = picture.palette[picture.indices[i]];
    picture.rgb[3 * i] = c.r;
    picture.rgb[3 * i + 1] = c.g;
    picture.rgb[3 * i + 2] = c.b;
    any_transparent = any_transparent || c.a != 255;
  }
  if (any_transparent) {
    picture.alpha.resize(pixels);
    for (uint64_t i = 0; i < pixels; ++i) picture.alpha[i] = picture.palette[picture.indices[i]].a;
  }
  return true;
}

std::vector<uint8_t> encodepixels(std::span<const uint8_t> original_record, const LoadedPicture& picture) {
  const uint8_t type = original_record.empty() ? 0 : original_record[0] & 0x7F;
  const uint64_t pixels =
      picture.width > 0 && picture.height > 0 ? uint64_t(picture.width) * uint64_t(picture.height) : 0;
  // A plane shorter than the picture reads as zeros (opaque for alpha) past its end.
  auto channel = [&](uint64_t i, int c) -> unsigned {
    return 3 * i + c < picture.rgb.size() ? picture.rgb[3 * i + c] : 0;
  };
  auto alpha = [&](uint64_t i) -> unsigned { return i < picture.alpha.size() ? picture.alpha[i] : 255; };
  auto index = [&](uint64_t i) -> uint8_t { return i < picture.indices.size() ? picture.indices[i] : 0; };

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

BuiltRecord buildrecord(std::span<const uint8_t> original_entry, const LoadedPicture& picture, std::FILE* out) {
  // A record too short for its header is rebuilt as if the missing bytes were zero.
  std::array<uint8_t, kHeader> header{};
  std::copy_n(original_entry.begin(), std::min(original_entry.size(), kHeader), header.begin());
  const uint8_t type = header[0] & 0x7F;
  const int pixel_bytes = std::max(1, PixelBytes(type));
  const int16_t old_width = LoadSigned16(header.data() + kWidthField);
  const int16_t old_height = LoadSigned16(header.data() + kHeightField);
  uint32_t attachment = platform::LoadLE24(header.data() + kAttachmentField);
  if (attachment != 0 && attachment >= original_entry.size()) {
    std::fprintf(out, "WARNING: corrupt palette offset (%d > %d)\n", static_cast<int>(attachment),
                 static_cast<int>(original_entry.size()));
    attachment = 0;
  }
  if (picture.width != old_width || picture.height != old_height) {
    std::fprintf(out, "WARNING: size mismatch (orig %dx%d, new %dx%d)\n", old_width, old_height, picture.width,
                 picture.height);
  }
  const uint64_t pixels =
      picture.width > 0 && picture.height > 0 ? uint64_t(picture.width) * uint64_t(picture.height) : 0;
  // The 4-bit type keeps the table's byte a pixel: the area is larger than its
  // packed pixels, and the rest stays zero.
  const uint64_t area = (pixels * pixel_bytes + 3) / 4 * 4;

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

}  // namespace gfxpak
