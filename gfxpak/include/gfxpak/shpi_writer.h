#pragma once
// Writing a whole SHPI file from its items.

#include <cstdint>
#include <string>
#include <vector>

#include "gfxpak/reporter.h"

namespace gfxpak {

struct ShpiItem {
  std::vector<uint8_t> data;
  std::string name;  // up to four characters; "----" is the gap area, written without a directory entry
};

inline constexpr int kShpiPackWhole = 1;

// The SHPI file's bytes: header, directory, the items in order, each but the
// last padded with zero bytes to a multiple of 4.
std::vector<uint8_t> BuildShpi(const std::vector<ShpiItem>& items, const std::string& directory_id);

// Writes BuildShpi's bytes to `file` (packed as a whole with the run's packer
// when `flags` has kShpiPackWhole), removing a read-only attribute first with
// its note, and prints "%s successfully created\n". A file that cannot be
// written is the fatal error "couldn't open '%s' for writing\n".
void writeshpi(const std::vector<ShpiItem>& items, const std::string& directory_id, const std::string& file,
               int flags, bool real_packing, Reporter& report);

}  // namespace gfxpak
