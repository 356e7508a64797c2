#pragma once
// Putting a new palettised picture into an SHPI record: which index is the
// transparent one, the nearest colour of a palette, and the palette step that
// either remaps the picture onto the palette the game already uses or writes the
// picture's own palette into the record.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gfxpak/pack_entry.h"
#include "gfxpak/reporter.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_palette.h"

namespace gfxpak {

// The transparent index of a plane of width x height indices (rows from the
// top): the lowest index that fills more than a third of the border, counting
// the top and bottom rows and the left and right columns (corners twice); 0
// when none does. A plane shorter than its size reads as index 0 past its end.
int TransparentIndex(std::span<const uint8_t> plane, int width, int height);

// The weighted distance the nearest colour is measured by.
inline int ColourDistance(int dr, int dg, int db) { return (2 * dr) * (2 * dr) + (3 * dg) * (3 * dg) + db * db; }

// Nearest colours of one palette, looked up through cells of 8 x 4 x 8 colour
// values (red, green, blue); each cell holds the colour nearest to its centre.
// Cells are worked out a box of 4 x 8 x 4 at a time when first asked for, over
// only the colours that can be nearest somewhere in the box. Equal distances go
// to the lower index; `excluded` (-1 for none) is never chosen.
class InverseColourMap {
 public:
  InverseColourMap(const Palette256& palette, int excluded);
  uint8_t Nearest(uint8_t red, uint8_t green, uint8_t blue);

 private:
  void FillBox(int box_red, int box_green, int box_blue);

  Palette256 palette_;
  int excluded_;
  std::vector<uint8_t> cells_;       // 32 x 64 x 32
  std::vector<uint8_t> box_filled_;  // 8 x 8 x 8
};

// What the palette step works with besides the rebuilt record.
struct PaletteStepInput {
  std::span<const uint8_t> shpi;             // the whole unpacked SHPI file
  const std::vector<PackEntry>* entries = nullptr;  // its entries, for findpalette
  const PackEntry* entry = nullptr;          // the entry the record replaces
  std::span<const uint8_t> original_record;  // that entry's bytes as loaded
  std::span<const uint8_t> external_palette;  // "-pal", empty for none
  bool new_palette = false;                   // the picture brings its own palette ("p")
  bool transparency = false;                  // colour 0 stays the transparent one
};

// The palette step for a record of a palettised type rebuilt from `picture`
// (palettised over all 256 colours, its indices in the new pixel area): finds
// the palette record to work on, then remaps the pixels onto it or writes the
// picture's palette into it. `picture`'s indices and palette are changed as
// written.
void PaletteStep(BuiltRecord& built, formats::picture::Picture& picture, const PaletteStepInput& input,
                 Reporter& report);

}  // namespace gfxpak
