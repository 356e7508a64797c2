#include "gfxpak/pack_kind_apuk.h"

#include "pack_kind_support.h"
#include "platform/bytes.h"

namespace gfxpak {

using pack_kind_support::Begins;
using pack_kind_support::Entry;
using pack_kind_support::Inside;
using pack_kind_support::NameAt;

bool LooksLikeApuk(std::span<const uint8_t> bytes) { return Begins(bytes, kApukMagic); }

std::optional<std::vector<PackEntry>> ScanApuk(std::span<const uint8_t> bytes, const std::string& container) {
  if (bytes.size() < kApukHeaderSize) return std::nullopt;
  const uint32_t count = platform::LoadLE32(&bytes[kApukCountField]);
  if (count > (bytes.size() - kApukHeaderSize) / kApukRecordSize) return std::nullopt;
  std::vector<PackEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t at = kApukHeaderSize + std::size_t{i} * kApukRecordSize;
    const uint32_t length = platform::LoadLE32(&bytes[at + kApukRecordLengthField]);
    const uint32_t offset = platform::LoadLE32(&bytes[at + kApukRecordOffsetField]);
    if (!Inside(offset, length, bytes.size())) return std::nullopt;
    entries.push_back(Entry(container, NameAt(bytes, at + kApukRecordNameField, kApukNameSize), offset, length));
  }
  return entries;
}

}  // namespace gfxpak
