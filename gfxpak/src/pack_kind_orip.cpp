#include "gfxpak/pack_kind_orip.h"

#include <algorithm>

#include "pack_kind_support.h"
#include "platform/bytes.h"

namespace gfxpak {

using pack_kind_support::Begins;
using pack_kind_support::Entry;
using pack_kind_support::NameAt;

bool LooksLikeOrip(std::span<const uint8_t> bytes) { return Begins(bytes, kOripMagic); }

// ORIP files are listed by name only: the file itself, then the names of its
// table's records, none with data of its own.
std::optional<std::vector<PackEntry>> ScanOrip(const PackSource& source, const std::string& container) {
  const uint64_t size = source.size();
  if (size < kOripHeaderSize) return std::nullopt;
  const std::span<const uint8_t> header = source.Read(0, kOripHeaderSize);
  const uint32_t name_at = platform::LoadLE32(&header[kOripNameField]);
  const uint64_t table = platform::LoadLE32(&header[kOripTableField]);
  const uint32_t stated = platform::LoadLE32(&header[kOripTableCountField]);
  std::vector<PackEntry> entries;
  entries.push_back(Entry(container, NameAt(source, name_at, kOripNameMost), 0, size, kOripMagic));
  // Model files of this kind use these fields for other things, so a table
  // that runs past the end is read as far as it goes rather than refused.
  const uint64_t room = table < size ? (size - table) / kOripRecordSize : 0;
  const uint64_t count = std::min<uint64_t>(stated, room);
  for (uint64_t i = 0; i < count; ++i) {
    entries.push_back(Entry(container, NameAt(source, table + i * kOripRecordSize, kOripNameMost), 0, 0, kOripMagic));
  }
  return entries;
}

}  // namespace gfxpak
