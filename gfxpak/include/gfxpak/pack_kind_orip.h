#pragma once
// ORIP files (models), listed by name only, all little-endian:
//
//   0  4  kOripMagic
//  12  4  where the file's own name lies
//  48  4  the table's record count
//  52  4  where the table lies
//         the table: records of kOripRecordSize bytes, each beginning with a name
//
// Names run to a zero byte, at most kOripNameMost bytes. Entries are labelled
// with kOripMagic.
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

inline constexpr char kOripMagic[] = "ORIP";
inline constexpr std::size_t kOripNameField = 12;
inline constexpr std::size_t kOripTableCountField = 48;
inline constexpr std::size_t kOripTableField = 52;
inline constexpr std::size_t kOripHeaderSize = 56;
inline constexpr std::size_t kOripRecordSize = 24;
// A name runs to its zero byte, which real files put within a few dozen bytes;
// in a file without one it would run to the end, and every record of the table
// would copy the rest of the file. Past this many bytes it is no name.
inline constexpr std::size_t kOripNameMost = 255;

// Whether `bytes` begin with kOripMagic.
bool LooksLikeOrip(std::span<const uint8_t> bytes);

// The file itself (the whole source) under its own name, then the names of its
// table's records, none with data of its own; nullopt when the source is shorter
// than the header. A table that runs past the end is read as far as it goes.
std::optional<std::vector<PackEntry>> ScanOrip(const PackSource& source, const std::string& container);

}  // namespace gfxpak
