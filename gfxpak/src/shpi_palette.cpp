/*
 * Converts between palette records and 256-colour tables, and finds the record that belongs to an
 * image. The record's type byte selects a layout, which fixes both the bytes a colour takes and
 * how one colour is read or written. decodepalette and encodepalette walk the same index range,
 * taken from the header's first-index and width fields, so a record is read and rewritten in the
 * same places. findpalette picks an entry by name and size, then leaves the reading to
 * decodepalette.
 */
#include "gfxpak/shpi_palette.h"

#include <algorithm>

#include "gfxpak/shpi_layout.h"
#include "platform/bytes.h"
#include "shpi_record.h"

namespace gfxpak {

namespace fp = formats::picture;
using namespace shpi_record;

namespace {

// The "!" and "????" entries taken as palettes by their size alone are below this.
constexpr int64_t kSmallPaletteEntry = 1401;

// Palette record layouts: each type's name and its bytes a colour.
enum class PaletteLayout { kUnknown, kRgb6, kRgb15, kRgb8, kBgr15, kBgra, kRgba15, kInternal };

// The byte is compared whole, not masked with kShpiTypeMask as an image's type is. Some image type
// codes are listed too, so a record carrying one of them is read as a palette.
PaletteLayout LayoutOf(uint8_t type) {
  switch (type) {
    case kShpiPaletteRgb6:
    case kShpiIndexed4:
    case kShpiPackedIndexed4:
      return PaletteLayout::kRgb6;
    case kShpiPaletteRgb15_23:
    case kShpiPaletteRgb15_2D:
      return PaletteLayout::kRgb15;
    case kShpiPaletteRgb8:
      return PaletteLayout::kRgb8;
    case kShpiPaletteBgr15:
    case kShpiPaletteBgr15_6F:
      return PaletteLayout::kBgr15;
    case kShpiPaletteBgra:
    case kShpiIndexed8_7C:
      return PaletteLayout::kBgra;
    case kShpiPaletteRgba15:
      return PaletteLayout::kRgba15;
    case kShpiPaletteInternal:
      return PaletteLayout::kInternal;
    default:
      return PaletteLayout::kUnknown;
  }
}

// Zero means the type is no known palette; decodepalette and IsWritablePalette both rely on that
// to stop before any colour is touched.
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
    case kShpiPaletteBgr15_6F:  // laid out as "BGR15", yet called by the other name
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

// Red sits in the low five bits and blue in bits 10 to 14, the reverse of the 15-bit RGBA pixels
// of an image: 0x001F is pure red here.
fp::Colour ReadRgb15(uint16_t v) {
  return fp::Colour{Expand5(v), Expand5(v >> 5), Expand5(v >> 10), 255};
}

fp::Colour ReadColour(PaletteLayout layout, const uint8_t* p) {
  switch (layout) {
    // Masking to six bits keeps the product inside a byte: 63 * 4 = 252 is the brightest value.
    // WriteColour divides by 4, so 252 goes back to 63 unchanged.
    case PaletteLayout::kRgb6:
      return fp::Colour{static_cast<uint8_t>((p[0] & 0x3F) * 4), static_cast<uint8_t>((p[1] & 0x3F) * 4),
                        static_cast<uint8_t>((p[2] & 0x3F) * 4), 255};
    case PaletteLayout::kRgb15:
      return ReadRgb15(platform::LoadLE16(p));
    case PaletteLayout::kRgb8:
      return fp::Colour{p[0], p[1], p[2], 255};
    // Green starts at bit 6, not 5, so bit 5 belongs to no channel. WriteColour leaves it clear:
    // magenta (255, 0, 255) is stored as 0xF81F.
    case PaletteLayout::kBgr15: {
      uint16_t v = platform::LoadLE16(p);
      return fp::Colour{Expand5(v >> 11), Expand5(v >> 6), Expand5(v), 255};
    }
    case PaletteLayout::kBgra:
      return fp::Colour{p[2], p[1], p[0], p[3]};
    // Four bytes a colour: a 15-bit value in the first two, alpha in the fourth. The third is not
    // read.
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
  // Division drops the low bits that the narrower layouts cannot hold, and only the BGRA layout
  // stores alpha.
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

// The types encodepalette writes.
bool IsWritablePalette(uint8_t type) {
  const PaletteLayout layout = LayoutOf(type);
  // These are the layouts WriteColour refuses. encodepalette ignores WriteColour's result, so the
  // two lists must stay in step or colours would be skipped without notice.
  if (ColourBytes(layout) == 0 || layout == PaletteLayout::kInternal || layout == PaletteLayout::kRgba15) return false;
  return type != kShpiPaletteBgr15_6F;  // read as "BGR15" but never written back
}

}  // namespace

// Overwrites only the colours the record defines, so the caller's earlier palette shows through
// elsewhere. The palette must have room for 256 colours. The label, and the type once the header
// is complete, are set even when 0 is returned, so callers take them over only after a positive
// result.
int decodepalette(std::span<const uint8_t> record, std::span<fp::Colour> palette, std::string* label, int* type) {
  if (record.size() < kHeader) {
    if (label) *label = "????";
    return 0;
  }
  uint8_t code = record[kShpiTypeField];
  if (label) *label = PaletteLabel(code);
  if (type) *type = code;
  PaletteLayout layout = LayoutOf(code);
  std::size_t colour_bytes = ColourBytes(layout);
  if (colour_bytes == 0) return 0;

  int first = 0;
  int count = 256;
  // The internal form ignores both header fields and covers all 256 colours.
  if (layout != PaletteLayout::kInternal) {
    first = platform::LoadLE16(record.data() + kShpiFirstIndexField);
    // The width is signed: a stored 0xFFFF is -1 and gives no colours.
    count = std::max<int>(0, LoadSigned16(record.data() + kShpiWidthField));
  }
  // With first 250 and count 16 the end is 256, so six colours are read. A first index of 256 or
  // more reads none.
  const int end = std::min(first + count, 256);
  std::span<const uint8_t> data = record.subspan(kHeader);
  std::size_t at = 0;
  int index = first;
  // The offset advances only when a whole colour was left, so the unsigned subtraction cannot
  // wrap, and a partial colour at the end is dropped.
  for (; index < end && data.size() - at >= colour_bytes; ++index, at += colour_bytes) {
    palette[index] = ReadColour(layout, data.data() + at);
  }
  const int read = std::max(0, index - first);
  // Green or magenta as the last colour of an 8-bit palette marks the
  // transparent colour: the game's own tools rely on it.
  if (layout == PaletteLayout::kRgb8 && read > 0) {
    // The last colour actually read, even if the record ended before its announced count.
    fp::Colour& last = palette[index - 1];
    if ((last.r == 0 && last.g == 255 && last.b == 0) || (last.r == 255 && last.g == 0 && last.b == 255)) last.a = 0;
  }
  // Four for each colour read, whatever the layout's stride: a full palette gives 1024.
  return read * 4;
}

// The header must already hold type, first index and width. Only colour bytes change, and a type
// that is not writable leaves the record untouched. The palette must reach the end of the range.
void encodepalette(std::span<uint8_t> record, std::span<const fp::Colour> palette) {
  if (record.size() < kHeader || !IsWritablePalette(record[kShpiTypeField])) return;
  const PaletteLayout layout = LayoutOf(record[kShpiTypeField]);
  const std::size_t colour_bytes = ColourBytes(layout);
  const int first = platform::LoadLE16(record.data() + kShpiFirstIndexField);
  const int count = std::max<int>(0, LoadSigned16(record.data() + kShpiWidthField));
  const int end = std::min(first + count, 256);
  std::span<uint8_t> data = record.subspan(kHeader);
  std::size_t at = 0;
  for (int index = first; index < end && data.size() - at >= colour_bytes; ++index, at += colour_bytes) {
    WriteColour(layout, palette[index], data.data() + at);
  }
}

std::vector<uint8_t> NewPaletteRecord(uint8_t type_code, std::span<const fp::Colour> palette) {
  if (!IsWritablePalette(type_code)) return {};
  std::vector<uint8_t> record(kHeader + 256 * ColourBytes(LayoutOf(type_code)), 0);
  // 256 colours wide, one high, from index 0.
  record[kShpiTypeField] = type_code;
  // Must be set before encodepalette, which takes its count from this field; a zero width would
  // write no colours.
  platform::StoreLE16(record.data() + kShpiWidthField, 256);
  platform::StoreLE16(record.data() + kShpiHeightField, 1);
  encodepalette(record, palette);
  return record;
}

// Each rule searches the whole directory before the next is tried, so a stronger rule wins over an
// earlier position. Only one entry is chosen: if it does not decode, the result is 0 and no other
// is tried.
int findpalette(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& image,
                std::vector<fp::Colour>& palette, std::string& palette_label, uint16_t& palette_type) {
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
      // Compares the three characters after the first, so "!abc" serves an image named "xabc".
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
  if (record.size() >= kHeader && (record[kShpiTypeField] == kShpiRgb15 || record[kShpiTypeField] == kShpiIndexed8)) {
    // An image named as the palette carries the real palette chained behind it.
    int32_t attachment = LoadAttachment(record.data());
    if (attachment > 0 && static_cast<uint64_t>(attachment) < record.size()) record = record.subspan(attachment);
  }
  std::string label;
  int type = 0;
  // Colours the record does not define stay as they were: opaque black in a fresh picture.
  if (palette.size() < 256) palette.resize(256);
  // The resize above comes first because decodepalette writes by index up to 255 without checking
  // the palette's length.
  int produced = decodepalette(record, palette, &label, &type);
  if (produced > 0) {
    palette_label = label;
    palette_type = static_cast<uint16_t>(type);
  }
  return produced;
}

}  // namespace gfxpak
