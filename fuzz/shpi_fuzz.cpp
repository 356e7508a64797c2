// Arbitrary bytes as an SHPI file: the directory as gfxpak reads it, every entry
// decoded as an image and as a palette, each decoded image encoded again and
// rebuilt into a record, and the entries written back into a new file.
//
// A damaged packed record is gfxpak's fatal error; anything else thrown, and any
// decoded picture that does not hold together, is a fault.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "null_sink.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_entry.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_mipmaps.h"
#include "gfxpak/shpi_pixel_types.h"
#include "gfxpak/shpi_writer.h"
#include "platform/bytes.h"

namespace {

using gfxpak::PackEntry;

constexpr std::size_t kHeader = gfxpak::kShpiRecordHeaderSize;

bool IsGap(const PackEntry& entry) { return entry.name == "----"; }

// An entry's bytes as the decoder takes them: its size, cut at the end of the file.
std::span<const uint8_t> EntryBytes(std::span<const uint8_t> shpi, const PackEntry& entry) {
  if (entry.offset < 0 || entry.size <= 0 || static_cast<uint64_t>(entry.offset) >= shpi.size()) return {};
  const auto offset = static_cast<std::size_t>(entry.offset);
  return shpi.subspan(offset, std::min(static_cast<std::size_t>(entry.size), shpi.size() - offset));
}

uint64_t Round4(uint64_t n) { return (n + 3) / 4 * 4; }

const gfxpak::ShpiPixelType& Row(uint8_t type) { return *gfxpak::FindPixelType(type); }

// The index a pixel of a palettised picture; empty for true colour.
std::vector<uint8_t> Indices(const formats::picture::Picture& picture) {
  return picture.Palettised() ? picture.pixels : std::vector<uint8_t>{};
}

void CheckDecoded(const gfxpak::DecodedImage& image, uint8_t type) {
  const std::vector<uint8_t> indices = Indices(image);
  const std::vector<uint8_t> alpha = formats::picture::PixelAlpha(image);
  FUZZ_CHECK(image.width >= 0 && image.height >= 0);
  const uint64_t pixels = uint64_t(image.width) * uint64_t(image.height);
  // The decoder keeps a few bytes of slack behind the last pixel.
  FUZZ_CHECK(image.rgb.size() >= 3 * pixels && image.rgb.size() <= 3 * pixels + 4);
  FUZZ_CHECK(alpha.empty() || alpha.size() == pixels);
  FUZZ_CHECK(image.type_code.size() == 2);
  if (gfxpak::IsPalettisedType(type)) {
    FUZZ_CHECK(indices.size() == pixels);
    bool any_transparent = false;
    for (uint64_t i = 0; i < pixels; ++i) {
      const formats::picture::Colour& c = image.palette[indices[i]];
      FUZZ_CHECK(image.rgb[3 * i] == c.r && image.rgb[3 * i + 1] == c.g && image.rgb[3 * i + 2] == c.b);
      any_transparent = any_transparent || c.a != 255;
      if (!alpha.empty()) FUZZ_CHECK(alpha[i] == c.a);
    }
    FUZZ_CHECK(alpha.empty() == !any_transparent);
    if (type == 0x40) {
      for (uint8_t index : indices) FUZZ_CHECK(index < 16);
    }
  } else {
    FUZZ_CHECK(indices.empty());
    // DXT1 has an alpha plane only when some texel is transparent.
    if (type != gfxpak::kShpiDxt1) FUZZ_CHECK(alpha.size() == (Row(type).alpha ? pixels : 0));
  }
}

// Encoding a decoded picture gives back the record's own pixel bytes (the bit
// the 15-bit colour type leaves unused aside; block types are encoded anew and
// only decode alike), and the record rebuilt from it decodes to the same
// picture, with as many mipmaps as the original announced and its size allows.
void CheckEncode(std::span<const uint8_t> record, const gfxpak::DecodedImage& image, uint8_t type) {
  const formats::picture::Picture& picture = image;
  const gfxpak::ShpiPixelType& row = Row(type);
  const bool blocks = row.blocks.has_value();
  const std::vector<uint8_t> encoded = gfxpak::encodepixels(record, picture);
  FUZZ_CHECK(encoded.size() == gfxpak::LevelBytes(row, image.width, image.height));
  if (!(record[0] & 0x80) && !blocks) {
    const std::span<const uint8_t> stored = record.subspan(kHeader);
    FUZZ_CHECK(encoded.size() <= stored.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      const uint8_t mask = type == 0x78 && i % 2 == 0 ? 0xDF : 0xFF;
      FUZZ_CHECK(encoded[i] == (stored[i] & mask));
    }
  }

  const gfxpak::BuiltRecord built = gfxpak::buildrecord(record, picture, NullSink());
  const uint32_t attachment = platform::LoadLE24(record.data() + 1);
  const bool chained = attachment != 0 && attachment < record.size();
  const int mipmaps = row.mipmaps ? gfxpak::MipmapCount(platform::LoadLE16(record.data() + 14)) : 0;
  const int kept = std::min(mipmaps, gfxpak::MaxMipmaps(image.width, image.height));
  const std::size_t chained_size = chained ? record.size() - attachment : 0;
  FUZZ_CHECK(built.bytes.size() >= kHeader + chained_size);
  const uint64_t area = built.bytes.size() - kHeader - chained_size;
  // Either the record's levels were made again, field D's count lowered to what
  // the size allows, or it held no levels in either layout and field D stays.
  const uint16_t field_d = platform::LoadLE16(record.data() + 14);
  const uint16_t built_d = platform::LoadLE16(built.bytes.data() + 14);
  const gfxpak::MipChain end_to_end = gfxpak::LayOutChain(row, image.width, image.height, kept, false);
  const gfxpak::MipChain padded = gfxpak::LayOutChain(row, image.width, image.height, kept, true);
  const bool single = area == gfxpak::SingleLevelArea(row, image.width, image.height) && built_d == field_d;
  const bool chain = mipmaps > 0 && built_d == gfxpak::WithMipmapCount(field_d, kept) &&
                     (area == Round4(end_to_end.end) || area == padded.end);
  FUZZ_CHECK(single || chain);
  FUZZ_CHECK(built.bytes[0] == type);
  FUZZ_CHECK(platform::LoadLE16(built.bytes.data() + 4) == static_cast<uint16_t>(image.width));
  FUZZ_CHECK(platform::LoadLE16(built.bytes.data() + 6) == static_cast<uint16_t>(image.height));
  FUZZ_CHECK(std::equal(record.begin() + 8, record.begin() + 14, built.bytes.begin() + 8));
  if (!blocks) FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), built.bytes.begin() + kHeader));
  if (chained) {
    FUZZ_CHECK(built.attachment == static_cast<int64_t>(kHeader + area));
    FUZZ_CHECK(platform::LoadLE24(built.bytes.data() + 1) == kHeader + area);
    FUZZ_CHECK(std::equal(record.begin() + attachment, record.end(), built.bytes.begin() + kHeader + area));
  } else {
    FUZZ_CHECK(built.attachment == -1);
    FUZZ_CHECK(platform::LoadLE24(built.bytes.data() + 1) == 0);
  }

  PackEntry entry;
  entry.name = "img";
  entry.offset = 0;
  entry.size = static_cast<int64_t>(built.bytes.size());
  gfxpak::DecodedImage again;
  gfxpak::RememberedPalette remembered;
  FUZZ_CHECK(gfxpak::decodeshpi(built.bytes, {entry}, entry, again, remembered));
  FUZZ_CHECK(again.width == image.width && again.height == image.height);
  FUZZ_CHECK(Indices(again) == Indices(image));
  if (Indices(image).empty() && !blocks) {
    FUZZ_CHECK(again.rgb == image.rgb);
    FUZZ_CHECK(formats::picture::PixelAlpha(again) == formats::picture::PixelAlpha(image));
  }
}

// A palette record re-encoded with its own colours decodes to them again.
void CheckPalette(std::span<const uint8_t> record) {
  gfxpak::Palette256 palette{};
  std::string label;
  int type = -1;
  const int produced = gfxpak::decodepalette(record, palette, &label, &type);
  FUZZ_CHECK(produced >= 0 && produced <= 1024 && produced % 4 == 0);
  FUZZ_CHECK(!label.empty());
  if (record.size() >= kHeader) FUZZ_CHECK(type == record[0]);

  std::vector<uint8_t> rewritten(record.begin(), record.end());
  gfxpak::encodepalette(rewritten, palette);
  FUZZ_CHECK(rewritten.size() == record.size());
  if (record.size() >= kHeader) FUZZ_CHECK(std::equal(record.begin(), record.begin() + kHeader, rewritten.begin()));
  gfxpak::Palette256 again{};
  FUZZ_CHECK(gfxpak::decodepalette(rewritten, again) == produced);
  FUZZ_CHECK(again == palette);
}

// The entries written into a new file with their names read back as the same
// list; each but the last is padded to a multiple of 4. A file laid out the way
// the writer lays it out comes back byte for byte.
void CheckRebuild(std::span<const uint8_t> bytes, const std::vector<PackEntry>& entries,
                  const gfxpak::ShpiHeader& header) {
  std::vector<gfxpak::ShpiItem> items;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PackEntry& entry = entries[i];
    // An empty item shares its offset with the next one, and an entry named as
    // the gap is written as the gap: neither can read back as itself.
    if (entry.size <= 0 || static_cast<uint64_t>(entry.offset) >= bytes.size()) return;
    if (IsGap(entry) && (i != 0 || entries.size() == 1)) return;
    const std::span<const uint8_t> data = EntryBytes(bytes, entry);
    items.push_back({std::vector<uint8_t>(data.begin(), data.end()), entry.name});
  }
  const std::vector<uint8_t> rebuilt = gfxpak::BuildShpi(items, header.directory_id);
  gfxpak::ShpiHeader rebuilt_header;
  const std::optional<std::vector<PackEntry>> back = gfxpak::readshpidir(rebuilt, "again", &rebuilt_header);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(rebuilt_header.total_length == rebuilt.size());
  FUZZ_CHECK(rebuilt_header.directory_id == header.directory_id);
  FUZZ_CHECK(back->size() == items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    FUZZ_CHECK((*back)[i].name == items[i].name);
    const uint64_t size = items[i].data.size();
    FUZZ_CHECK(static_cast<uint64_t>((*back)[i].size) == (i + 1 < items.size() ? Round4(size) : size));
  }

  // A directory entry really named "----" is written as the gap, without its
  // directory entry: such a file cannot come back byte for byte.
  const bool named_gap = std::any_of(entries.begin(), entries.end(), [](const PackEntry& e) { return IsGap(e); }) &&
                         entries.size() == header.entry_count;
  bool laid_out = !named_gap && bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "SHPI") &&
                  header.total_length == bytes.size();
  int64_t at = static_cast<int64_t>(gfxpak::kShpiHeaderSize + header.entry_count * gfxpak::kShpiDirectoryEntrySize);
  for (std::size_t i = 0; i < entries.size() && laid_out; ++i) {
    laid_out = entries[i].offset == at && (i + 1 == entries.size() || entries[i].size % 4 == 0);
    at += entries[i].size;
  }
  // Bytes behind the last entry belong to none and are not written again.
  if (laid_out && at == static_cast<int64_t>(bytes.size()))
    FUZZ_CHECK(std::equal(rebuilt.begin(), rebuilt.end(), bytes.begin(), bytes.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  gfxpak::ShpiHeader header;
  const std::optional<std::vector<PackEntry>> entries = gfxpak::readshpidir(bytes, "in.fsh", &header);
  FUZZ_CHECK(entries.has_value() ==
             (size >= gfxpak::kShpiHeaderSize &&
              gfxpak::kShpiHeaderSize + uint64_t{header.entry_count} * gfxpak::kShpiDirectoryEntrySize <= size));
  if (!entries) return 0;

  const int64_t end = std::min<int64_t>(header.total_length, static_cast<int64_t>(size));
  for (const PackEntry& entry : *entries) {
    FUZZ_CHECK(entry.container == "in.fsh");
    FUZZ_CHECK(entry.name.size() <= 4);
    FUZZ_CHECK(entry.size >= 0);
    FUZZ_CHECK(entry.size == 0 || entry.offset + entry.size <= end);
  }

  gfxpak::RememberedPalette remembered;
  for (const PackEntry& entry : *entries) {
    const std::span<const uint8_t> record = EntryBytes(bytes, entry);
    CheckPalette(record);
    gfxpak::DecodedImage found;
    const int produced = gfxpak::findpalette(bytes, *entries, entry, found);
    FUZZ_CHECK(produced >= 0 && produced <= 1024 && produced % 4 == 0);

    gfxpak::DecodedImage image;
    bool decoded = false;
    try {
      decoded = gfxpak::decodeshpi(bytes, *entries, entry, image, remembered);
    } catch (const gfxpak::FatalError& e) {
      // Only a packed record reaches the stream decoders.
      FUZZ_CHECK(record.size() > kHeader && (record[0] & 0x80));
      FUZZ_CHECK(e.what()[0] != '\0');
      continue;
    }
    if (!decoded) continue;
    FUZZ_CHECK(!IsGap(entry) && record.size() >= kHeader);
    const uint8_t type = record[0] & 0x7F;
    FUZZ_CHECK(gfxpak::FindPixelType(type) != nullptr);
    CheckDecoded(image, type);
    CheckEncode(record, image, type);
  }

  CheckRebuild(bytes, *entries, header);
  return 0;
}
