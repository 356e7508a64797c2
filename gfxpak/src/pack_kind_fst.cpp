/*
 * Recognises, lists, rebuilds and checks FST packs. A record stores a name and an offset but no
 * length, so an entry runs up to the next record's offset, and one extra record at the end marks
 * where the last entry stops. The stored count is therefore one more than the number of entries,
 * and the reader, the writer and the check for cut files all depend on that.
 */
#include "gfxpak/pack_kind_fst.h"

#include <cstring>

#include "gfxpak/fatal.h"
#include "pack_kind_support.h"
#include "platform/bytes.h"

namespace gfxpak {

using pack_kind_support::PutData;
using pack_kind_support::Entry;
using pack_kind_support::Inside;
using pack_kind_support::LengthOf;
using pack_kind_support::NameAt;

// bytes may be just the start of the file, while size is the length of the whole. With no magic to
// compare, the test is that the first entry's data begins exactly where the stated records end.
bool LooksLikeFst(std::span<const uint8_t> bytes, uint64_t size) {
  if (bytes.size() < kFstProbeSize) return false;
  const uint64_t records = platform::LoadLE32(&bytes[kFstCountField]);
  const uint64_t first = platform::LoadLE32(&bytes[kFstHeaderSize + kFstRecordOffsetField]);
  return records >= kFstLeastRecords && first == kFstHeaderSize + kFstRecordSize * records &&
         first - kFstProbeSize < size;
}

std::optional<std::vector<PackEntry>> ScanFst(const PackSource& source, const std::string& container) {
  const uint64_t size = source.size();
  if (size < kFstHeaderSize) return std::nullopt;
  const uint32_t records = platform::LoadLE32(&source.Read(0, kFstHeaderSize)[kFstCountField]);
  if (records > (size - kFstHeaderSize) / kFstRecordSize) return std::nullopt;
  std::vector<PackEntry> entries;
  // Adding to i rather than subtracting from records keeps a count of zero from wrapping. Offsets
  // of 100, 150 and 170 give two entries, of 50 and 20 bytes; the third record serves only as an
  // end.
  for (uint32_t i = 0; i + 1 < records; ++i) {
    const uint64_t at = kFstHeaderSize + uint64_t{i} * kFstRecordSize;
    // This record and the next one's offset, where this entry ends.
    const std::span<const uint8_t> record = source.Read(at, kFstRecordSize + kFstRecordOffsetSize);
    const uint32_t offset = platform::LoadLE32(&record[kFstRecordOffsetField]);
    const uint32_t next = platform::LoadLE32(&record[kFstRecordSize + kFstRecordOffsetField]);
    // The order test comes before the subtraction, so a falling offset cannot wrap into a huge
    // length. Equal offsets are allowed and make an empty entry.
    if (next < offset || !Inside(offset, next - offset, size)) return std::nullopt;
    entries.push_back(Entry(container, NameAt(record, kFstRecordNameField, kFstNameSize), offset, next - offset));
  }
  return entries;
}

void WriteFst(const std::vector<const PackTableEntry*>& kept, const PackSource& original, PackSink& out,
              Reporter& report) {
  // Readers know an FST pack by a header of at least three records; one of
  // fewer entries would be written, then never recognised again.
  if (kept.size() + 1 < kFstLeastRecords) Fatal("an FST pack needs at least two entries to be read again");
  report.Progress("creating header\n");
  const uint64_t records = kept.size() + 1;
  const uint64_t header = kFstHeaderSize + kFstRecordSize * records;
  uint64_t total = header;
  for (const PackTableEntry* e : kept) total += LengthOf(*e);
  // No stored offset exceeds total, and the header is counted in it, so the 32-bit casts of the
  // offsets and the record count below lose nothing.
  if (total > UINT32_MAX) Fatal("'FST' pack of %llu bytes is more than its kind can hold",
                                static_cast<unsigned long long>(total));
  for (const PackTableEntry* e : kept) {
    // A name as long as its field is refused too, because the field must keep a zero byte behind
    // the name.
    if (e->name.size() >= kFstNameSize) Fatal("filename '%s' is too long\n", e->name.c_str());
  }
  std::vector<uint8_t> pack(static_cast<std::size_t>(header), 0);
  platform::StoreLE32(&pack[kFstCountField], static_cast<uint32_t>(records));
  std::size_t at = kFstHeaderSize;
  uint64_t offset = header;
  for (const PackTableEntry* e : kept) {
    platform::StoreLE32(&pack[at + kFstRecordOffsetField], static_cast<uint32_t>(offset));
    std::memcpy(&pack[at + kFstRecordNameField], e->name.data(), e->name.size());
    at += kFstRecordSize;
    // No padding goes between entries, since a reader would count it as part of the entry before
    // it.
    offset += LengthOf(*e);
  }
  // at now stands at the closing record: its name stays zero and its offset is the length of the
  // whole pack.
  platform::StoreLE32(&pack[at + kFstRecordOffsetField], static_cast<uint32_t>(offset));
  report.Progress("writing data");
  out.Write(pack);
  for (const PackTableEntry* e : kept) {
    PutData(*e, original, out);
    report.Progress(".");
  }
  report.Progress("\n");
}

std::vector<uint8_t> BuildFst(const std::vector<const PackTableEntry*>& kept, std::span<const uint8_t> original,
                              Reporter& report) {
  MemorySink out;
  WriteFst(kept, original, out, report);
  return out.Take();
}

// An FST pack is known by its first two fields alone: a record count (a
// rewrite writes three or more) and the first record's offset, which is where
// the records end. Every later offset, the last one the pack's length, must
// lie within the file.
bool IsCutShortFst(std::span<const uint8_t> bytes) {
  if (bytes.size() < kFstProbeSize) return false;
  const uint64_t records = platform::LoadLE32(&bytes[kFstCountField]);
  if (records < kFstLeastRecords ||
      platform::LoadLE32(&bytes[kFstHeaderSize + kFstRecordOffsetField]) !=
          kFstHeaderSize + kFstRecordSize * records)
    return false;
  for (uint64_t i = 0; i < records; ++i) {
    const uint64_t at = kFstHeaderSize + i * kFstRecordSize + kFstRecordOffsetField;
    if (at + kFstRecordOffsetSize > bytes.size()) return true;
    // An offset equal to the file's size passes, as the closing record of a whole pack holds just
    // that.
    if (platform::LoadLE32(&bytes[static_cast<std::size_t>(at)]) > bytes.size()) return true;
  }
  return false;
}

}  // namespace gfxpak
