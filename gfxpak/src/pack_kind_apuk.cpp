/*
 * Lists the entries of a pack recognised by kApukMagic at its start. ScanApuk walks a table of
 * fixed-size records behind the header and returns a list only when the table and each entry's
 * data lie within the source; otherwise it gives nullopt, not a partial list.
 */
#include "gfxpak/pack_kind_apuk.h"

#include "pack_kind_support.h"
#include "platform/bytes.h"

namespace gfxpak {

using pack_kind_support::Begins;
using pack_kind_support::Entry;
using pack_kind_support::Inside;
using pack_kind_support::NameAt;

bool LooksLikeApuk(std::span<const uint8_t> bytes) { return Begins(bytes, kApukMagic); }

std::optional<std::vector<PackEntry>> ScanApuk(const PackSource& source, const std::string& container) {
  const uint64_t size = source.size();
  if (size < kApukHeaderSize) return std::nullopt;
  const uint32_t count = platform::LoadLE32(&source.Read(0, kApukHeaderSize)[kApukCountField]);
  // Dividing the room left, rather than multiplying count, cannot overflow, and it keeps the
  // record reads below within the source.
  if (count > (size - kApukHeaderSize) / kApukRecordSize) return std::nullopt;
  std::vector<PackEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    const std::span<const uint8_t> record = source.Read(kApukHeaderSize + uint64_t{i} * kApukRecordSize, kApukRecordSize);
    const uint32_t length = platform::LoadLE32(&record[kApukRecordLengthField]);
    const uint32_t offset = platform::LoadLE32(&record[kApukRecordOffsetField]);
    if (!Inside(offset, length, size)) return std::nullopt;
    entries.push_back(Entry(container, NameAt(record, kApukRecordNameField, kApukNameSize), offset, length));
  }
  return entries;
}

}  // namespace gfxpak
