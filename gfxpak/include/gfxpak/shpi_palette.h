#pragma once
// SHPI palette records: decoding and encoding their colours, and finding the
// palette of a palettised image among the entries of its file.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/picture/picture.h"
#include "gfxpak/pack_entry.h"

namespace gfxpak {

using Palette256 = std::array<formats::picture::Colour, 256>;


// Decodes the palette record `record` (its 16-byte header and the bytes
// available after it) into `palette` (256 entries) from its first index on. Returns the
// palette bytes produced (4 a colour), 0 for an unknown type or when no colour
// fits; `label` gets "RGB8 24" and the like ("????" for an unknown type), `type`
// the record type.
int decodepalette(std::span<const uint8_t> record, std::span<formats::picture::Colour> palette,
                  std::string* label = nullptr, int* type = nullptr);

// Overwrites the colours of palette record `record` in its own format from
// `palette` (256 entries), as many as its colour count, stopping where the record's bytes end. Types without a
// writer are left as they are.
void encodepalette(std::span<uint8_t> record, std::span<const formats::picture::Colour> palette);

// A fresh palette record of `type_code` holding all 256 colours of `palette`,
// written by encodepalette; empty for the types it leaves as they are.
std::vector<uint8_t> NewPaletteRecord(uint8_t type_code, std::span<const formats::picture::Colour> palette);

// Finds a palette for `image` among `entries` (the same SHPI file, in the order
// the caller holds them) by the five rules, decodes it into `picture.palette`
// (brought to 256 entries first) and returns the bytes produced; 0 when none is found. `shpi` holds the file.
// `label` and `palette_type` take the palette record's label and type when one is decoded.
int findpalette(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& image,
                std::vector<formats::picture::Colour>& palette, std::string& label, uint16_t& palette_type);

}  // namespace gfxpak
