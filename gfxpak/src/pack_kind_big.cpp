/*
 * Recognises, lists and rebuilds BIG packs, leaving record parsing and table layout to
 * formats::big. ScanBig steps through records of varying length, each starting where the last one
 * ended. WriteBig sends the table and then the data to a sink, and BuildBig runs it over a memory
 * sink to return the pack as a vector.
 */
#include "gfxpak/pack_kind_big.h"

#include <algorithm>
#include <cstring>

#include "formats/big/big_layout.h"
#include "formats/big/big_reader.h"
#include "formats/big/big_writer.h"
#include "gfxpak/fatal.h"
#include "pack_kind_support.h"
#include "platform/bytes.h"

namespace gfxpak {

using pack_kind_support::LengthOf;
using pack_kind_support::PutData;
using pack_kind_support::Entry;

bool LooksLikeBig(std::span<const uint8_t> bytes) {
  namespace big = formats::big;
  // The size test comes first so that the compare cannot read past a short buffer.
  return bytes.size() >= big::kMagicOffset + big::kMagicSize &&
         std::memcmp(&bytes[big::kMagicOffset], big::kMagic, big::kMagicSize) == 0;
}

std::optional<std::vector<PackEntry>> ScanBig(const PackSource& source, const std::string& container) {
  namespace big = formats::big;
  const uint64_t size = source.size();
  if (size < big::kHeaderSize) return std::nullopt;
  const uint32_t count = platform::LoadBE32(&source.Read(0, big::kHeaderSize)[big::kEntryCountOffset]);
  uint64_t at = big::kHeaderSize;
  // Each record takes at least its two fields and a zero byte.
  if (count > (size - at) / (big::kRecordFixedSize + 1)) return std::nullopt;
  const int32_t file_length = big::ClampedLength(static_cast<int64_t>(size));
  std::vector<PackEntry> entries;
  entries.reserve(std::min<std::size_t>(count, pack_kind_support::kReserveMost));
  for (uint32_t i = 0; i < count; ++i) {
    big::Record record;
    // A record is parsed from as few bytes as tell it; the rest of the file
    // only when it is cut or its name is long.
    big::RecordParse parsed;
    // The window doubles until the record fits: with a 300-byte name, 256 bytes are too few and
    // 512 are enough. Once the window reaches the end of the file there is nothing more to read,
    // so the loop stops there whatever the parser wants.
    for (uint64_t want = 256;; want *= 2) {
      const std::span<const uint8_t> bytes = source.Read(at, want);
      const bool at_end = bytes.size() == size - at;
      parsed = big::ParseRecord(bytes, at_end, file_length, record);
      if (!parsed.need_more || at_end) break;
    }
    if (parsed.error != big::Error::kNone || parsed.need_more) return std::nullopt;
    // Records have no fixed size, so the parser's count of bytes used is what tells where the next
    // one starts.
    at += parsed.used;
    entries.push_back(Entry(container, record.name, static_cast<uint32_t>(record.offset),
                            static_cast<uint32_t>(record.size)));
  }
  return entries;
}

// A BIG pack is the shared word-aligned archive with every entry's exact length.
void WriteBig(const std::vector<const PackTableEntry*>& kept, const PackSource& original, PackSink& out,
              Reporter& report) {
  report.Progress("creating header\n");
  std::vector<formats::big::WordEntry> entries;
  entries.reserve(kept.size());
  for (const PackTableEntry* e : kept)
    entries.push_back({e->name, static_cast<int64_t>(LengthOf(*e)), /*exact_length=*/true});
  const int64_t total = formats::big::WordAlignedLength(entries);
  // Tested while nothing has reached the sink yet, so a pack that is too large is refused before
  // any output.
  if (total > int64_t{UINT32_MAX})
    Fatal("'%s' pack of %llu bytes in %llu entries is more than its kind can hold", "BIG",
          static_cast<unsigned long long>(total), static_cast<unsigned long long>(kept.size()));
  report.Progress("writing data\n");
  out.Write(formats::big::WordAlignedTable(entries));
  for (const PackTableEntry* e : kept) {
    PutData(*e, original, out);
    // The table was computed from these same lengths, so the data has to follow in the order of
    // kept and with this padding, or later offsets would point at the wrong bytes.
    out.Zeros(static_cast<std::size_t>(formats::big::WordAlignedPadding(static_cast<int64_t>(LengthOf(*e)))));
  }
}

std::vector<uint8_t> BuildBig(const std::vector<const PackTableEntry*>& kept, std::span<const uint8_t> original,
                              Reporter& report) {
  MemorySink out;
  WriteBig(kept, original, out, report);
  return out.Take();
}

}  // namespace gfxpak
