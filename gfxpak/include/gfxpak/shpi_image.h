#pragma once
// SHPI pixel and palette records: decoding an image record into a picture,
// finding and decoding its palette, and rebuilding a record from a new picture.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/picture/dds_file.h"
#include "formats/picture/picture.h"
#include "gfxpak/pack_entry.h"
#include "gfxpak/reporter.h"
#include "gfxpak/shpi_layout.h"
#include "gfxpak/shpi_palette.h"
#include "gfxpak/shpi_pixel_types.h"

namespace gfxpak {

// One decoded image record: the picture (palettised over all 256 colours for
// the palettised types; true colour, with an alpha plane for the alpha types,
// for the others), as the writers and the record builders take it, and what the
// listing shows of the record.
struct DecodedImage : formats::picture::Picture {
  // Red, green, blue a pixel (a palettised record's made from its palette), and
  // 4 spare bytes behind: the colours the record shows.
  std::vector<uint8_t> rgb;
  std::string type_label = "----";  // the pixel type's label, or the palette's ("RGB8 24")
  std::string type_code;            // the record type as two upper-case hex digits
  uint16_t palette_type = 0;  // record type of the palette record used
};

// The first palette an image decode finds, kept for the rest of the run for
// palettised images that find none of their own.
struct RememberedPalette {
  bool set = false;
  std::vector<formats::picture::Colour> colours;  // 256 once set
};


// Decodes the image record of `entry` (inside `shpi`, the whole unpacked SHPI
// file whose entries are `entries`) into `picture`: its main picture, the
// mipmaps behind it left aside. False when the record type is not in the pixel
// table, for the gap pseudo-entry, and for a record too short for its header or
// for the pixels its width and height announce.
bool decodeshpi(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& entry,
                DecodedImage& picture, RememberedPalette& remembered);

// The image record of `entry` as a DDS texture, its main picture and every
// mipmap level it holds: a block type's blocks as they are, the other types'
// pixels as 32-bit colours (a palettised record's through the palette
// decodeshpi finds). Nothing where decodeshpi gives false, and for a picture of
// no pixels.
std::optional<formats::picture::DdsTexture> RecordTexture(std::span<const uint8_t> shpi,
                                                          const std::vector<PackEntry>& entries,
                                                          const PackEntry& entry, RememberedPalette& remembered);

// The pixel bytes of `picture` in the type of `original_record`: its colours
// (a palettised picture's made from its palette, alpha too) for the true-colour
// types, else its indices (0 for a true-colour picture).
std::vector<uint8_t> encodepixels(std::span<const uint8_t> original_record, const formats::picture::Picture& picture);

struct BuiltRecord {
  std::vector<uint8_t> bytes;
  // Where the copied attachment starts in `bytes`, or -1 without one: the
  // palette step works on it.
  int64_t attachment = -1;
};

// The record of `original_entry` (its bytes, from its record header to its end)
// rebuilt for `picture`, unpacked, in its own type, with its attachment chain
// copied behind the new pixel area; warnings on `out`. A record that announces
// mipmaps gets every level made again from `picture`, in the layout (padded or
// end to end) the original's length shows; as many as the new size allows,
// field D's count lowered when that is fewer. `stored`, when `picture` was
// read from a DDS file of its size, lends its levels: its blocks as they are
// when they are of the record's block type, else its pixels.
BuiltRecord buildrecord(std::span<const uint8_t> original_entry, const formats::picture::Picture& picture,
                        Reporter& report, const formats::picture::DdsTexture* stored = nullptr);

// Lays out the pixel area of a record buildrecord made again from `picture`,
// every mipmap level too: for the palette step, which changes a palettised
// picture's indices or palette after the record is built.
void RelayPixelArea(BuiltRecord& built, const formats::picture::Picture& picture);

// A fresh record of pixel type `type_code` for `picture`, with nothing attached,
// its pixels as encodepixels gives them (opaque where there is no alpha), and
// `mipmaps` levels below it (no more than its size allows) laid out end to end
// or padded. For pictures made from scratch rather than put in the place of an
// existing record.
std::vector<uint8_t> NewRecord(uint8_t type_code, const formats::picture::Picture& picture, int mipmaps = 0,
                               bool padded = false);

// findpalette for a decoded image: its palette, label and palette type.
inline int findpalette(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& image,
                       DecodedImage& picture) {
  return findpalette(shpi, entries, image, picture.palette, picture.type_label, picture.palette_type);
}

}  // namespace gfxpak
