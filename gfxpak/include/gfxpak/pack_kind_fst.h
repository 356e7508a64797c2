#pragma once
// FST packs, known by the shape of their table alone, all little-endian:
//
//   0  4  record count: one record per entry and one more
//   4     the records, kFstRecordSize bytes each: data offset from the start of
//         the file (4), then the name, zero-padded (64); the last record holds
//         only an offset, where the last entry's data ends
//         then the data, entries back to back
//
// An entry runs from its record's offset to the next record's; the first
// record's offset is where the records end.
//
// Nothing else in gfxpak spells these numbers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_sink.h"
#include "gfxpak/pack_source.h"
#include "gfxpak/pack_table.h"
#include "gfxpak/reporter.h"

namespace gfxpak {

inline constexpr std::size_t kFstCountField = 0;
inline constexpr std::size_t kFstHeaderSize = 4;
inline constexpr std::size_t kFstRecordSize = 68;
// Within a record, from where the record begins.
inline constexpr std::size_t kFstRecordOffsetField = 0;
inline constexpr std::size_t kFstRecordOffsetSize = 4;
inline constexpr std::size_t kFstRecordNameField = 4;
inline constexpr std::size_t kFstNameSize = 64;
// Recognition reads the count and the first record's offset.
inline constexpr std::size_t kFstProbeSize = kFstHeaderSize + kFstRecordOffsetSize;
// A table of fewer records, two entries, is not recognised as FST.
inline constexpr uint64_t kFstLeastRecords = 3;

// Whether the first bytes `bytes` of a file or entry of `size` bytes have an
// FST table's shape: at least kFstLeastRecords records, the first record's
// offset right behind them, and that offset less than kFstProbeSize past the end.
bool LooksLikeFst(std::span<const uint8_t> bytes, uint64_t size);

// The entry table of the FST pack in `source` (which LooksLikeFst accepted),
// of which only the table is read; nullopt when the records or an entry lie
// outside the source.
std::optional<std::vector<PackEntry>> ScanFst(const PackSource& source, const std::string& container);

// The FST pack of the entries `kept`, in their order; an entry's bytes are its
// new data or its part of `original`. Prints "creating header\n", then "writing
// data", a dot per entry and a line end. Fewer entries than an FST pack is
// recognised by, a name of kFstNameSize characters or more and a pack past 4 GB
// are fatal errors.
// Writes them to `out` as they are built, the unchanged ones copied from the
// pack file `original` a block at a time.
void WriteFst(const std::vector<const PackTableEntry*>& kept, const PackSource& original, PackSink& out,
              Reporter& report);
// The same, built in memory from the bytes `original`.
std::vector<uint8_t> BuildFst(const std::vector<const PackTableEntry*>& kept, std::span<const uint8_t> original,
                              Reporter& report);

// Whether `bytes` are an FST pack as a rebuild writes it (kFstLeastRecords or
// more records, the first offset where they end) cut short: a record or an
// offset runs past the end.
bool IsCutShortFst(std::span<const uint8_t> bytes);

}  // namespace gfxpak
