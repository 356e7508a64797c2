#pragma once
// The switches of a gfxpak run that every command may consult.

#include <cstdint>
#include <vector>

namespace gfxpak {

// Fixed for the whole run before the command starts.
struct RunSettings {
  bool real_packing = false;     // "-real": the full packer instead of the literal one
  bool transparency = true;      // "-notrans" turns it off
  std::vector<uint8_t> palette;  // "-pal <file>": an external palette record
};

}  // namespace gfxpak
