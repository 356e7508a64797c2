#pragma once
// QPP files, known by their name's extension, all little-endian:
//
//   4  2  entry count
//   6     each entry's name, kQppNameSize bytes, zero-padded
//         then each entry's data offset (4), counted from the end of the offsets
//         then the data, each entry running to the next one's offset, the last
//         to the end of the file
//
// Every entry is an SHPI record; those whose name begins with kQppNotImageMark
// are not images.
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

inline constexpr std::string_view kQppExtensions[] = {".qpp", ".ppv"};
inline constexpr std::size_t kQppCountField = 4;
// The names follow the header, then the offsets.
inline constexpr std::size_t kQppHeaderSize = 6;
inline constexpr std::size_t kQppNameSize = 4;
inline constexpr std::size_t kQppOffsetSize = 4;
inline constexpr char kQppNotImageMark = '!';

// Whether `name` ends in one of kQppExtensions, letter case aside.
bool HasQppName(const std::string& name);

// The entry table of the QPP file in `source`, of which only the table and the
// record headers are read, each image entry classified by its record; nullopt
// when the table or an entry lies outside the source.
std::optional<std::vector<PackEntry>> ScanQpp(const PackSource& source, const std::string& container);

}  // namespace gfxpak
