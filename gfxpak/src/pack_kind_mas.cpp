#include "gfxpak/pack_kind_mas.h"

#include "pack_kind_support.h"
#include "platform/bytes.h"

namespace gfxpak {

using pack_kind_support::Entry;
using pack_kind_support::Inside;
using pack_kind_support::NameAt;

bool LooksLikeMas(std::span<const uint8_t> bytes, uint64_t size) {
  if (bytes.size() < kMasHeaderSize) return false;
  const uint64_t count = platform::LoadLE32(&bytes[kMasCountField]);
  const uint64_t data_length = platform::LoadLE32(&bytes[kMasDataLengthField]);
  return count != 0 && data_length != 0 && data_length < size &&
         size == kMasRecordSize * count + kMasHeaderSize + data_length;
}

// Where MAS offsets count from is not written down anywhere we know: from the
// data behind the table, or from the start of the file. The table decides:
// the first origin under which every entry lies inside the file wins.
std::optional<std::vector<PackEntry>> ScanMas(const PackSource& source, const std::string& container) {
  const uint64_t size = source.size();
  if (size < kMasHeaderSize) return std::nullopt;
  const uint64_t count = platform::LoadLE32(&source.Read(0, kMasHeaderSize)[kMasCountField]);
  const uint64_t data_start = kMasHeaderSize + kMasRecordSize * count;  // LooksLikeMas saw the sizes add up
  if (data_start > size) return std::nullopt;
  for (const uint64_t origin : {data_start, uint64_t{0}}) {
    std::vector<PackEntry> entries;
    bool fits = true;
    for (uint64_t i = 0; i < count && fits; ++i) {
      const std::span<const uint8_t> record = source.Read(kMasHeaderSize + i * kMasRecordSize, kMasRecordSize);
      const uint64_t offset = origin + platform::LoadLE32(&record[kMasRecordOffsetField]);
      const uint64_t length = platform::LoadLE32(&record[kMasRecordLengthField]);
      fits = Inside(offset, length, size);
      if (fits) entries.push_back(Entry(container, NameAt(record, kMasRecordNameField, kMasNameSize), offset, length));
    }
    if (fits) return entries;
  }
  return std::nullopt;
}

}  // namespace gfxpak
