/*
 * Recognises QPP packs by their file name's extension and lists their entries. The names stand in
 * one array and the offsets in a second one behind it, with no lengths, so ScanQpp loads the
 * offsets first and derives each size from the offset that follows. Entries taken for images also
 * have the start of their data handed to ClassifyPixelRecord.
 */
#include "gfxpak/pack_kind_qpp.h"

#include <algorithm>

#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_layout.h"
#include "pack_kind_support.h"
#include "platform/ascii.h"
#include "platform/bytes.h"

namespace gfxpak {

using pack_kind_support::Entry;
using pack_kind_support::Inside;
using pack_kind_support::NameAt;

bool HasQppName(const std::string& name) {
  for (const std::string_view extension : kQppExtensions)
    if (platform::EndsWithIgnoreCaseAscii(name, extension)) return true;
  return false;
}

// QPP entries are SHPI records; those not named "!..." are images.
std::optional<std::vector<PackEntry>> ScanQpp(const PackSource& source, const std::string& container) {
  const uint64_t size = source.size();
  if (size < kQppHeaderSize) return std::nullopt;
  const std::size_t count = platform::LoadLE16(&source.Read(0, kQppHeaderSize)[kQppCountField]);
  const std::size_t offsets_at = kQppHeaderSize + kQppNameSize * count;
  const std::size_t table_end = offsets_at + kQppOffsetSize * count;
  if (table_end > size) return std::nullopt;
  std::vector<uint64_t> offsets(count);
  // Stored offsets count from the end of the table, so adding table_end turns them into positions
  // in the file.
  for (std::size_t i = 0; i < count; ++i)
    offsets[i] = table_end + platform::LoadLE32(source.Read(offsets_at + kQppOffsetSize * i, kQppOffsetSize).data());
  std::vector<PackEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    // The last entry runs to the end of the file. With a table ending at 100, stored offsets of 0
    // and 40 and a file of 200 bytes, the entries cover 100 to 140 and 140 to 200.
    const uint64_t end = i + 1 < count ? offsets[i + 1] : size;
    if (end < offsets[i] || !Inside(offsets[i], end - offsets[i], size)) return std::nullopt;
    std::string name = NameAt(source, kQppHeaderSize + kQppNameSize * i, kQppNameSize);
    PackEntry entry = Entry(container, name, offsets[i], end - offsets[i], name);
    // A record with an empty name counts as an image too.
    if (name.empty() || name[0] != kQppNotImageMark) {
      entry.classes |= kEntryImage;
      // Only the record's header tells what it is.
      ClassifyPixelRecord(source.Read(offsets[i], std::min<uint64_t>(end - offsets[i], kShpiRecordHeaderSize)), entry);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace gfxpak
