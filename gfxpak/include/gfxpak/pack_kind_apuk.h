#pragma once
// APUK packs, all little-endian:
//
//   0  4  kApukMagic
//   4  4  entry count
//  32     one record per entry, kApukRecordSize bytes: the data length (4), the
//         data offset from the start of the file (4), 8 more bytes, the name,
//         zero-padded (16)
//
// Nothing else in gfxpak spells these numbers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_source.h"

namespace gfxpak {

inline constexpr std::string_view kApukMagic = "APUK";
inline constexpr std::size_t kApukCountField = 4;
// The records follow the header.
inline constexpr std::size_t kApukHeaderSize = 32;
inline constexpr std::size_t kApukRecordSize = 32;
// Within a record, from where the record begins.
inline constexpr std::size_t kApukRecordLengthField = 0;
inline constexpr std::size_t kApukRecordOffsetField = 4;
inline constexpr std::size_t kApukRecordNameField = 16;
inline constexpr std::size_t kApukNameSize = 16;

// Whether `bytes` begin with kApukMagic.
bool LooksLikeApuk(std::span<const uint8_t> bytes);

// The entry table of the APUK pack in `source`, of which only the table is read;
// nullopt when the records or an entry lie outside the source.
std::optional<std::vector<PackEntry>> ScanApuk(const PackSource& source, const std::string& container);

}  // namespace gfxpak
