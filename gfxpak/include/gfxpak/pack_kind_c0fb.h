#pragma once
// C0FB packs: a BIG archive's shape with narrower fields, all big-endian.
//
//   0  2  kC0fbMagic
//   2  2  the table's length counted from the count field on, padding included
//   4  2  entry count
//   6     one record per entry: data offset (3), data length (3), the name and a
//         zero byte; the table padded with zero bytes to a multiple of 4
//         then the data, each entry padded to a multiple of 4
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

inline constexpr uint8_t kC0fbMagic[2] = {0xC0, 0xFB};
inline constexpr std::size_t kC0fbTableLengthField = 2;
// Where the bytes the table-length field counts begin.
inline constexpr std::size_t kC0fbTableLengthFrom = 4;
inline constexpr std::size_t kC0fbCountField = 4;
inline constexpr std::size_t kC0fbHeaderSize = 6;
// Within a record, from where the record begins; the name follows the fixed part.
inline constexpr std::size_t kC0fbRecordOffsetField = 0;
inline constexpr std::size_t kC0fbRecordLengthField = 3;
inline constexpr std::size_t kC0fbRecordFixedSize = 6;
// The table's end and every entry's data are padded to a multiple of this.
inline constexpr uint64_t kC0fbAlignment = 4;
// The largest value of the 2-byte fields (table length, count) and of the
// 3-byte ones (offset, length).
inline constexpr uint64_t kC0fbLargest16 = 0xFFFF;
inline constexpr uint64_t kC0fbLargest24 = 0xFFFFFF;

// Whether `bytes` begin with kC0fbMagic.
bool LooksLikeC0fb(std::span<const uint8_t> bytes);

// The entry table of the C0FB pack in `source`, of which only the table is read;
// nullopt when the table is cut or an entry lies outside the source.
std::optional<std::vector<PackEntry>> ScanC0fb(const PackSource& source, const std::string& container);

// The C0FB pack of the entries `kept`, in their order; an entry's bytes are its
// new data or its part of `original`. Prints "creating header\n" and "writing
// data\n". Entries the fields cannot hold are a fatal error.
// Writes them to `out` as they are built, the unchanged ones copied from the
// pack file `original` a block at a time.
void WriteC0fb(const std::vector<const PackTableEntry*>& kept, const PackSource& original, PackSink& out,
               Reporter& report);
// The same, built in memory from the bytes `original`.
std::vector<uint8_t> BuildC0fb(const std::vector<const PackTableEntry*>& kept, std::span<const uint8_t> original,
                               Reporter& report);

// Whether `bytes` are a C0FB pack cut short: its table or an entry runs past the end.
bool IsCutShortC0fb(std::span<const uint8_t> bytes);

}  // namespace gfxpak
