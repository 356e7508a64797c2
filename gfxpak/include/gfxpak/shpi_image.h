#pragma once
// SHPI pixel and palette records: decoding an image record into a picture,
// finding and decoding its palette, and rebuilding a record from a new picture.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "formats/picture/picture.h"
#include "gfxpak/pack_entry.h"
#include "gfxpak/picture_files.h"

namespace gfxpak {

using Palette256 = std::array<formats::picture::Colour, 256>;

// The converter's in-memory form of one image.
struct DecodedImage {
  std::vector<uint8_t> rgb;      // red, green, blue a pixel, rows from the top
  std::vector<uint8_t> indices;  // palettised records only, else empty
  std::vector<uint8_t> alpha;    // only when the record (or its palette) carries alpha
  std::string type_label = "----";  // the pixel type's label, or the palette's ("RGB8 24")
  std::string type_code;            // the record type as two upper-case hex digits
  int16_t width = 0;
  int16_t height = 0;
  Palette256 palette{};
  uint16_t palette_type = 0;  // record type of the palette record used
};

// The first palette an image decode finds, kept for the rest of the run for
// palettised images that find none of their own.
struct RememberedPalette {
  bool set = false;
  Palette256 colours{};
};

// What the pixel table says of a record type (bits 6-0): bytes a pixel as the
// table gives it (1 for the 4-bit type too), 0 when the type is no image.
int PixelBytes(uint8_t type_code);
bool IsPalettisedType(uint8_t type_code);

// Decodes the palette record `record` (its 16-byte header and the bytes
// available after it) into `palette` from its first index on. Returns the
// palette bytes produced (4 a colour), 0 for an unknown type or when no colour
// fits; `label` gets "RGB8 24" and the like ("????" for an unknown type), `type`
// the record type.
int decodepalette(std::span<const uint8_t> record, Palette256& palette, std::string* label = nullptr,
                  int* type = nullptr);

// Overwrites the colours of palette record `record` in its own format, as many
// as its colour count, stopping where the record's bytes end. Types without a
// writer are left as they are.
void encodepalette(std::span<uint8_t> record, const Palette256& palette);

// Finds a palette for `image` among `entries` (the same SHPI file, in the order
// the caller holds them) by the five rules, decodes it into `picture.palette`
// and returns the bytes produced; 0 when none is found. `shpi` holds the file.
int findpalette(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& image,
                DecodedImage& picture);

// Decodes the image record of `entry` (inside `shpi`, the whole unpacked SHPI
// file whose entries are `entries`) into `picture`. False when the record type
// is not in the pixel table, for the gap pseudo-entry, and for a record too short
// for its header or for the pixels its width and height announce.
bool decodeshpi(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& entry,
                DecodedImage& picture, RememberedPalette& remembered);

// The pixel bytes of `picture` in the type of `original_record`.
std::vector<uint8_t> encodepixels(std::span<const uint8_t> original_record, const LoadedPicture& picture);

struct BuiltRecord {
  std::vector<uint8_t> bytes;
  // Where the copied attachment starts in `bytes`, or -1 without one: the
  // palette step works on it.
  int64_t attachment = -1;
};

// The record of `original_entry` (its bytes, from its record header to its end)
// rebuilt for `picture`, unpacked, with its attachment chain copied behind the
// new pixel area; warnings on `out`.
BuiltRecord buildrecord(std::span<const uint8_t> original_entry, const LoadedPicture& picture, std::FILE* out);

}  // namespace gfxpak
