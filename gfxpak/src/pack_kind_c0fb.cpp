/*
 * Recognises, lists, rebuilds and checks C0FB packs, whose records hold a 24-bit big-endian offset
 * and length and then a name ending in a zero byte. ScanC0fb reads the layout that WriteC0fb lays
 * down, so a change to one needs the same change in the other. IsCutShortC0fb walks the same table
 * over bytes in memory, but answers only whether the table or the data it describes runs past the
 * end.
 */
#include "gfxpak/pack_kind_c0fb.h"

#include <cstring>

#include "gfxpak/fatal.h"
#include "pack_kind_support.h"
#include "platform/bytes.h"

namespace gfxpak {

using pack_kind_support::PutData;
using pack_kind_support::Entry;
using pack_kind_support::Inside;
using pack_kind_support::LengthOf;

namespace {

// The mask works because the alignment is a power of two: 5 becomes 8, and 8 stays 8.
uint64_t RoundUp4(uint64_t value) { return (value + kC0fbAlignment - 1) & ~(kC0fbAlignment - 1); }

}  // namespace

bool LooksLikeC0fb(std::span<const uint8_t> bytes) {
  return bytes.size() >= sizeof kC0fbMagic && std::memcmp(bytes.data(), kC0fbMagic, sizeof kC0fbMagic) == 0;
}

std::optional<std::vector<PackEntry>> ScanC0fb(const PackSource& source, const std::string& container) {
  const uint64_t size = source.size();
  if (size < kC0fbHeaderSize) return std::nullopt;
  const uint32_t count = platform::LoadBE16(&source.Read(0, kC0fbHeaderSize)[kC0fbCountField]);
  uint64_t at = kC0fbHeaderSize;
  std::vector<PackEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    // at never passes size, since a name is accepted only with its zero byte inside the source, so
    // this subtraction cannot wrap. The extra byte is the least a name can take, its terminator.
    if (size - at < kC0fbRecordFixedSize + 1) return std::nullopt;
    const std::span<const uint8_t> fields = source.Read(at, kC0fbRecordFixedSize);
    const uint32_t offset = platform::LoadBE24(&fields[kC0fbRecordOffsetField]);
    const uint32_t length = platform::LoadBE24(&fields[kC0fbRecordLengthField]);
    at += kC0fbRecordFixedSize;
    // No zero byte: the table is cut.
    std::optional<std::string> name = pack_kind_support::TerminatedNameAt(source, at);
    if (!name) return std::nullopt;
    if (!Inside(offset, length, size)) return std::nullopt;
    at += name->size() + 1;
    entries.push_back(Entry(container, std::move(*name), offset, length));
  }
  return entries;
}

// A C0FB pack has a BIG pack's shape with narrower fields: a table of records
// each ending in its name, padded to 4, then the data, each entry padded to 4.
void WriteC0fb(const std::vector<const PackTableEntry*>& kept, const PackSource& original, PackSink& out,
               Reporter& report) {
  report.Progress("creating header\n");
  uint64_t table_length = kC0fbHeaderSize;
  for (const PackTableEntry* e : kept) table_length += kC0fbRecordFixedSize + e->name.size() + 1;
  table_length = RoundUp4(table_length);
  uint64_t total = table_length;
  for (const PackTableEntry* e : kept) total += RoundUp4(LengthOf(*e));
  // Offsets and lengths have 24 bits, the count and the stated table length 16. No offset or
  // length exceeds total, so these tests keep the narrowing casts below lossless.
  if (total > kC0fbLargest24 || table_length - kC0fbTableLengthFrom > kC0fbLargest16 || kept.size() > kC0fbLargest16)
    Fatal("'%s' pack of %llu bytes in %llu entries is more than its kind can hold", "C0FB",
          static_cast<unsigned long long>(total), static_cast<unsigned long long>(kept.size()));

  // The header and table are laid out at known places in a buffer: the fields
  // are stored where they go, the names copied in.
  std::vector<uint8_t> pack(static_cast<std::size_t>(table_length), 0);
  std::memcpy(pack.data(), kC0fbMagic, sizeof kC0fbMagic);
  platform::StoreBE16(&pack[kC0fbTableLengthField], static_cast<uint16_t>(table_length - kC0fbTableLengthFrom));
  platform::StoreBE16(&pack[kC0fbCountField], static_cast<uint16_t>(kept.size()));
  std::size_t at = kC0fbHeaderSize;
  uint64_t offset = table_length;
  for (const PackTableEntry* e : kept) {
    platform::StoreBE24(&pack[at + kC0fbRecordOffsetField], static_cast<uint32_t>(offset));
    platform::StoreBE24(&pack[at + kC0fbRecordLengthField], static_cast<uint32_t>(LengthOf(*e)));
    at += kC0fbRecordFixedSize;
    std::memcpy(&pack[at], e->name.data(), e->name.size());
    // The buffer starts out zeroed, so stepping one byte past the name leaves its terminator in
    // place.
    at += e->name.size() + 1;
    // Offsets advance by the padded length while the record keeps the exact one: behind a 32-byte
    // table, entries of 5 and 8 bytes start at 32 and 40.
    offset += RoundUp4(LengthOf(*e));
  }
  report.Progress("writing data\n");
  out.Write(pack);
  for (const PackTableEntry* e : kept) {
    PutData(*e, original, out);
    out.Zeros(static_cast<std::size_t>(RoundUp4(LengthOf(*e)) - LengthOf(*e)));
  }
}

std::vector<uint8_t> BuildC0fb(const std::vector<const PackTableEntry*>& kept, std::span<const uint8_t> original,
                               Reporter& report) {
  MemorySink out;
  WriteC0fb(kept, original, out, report);
  return out.Take();
}

// A file without the magic gives false, as it is no C0FB pack at all; one with the magic but less
// than a header counts as cut.
bool IsCutShortC0fb(std::span<const uint8_t> bytes) {
  if (!LooksLikeC0fb(bytes)) return false;
  if (bytes.size() < kC0fbHeaderSize) return true;
  // The stated length leaves out the first kC0fbTableLengthFrom bytes, just as WriteC0fb stores
  // it, so they are added back here.
  if (uint64_t{platform::LoadBE16(&bytes[kC0fbTableLengthField])} + kC0fbTableLengthFrom > bytes.size()) return true;
  const uint32_t count = platform::LoadBE16(&bytes[kC0fbCountField]);
  std::size_t at = kC0fbHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes.size() - at < kC0fbRecordFixedSize) return true;
    const uint64_t end = uint64_t{platform::LoadBE24(&bytes[at + kC0fbRecordOffsetField])} +
                         platform::LoadBE24(&bytes[at + kC0fbRecordLengthField]);
    // An entry that ends exactly at the end of the file is still whole.
    if (end > bytes.size()) return true;
    at += kC0fbRecordFixedSize;
    while (at < bytes.size() && bytes[at] != 0) ++at;
    if (at == bytes.size()) return true;  // the file ends inside a name
    ++at;
  }
  return false;
}

}  // namespace gfxpak
