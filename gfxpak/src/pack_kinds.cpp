#include "gfxpak/pack_kinds.h"

#include <algorithm>
#include <cstring>

#include "formats/big/big_layout.h"
#include "formats/big/big_reader.h"
#include "gfxpak/shpi_directory.h"
#include "platform/ascii.h"
#include "platform/bytes.h"

namespace gfxpak {

namespace {

constexpr const char kNoLabel[] = "----";

bool Begins(std::span<const uint8_t> bytes, const char* text) {
  const std::size_t length = std::strlen(text);
  return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

// A zero-terminated name within [at, at + room) of `bytes`; the whole room when
// no zero byte comes.
std::string NameAt(std::span<const uint8_t> bytes, std::size_t at, std::size_t room) {
  if (at >= bytes.size()) return {};
  room = std::min(room, bytes.size() - at);
  const auto* first = reinterpret_cast<const char*>(bytes.data() + at);
  return std::string(first, strnlen(first, room));
}

// The FST test: the first record's offset is where the data begins, right
// behind the count and the count's records of 68 bytes.
constexpr uint32_t kFstRecord = 68;
constexpr uint32_t kFstName = 64;

bool LooksLikeFst(std::span<const uint8_t> bytes, uint64_t size) {
  if (bytes.size() < 8) return false;
  const uint32_t count = platform::LoadLE32(&bytes[0]);
  const uint32_t first = platform::LoadLE32(&bytes[4]);
  if (first < 8) return false;
  if (!(first - 8 < size && first - 8 > 135)) return false;
  if (!(count > 0 && count < first - 8)) return false;
  return (first - 4) % count == 0 && (first - 4) / count == kFstRecord;
}

constexpr uint32_t kMasRecord = 32;

bool LooksLikeMas(std::span<const uint8_t> bytes, uint64_t size) {
  if (bytes.size() < 8) return false;
  const uint64_t count = platform::LoadLE32(&bytes[0]);
  const uint64_t data_length = platform::LoadLE32(&bytes[4]);
  return count != 0 && data_length != 0 && data_length < size && size == kMasRecord * count + 8 + data_length;
}

// Entries whose bytes lie outside the container make the table unusable: each
// is checked before the table is handed on.
bool Inside(uint64_t offset, uint64_t length, std::size_t size) { return offset <= size && length <= size - offset; }

PackEntry Entry(const std::string& container, std::string name, uint64_t offset, uint64_t size,
                const std::string& label = kNoLabel) {
  PackEntry entry;
  entry.container = container;
  entry.name = std::move(name);
  entry.label = label;
  entry.offset = static_cast<int64_t>(offset);
  entry.size = static_cast<int64_t>(size);
  return entry;
}

using Table = std::optional<std::vector<PackEntry>>;

Table ScanBig(std::span<const uint8_t> bytes, const std::string& container) {
  namespace big = formats::big;
  if (bytes.size() < big::kHeaderSize) return std::nullopt;
  const uint32_t count = platform::LoadBE32(&bytes[big::kEntryCountOffset]);
  std::size_t at = big::kHeaderSize;
  // Each record takes at least its two fields and a zero byte.
  if (count > (bytes.size() - at) / (big::kRecordFixedSize + 1)) return std::nullopt;
  const int32_t file_length = big::ClampedLength(static_cast<int64_t>(bytes.size()));
  std::vector<PackEntry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    big::Record record;
    const big::RecordParse parsed = big::ParseRecord(bytes.subspan(at), true, file_length, record);
    if (parsed.error != big::Error::kNone || parsed.need_more) return std::nullopt;
    at += parsed.used;
    entries.push_back(Entry(container, record.name, static_cast<uint32_t>(record.offset),
                            static_cast<uint32_t>(record.size)));
  }
  return entries;
}

Table ScanC0fb(std::span<const uint8_t> bytes, const std::string& container) {
  if (bytes.size() < 6) return std::nullopt;
  const uint32_t count = platform::LoadBE16(&bytes[4]);
  std::size_t at = 6;
  std::vector<PackEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes.size() - at < 7) return std::nullopt;
    const uint32_t offset = platform::LoadBE24(&bytes[at]);
    const uint32_t length = platform::LoadBE24(&bytes[at + 3]);
    at += 6;
    const auto* first = reinterpret_cast<const char*>(bytes.data() + at);
    const std::size_t name_length = strnlen(first, bytes.size() - at);
    if (name_length == bytes.size() - at) return std::nullopt;  // no zero byte: the table is cut
    if (!Inside(offset, length, bytes.size())) return std::nullopt;
    entries.push_back(Entry(container, std::string(first, name_length), offset, length));
    at += name_length + 1;
  }
  return entries;
}

Table ScanFst(std::span<const uint8_t> bytes, const std::string& container) {
  const uint32_t records = platform::LoadLE32(&bytes[0]);
  if (records > (bytes.size() - 4) / kFstRecord) return std::nullopt;
  std::vector<PackEntry> entries;
  for (uint32_t i = 0; i + 1 < records; ++i) {
    const std::size_t at = 4 + std::size_t{i} * kFstRecord;
    const uint32_t offset = platform::LoadLE32(&bytes[at]);
    const uint32_t next = platform::LoadLE32(&bytes[at + kFstRecord]);
    if (next < offset || !Inside(offset, next - offset, bytes.size())) return std::nullopt;
    entries.push_back(Entry(container, NameAt(bytes, at + 4, kFstName), offset, next - offset));
  }
  return entries;
}

// Where MAS offsets count from is not written down anywhere we know: from the
// data behind the table, or from the start of the file. The table decides:
// the first origin under which every entry lies inside the file wins.
Table ScanMas(std::span<const uint8_t> bytes, const std::string& container) {
  const uint64_t count = platform::LoadLE32(&bytes[0]);
  const uint64_t data_start = 8 + kMasRecord * count;  // LooksLikeMas saw the sizes add up
  for (const uint64_t origin : {data_start, uint64_t{0}}) {
    std::vector<PackEntry> entries;
    bool fits = true;
    for (uint64_t i = 0; i < count && fits; ++i) {
      const std::size_t at = static_cast<std::size_t>(8 + i * kMasRecord);
      const uint64_t offset = origin + platform::LoadLE32(&bytes[at + 16]);
      const uint64_t length = platform::LoadLE32(&bytes[at + 20]);
      fits = Inside(offset, length, bytes.size());
      if (fits) entries.push_back(Entry(container, NameAt(bytes, at, 16), offset, length));
    }
    if (fits) return entries;
  }
  return std::nullopt;
}

constexpr std::size_t kApukTable = 32;
constexpr uint32_t kApukRecord = 32;

Table ScanApuk(std::span<const uint8_t> bytes, const std::string& container) {
  if (bytes.size() < kApukTable) return std::nullopt;
  const uint32_t count = platform::LoadLE32(&bytes[4]);
  if (count > (bytes.size() - kApukTable) / kApukRecord) return std::nullopt;
  std::vector<PackEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t at = kApukTable + std::size_t{i} * kApukRecord;
    const uint32_t length = platform::LoadLE32(&bytes[at]);
    const uint32_t offset = platform::LoadLE32(&bytes[at + 4]);
    if (!Inside(offset, length, bytes.size())) return std::nullopt;
    entries.push_back(Entry(container, NameAt(bytes, at + 16, 16), offset, length));
  }
  return entries;
}

// QPP entries are SHPI records; those not named "!..." are images.
Table ScanQpp(std::span<const uint8_t> bytes, const std::string& container) {
  if (bytes.size() < 6) return std::nullopt;
  const std::size_t count = platform::LoadLE16(&bytes[4]);
  const std::size_t table_end = 6 + 8 * count;
  if (table_end > bytes.size()) return std::nullopt;
  std::vector<uint64_t> offsets(count);
  for (std::size_t i = 0; i < count; ++i) offsets[i] = table_end + platform::LoadLE32(&bytes[6 + 4 * count + 4 * i]);
  std::vector<PackEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const uint64_t end = i + 1 < count ? offsets[i + 1] : bytes.size();
    if (end < offsets[i] || !Inside(offsets[i], end - offsets[i], bytes.size())) return std::nullopt;
    std::string name = NameAt(bytes, 6 + 4 * i, 4);
    PackEntry entry = Entry(container, name, offsets[i], end - offsets[i], name);
    if (name.empty() || name[0] != '!') {
      entry.classes |= kEntryImage;
      ClassifyPixelRecord(bytes.subspan(static_cast<std::size_t>(offsets[i]), static_cast<std::size_t>(end - offsets[i])),
                          entry);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// ORIP files are listed by name only: the file itself, then the names of its
// table's records, none with data of its own.
constexpr uint32_t kOripRecord = 24;
// A name runs to its zero byte, which real files put within a few dozen bytes;
// in a file without one it would run to the end, and every record of the table
// would copy the rest of the file. Past this many bytes it is no name.
constexpr std::size_t kOripNameMost = 255;

Table ScanOrip(std::span<const uint8_t> bytes, const std::string& container) {
  if (bytes.size() < 56) return std::nullopt;
  std::vector<PackEntry> entries;
  entries.push_back(Entry(container, NameAt(bytes, platform::LoadLE32(&bytes[12]), kOripNameMost), 0, bytes.size(),
                          "ORIP"));
  // Model files of this kind use these fields for other things, so a table
  // that runs past the end is read as far as it goes rather than refused.
  const uint64_t table = platform::LoadLE32(&bytes[52]);
  const uint64_t room = table < bytes.size() ? (bytes.size() - table) / kOripRecord : 0;
  const uint64_t count = std::min<uint64_t>(platform::LoadLE32(&bytes[48]), room);
  for (uint64_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(table + i * kOripRecord);
    entries.push_back(Entry(container, NameAt(bytes, at, kOripNameMost), 0, 0, "ORIP"));
  }
  return entries;
}

}  // namespace

PackKind RecognisePack(std::span<const uint8_t> bytes, uint64_t size, const std::string& name) {
  const std::span<const uint8_t> probe = bytes.first(std::min(bytes.size(), kPackProbeSize));
  if (Begins(probe, "BIGF")) return PackKind::kBig;
  if (Begins(probe, "SHP")) return PackKind::kShpi;
  if (Begins(probe, "ORIP")) return PackKind::kOrip;
  if (probe.size() >= 2 && probe[0] == 0xC0 && probe[1] == 0xFB) return PackKind::kC0fb;
  if (Begins(probe, "SCHl")) return PackKind::kAudio;
  if (!Begins(probe, "BNK") && Begins(probe, "APUK")) return PackKind::kApuk;
  if (LooksLikeMas(probe, size)) return PackKind::kMas;
  if (LooksLikeFst(probe, size)) return PackKind::kFst;
  if (platform::EndsWithIgnoreCaseAscii(name, ".qpp") || platform::EndsWithIgnoreCaseAscii(name, ".ppv"))
    return PackKind::kQpp;
  return PackKind::kNone;
}

std::optional<std::vector<PackEntry>> ScanPack(std::span<const uint8_t> bytes, const std::string& name,
                                               const std::string& container) {
  switch (RecognisePack(bytes, bytes.size(), name)) {
    case PackKind::kBig: return ScanBig(bytes, container);
    case PackKind::kShpi: return readshpidir(bytes, container);
    case PackKind::kOrip: return ScanOrip(bytes, container);
    case PackKind::kC0fb: return ScanC0fb(bytes, container);
    case PackKind::kApuk: return ScanApuk(bytes, container);
    case PackKind::kMas: return ScanMas(bytes, container);
    case PackKind::kFst: return ScanFst(bytes, container);
    case PackKind::kQpp: return ScanQpp(bytes, container);
    case PackKind::kAudio:
    case PackKind::kNone: break;
  }
  return std::nullopt;
}

}  // namespace gfxpak
