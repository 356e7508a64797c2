#pragma once
// MAS packs, known by their sizes adding up, all little-endian:
//
//   0  4  entry count
//   4  4  the data's length
//   8     one record per entry, kMasRecordSize bytes: the name, zero-padded
//         (16), the data offset (4), the data length (4), 8 more bytes
//         then the data, the file's last bytes
//
// Nothing else in gfxpak spells these numbers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_source.h"

namespace gfxpak {

inline constexpr std::size_t kMasCountField = 0;
inline constexpr std::size_t kMasDataLengthField = 4;
inline constexpr std::size_t kMasHeaderSize = 8;
inline constexpr std::size_t kMasRecordSize = 32;
// Within a record, from where the record begins.
inline constexpr std::size_t kMasRecordNameField = 0;
inline constexpr std::size_t kMasNameSize = 16;
inline constexpr std::size_t kMasRecordOffsetField = 16;
inline constexpr std::size_t kMasRecordLengthField = 20;

// Whether the first bytes `bytes` of a file or entry of `size` bytes are a MAS
// pack's header: entries and data, and the size exactly header, records and data.
bool LooksLikeMas(std::span<const uint8_t> bytes, uint64_t size);

// The entry table of the MAS pack in `source` (which LooksLikeMas accepted),
// of which only the table is read; nullopt when an entry lies outside the
// source whichever way its offset is counted.
std::optional<std::vector<PackEntry>> ScanMas(const PackSource& source, const std::string& container);

}  // namespace gfxpak
