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
std::optional<std::vector<PackEntry>> ScanOrip(std::span<const uint8_t> bytes, const std::string& container) {
  if (bytes.size() < kOripHeaderSize) return std::nullopt;
  std::vector<PackEntry> entries;
  entries.push_back(Entry(container, NameAt(bytes, platform::LoadLE32(&bytes[kOripNameField]), kOripNameMost), 0,
                          bytes.size(), kOripMagic));
  // Model files of this kind use these fields for other things, so a table
  // that runs past the end is read as far as it goes rather than refused.
  const uint64_t table = platform::LoadLE32(&bytes[kOripTableField]);
  const uint64_t room = table < bytes.size() ? (bytes.size() - table) / kOripRecordSize : 0;
  const uint64_t count = std::min<uint64_t>(platform::LoadLE32(&bytes[kOripTableCountField]), room);
  for (uint64_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(table + i * kOripRecordSize);
    entries.push_back(Entry(container, NameAt(bytes, at, kOripNameMost), 0, 0, kOripMagic));
  }
  return entries;
}

}  // namespace gfxpak
