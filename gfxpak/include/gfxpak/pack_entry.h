#pragma once
// One entry of an opened container (an SHPI file, a BIG archive, the other pack
// kinds): what a listing shows of it and where its bytes are.

#include <cstdint>
#include <string>

namespace gfxpak {

enum PackEntryClass : uint32_t {
  kEntryImage = 1,        // listed with width, height and label
  kEntryPalettised = 2,   // a pixel record of palette indices
  kEntryTrueColour = 4,   // a pixel record of colours
};

struct PackEntry {
  std::string container;  // the path of the container the entry is in
  std::string name;       // as stored; an SHPI name without its padding zero bytes
  std::string label;      // type label, up to 7 characters ("----", a directory ID, "ORIP")
  uint32_t classes = 0;   // PackEntryClass bits
  int64_t offset = 0;     // from the start of the container's (unpacked) bytes
  int64_t size = 0;
  int16_t width = -1;     // -1 when unknown
  int16_t height = -1;
};

}  // namespace gfxpak
