#pragma once
// The header and directory of an SHPI image pack, read from the file's bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_source.h"
#include "gfxpak/shpi_layout.h"

namespace gfxpak {

// When `record` begins with a whole record header of a pixel type, sets the
// entry's width, height and palettised or true-colour class from it.
void ClassifyPixelRecord(std::span<const uint8_t> record, PackEntry& entry);

// True when the bytes begin with "SHP".
bool LooksLikeShpi(std::span<const uint8_t> bytes);

struct ShpiHeader {
  uint32_t total_length = 0;
  uint32_t entry_count = 0;
  std::string directory_id;  // four characters, as stored
};

// The entries of the SHPI file in `shpi` (unpacked), of which the header, the
// directory and the records' headers are read, in directory order,
// with the gap pseudo-entry "----" first when the first record starts past the
// directory; each with `container` as its container path, its offset, its size
// (to the nearest larger offset of any entry, the last to the total length) and,
// for pixel records, width, height and class. nullopt for bytes too short for
// the header or for the directory the header announces.
std::optional<std::vector<PackEntry>> readshpidir(const PackSource& shpi, const std::string& container,
                                                  ShpiHeader* header = nullptr);

}  // namespace gfxpak
