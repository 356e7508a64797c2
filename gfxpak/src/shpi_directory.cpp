#include "gfxpak/shpi_directory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "gfxpak/shpi_layout.h"
#include "gfxpak/shpi_pixel_types.h"
#include "platform/bytes.h"

namespace gfxpak {
namespace {

constexpr std::array<std::string_view, 5> kKnownDirectoryIds = {"GIMX", "FACE", "WRAP", "SPIT", "G335"};

// An entry whose next larger offset lies this far away or further counts as the
// last one and runs to the total length.
constexpr int64_t kSizeSentinel = 40'000'000;

std::string StoredName(const uint8_t* p) {
  std::size_t length = kShpiNameSize;
  while (length > 0 && p[length - 1] == 0) --length;
  return std::string(reinterpret_cast<const char*>(p), length);
}

}  // namespace

void ClassifyPixelRecord(std::span<const uint8_t> record, PackEntry& entry) {
  // A record header that does not lie wholly inside the bytes says nothing.
  if (record.size() < kShpiRecordHeaderSize) return;
  const ShpiPixelType* type = FindPixelType(record[kShpiTypeField]);
  if (type == nullptr) return;
  entry.width = static_cast<int16_t>(platform::LoadLE16(&record[kShpiWidthField]));
  entry.height = static_cast<int16_t>(platform::LoadLE16(&record[kShpiHeightField]));
  entry.classes |= type->palettised ? kEntryPalettised : kEntryTrueColour;
}

bool LooksLikeShpi(std::span<const uint8_t> bytes) {
  return bytes.size() >= kShpiRecognisedSignature &&
         std::equal(kShpiSignature.begin(), kShpiSignature.begin() + kShpiRecognisedSignature, bytes.begin());
}

std::optional<std::vector<PackEntry>> readshpidir(const PackSource& shpi, const std::string& container,
                                                  ShpiHeader* header) {
  const uint64_t size = shpi.size();
  if (size < kShpiHeaderSize) return std::nullopt;
  ShpiHeader read;
  const std::span<const uint8_t> fields = shpi.Read(0, kShpiHeaderSize);
  read.total_length = platform::LoadLE32(fields.data() + kShpiTotalSizeField);
  read.entry_count = platform::LoadLE32(fields.data() + kShpiEntryCountField);
  read.directory_id.assign(reinterpret_cast<const char*>(fields.data() + kShpiDirectoryIdField), kShpiDirectoryIdSize);
  if (header != nullptr) *header = read;

  // The count is checked against the bytes before anything is sized by it.
  const uint64_t directory_end = kShpiHeaderSize + uint64_t{read.entry_count} * kShpiDirectoryEntrySize;
  if (directory_end > size) return std::nullopt;

  const bool known_id = std::find(kKnownDirectoryIds.begin(), kKnownDirectoryIds.end(), read.directory_id) !=
                        kKnownDirectoryIds.end();

  std::vector<PackEntry> entries;
  // A count no file could hold costs nothing before the records say so.
  entries.reserve(std::min<std::size_t>(read.entry_count + std::size_t{1}, std::size_t{1} << 16));
  for (uint32_t i = 0; i < read.entry_count; ++i) {
    const uint8_t* p =
        shpi.Read(kShpiHeaderSize + uint64_t{i} * kShpiDirectoryEntrySize, kShpiDirectoryEntrySize).data();
    PackEntry entry;
    entry.container = container;
    entry.name = StoredName(p);
    entry.offset = platform::LoadLE32(p + kShpiEntryOffsetField);
    if (known_id && !entry.name.starts_with('!')) {
      entry.classes |= kEntryImage;
      entry.label = read.directory_id;
    }
    // Only the record's header tells what it is. A picture is an image whatever
    // the directory ID: the later games' packs carry IDs of their own. Block
    // types are labelled by their kind, which is what a modder needs to know.
    if (static_cast<uint64_t>(entry.offset) < size) {
      ClassifyPixelRecord(shpi.Read(static_cast<uint64_t>(entry.offset), kShpiRecordHeaderSize), entry);
      if (entry.classes & (kEntryPalettised | kEntryTrueColour)) {
        entry.classes |= kEntryImage;
        const uint8_t type_byte = shpi.Read(static_cast<uint64_t>(entry.offset), 1)[0];
        const ShpiPixelType* type = FindPixelType(type_byte);
        entry.label = type->blocks ? std::string(type->label) : read.directory_id;
      }
    }
    entries.push_back(std::move(entry));
  }

  // The spare bytes between the directory and the first record are listed first
  // as "----". The first record is the one at the smallest offset, not the first
  // in the directory: in a file stored out of directory order the bytes before the
  // first listed record are other records, and a rewrite must not copy them twice.
  const auto first_record = std::min_element(
      entries.begin(), entries.end(), [](const PackEntry& a, const PackEntry& b) { return a.offset < b.offset; });
  if (first_record != entries.end() && first_record->offset > static_cast<int64_t>(directory_end)) {
    PackEntry gap;
    gap.container = container;
    gap.name = "----";
    gap.offset = static_cast<int64_t>(directory_end);
    entries.insert(entries.begin(), std::move(gap));
  }

  // Sizes. Entries need not be stored in offset order, so each looks up the
  // nearest larger offset among all of them (sorted once: a directory of many
  // entries must not take quadratic time).
  //
  // Clamping: the bytes actually there bound everything. The file's end is the
  // smaller of the total length and the byte count; an entry never reaches past
  // it, and one that starts at or past it has size 0. Offsets are kept as stored
  // so that a listing shows what the directory says.
  const int64_t end = std::min<int64_t>(read.total_length, static_cast<int64_t>(size));
  std::vector<int64_t> offsets;
  offsets.reserve(entries.size());
  for (const PackEntry& entry : entries) offsets.push_back(entry.offset);
  std::sort(offsets.begin(), offsets.end());
  for (PackEntry& entry : entries) {
    const auto next = std::upper_bound(offsets.begin(), offsets.end(), entry.offset);
    int64_t stop = end;
    if (next != offsets.end() && *next - entry.offset < kSizeSentinel) stop = std::min(*next, end);
    entry.size = std::max<int64_t>(0, stop - entry.offset);
  }
  return entries;
}

}  // namespace gfxpak
