#pragma once
// The table of a pack being rebuilt, as the pack kinds' builders take it.

#include <cstdint>
#include <string>
#include <vector>

namespace gfxpak {

// One entry of a pack being rewritten.
struct PackTableEntry {
  std::string name;
  int64_t offset = -1;  // in the original pack's (unpacked) bytes; -1 for new data
  int64_t length = 0;
  std::vector<uint8_t> data;  // the new data, when offset is -1
  bool deleted = false;
};

}  // namespace gfxpak
