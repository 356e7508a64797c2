#pragma once
// The layout of an SHPI image pack, named once: the file header, the directory,
// the record header, and the record type codes gfxpak reads and writes. Every
// number is little-endian. Names follow how gfxpak uses each field; a code that
// two tables read differently says so.
//
//   file header        16 bytes: "SHPI", total size, entry count, directory ID
//   directory          one 8-byte entry a record: name, offset of the record
//   records            each a 16-byte header and its bytes; a record may chain
//                      another one (an image its palette) behind its own bytes

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gfxpak {

// ---------------------------------------------------------------------------
// The file header.

inline constexpr std::string_view kShpiSignature = "SHPI";  // at 0
// A file is taken as SHPI by this many characters of the signature ("SHP").
inline constexpr std::size_t kShpiRecognisedSignature = 3;
inline constexpr std::size_t kShpiTotalSizeField = 4;    // 32 bits: the file's length in bytes
inline constexpr std::size_t kShpiEntryCountField = 8;   // 32 bits: directory entries
inline constexpr std::size_t kShpiDirectoryIdField = 12;  // four characters ("GIMX", "FACE", ...)
inline constexpr std::size_t kShpiDirectoryIdSize = 4;
inline constexpr std::size_t kShpiHeaderSize = 16;  // the directory follows

// ---------------------------------------------------------------------------
// A directory entry.

inline constexpr std::size_t kShpiNameSize = 4;  // at 0: up to four characters, padded with zero bytes
inline constexpr std::size_t kShpiEntryOffsetField = 4;  // 32 bits: the record's offset from the file's start
inline constexpr std::size_t kShpiDirectoryEntrySize = 8;

// ---------------------------------------------------------------------------
// A record header.

inline constexpr std::size_t kShpiTypeField = 0;  // one byte: the record type (below)
// 24 bits: the offset from this record's start to the record chained behind its
// bytes (an image's palette, a name record), 0 for none. Values past 0x800000
// count backwards.
inline constexpr std::size_t kShpiAttachmentField = 1;
inline constexpr std::size_t kShpiWidthField = 4;   // 16 bits, signed; a palette record: its colour count
inline constexpr std::size_t kShpiHeightField = 6;  // 16 bits, signed; a palette record: 1
// Four more 16-bit fields, A to D, that gfxpak reads only in palette records
// (field B) and otherwise keeps as they are when it rebuilds a record.
inline constexpr std::size_t kShpiFieldA = 8;
inline constexpr std::size_t kShpiFirstIndexField = 10;  // field B: a palette record's first colour index
inline constexpr std::size_t kShpiFieldC = 12;
inline constexpr std::size_t kShpiFieldD = 14;
inline constexpr std::size_t kShpiRecordHeaderSize = 16;  // the pixels or colours follow

// The type byte: bits 6-0 are the type, bit 7 marks pixels stored as a packed
// stream. The pixel table reads the type alone; the palette table and the
// checks on an attached record read the whole byte.
inline constexpr uint8_t kShpiTypeMask = 0x7F;
inline constexpr uint8_t kShpiPackedFlag = 0x80;

// ---------------------------------------------------------------------------
// Pixel record types. Their table (bytes a pixel, labels, codecs) is
// gfxpak/shpi_pixel_types.h.

// Palettised: one index a pixel, its colour from a palette record.
inline constexpr uint8_t kShpiIndexed4 = 0x40;     // 4-bit indices, two a byte, low nibble first; the
                                                   // table counts a byte a pixel. Read as a palette: RGB6
inline constexpr uint8_t kShpiIndexed8_41 = 0x41;  // 8-bit indices; as an attached record: no palette
inline constexpr uint8_t kShpiIndexed8 = 0x7B;     // 8-bit indices; as an attached record: no palette
inline constexpr uint8_t kShpiIndexed8_7C = 0x7C;  // 8-bit indices. Read as a palette: BGRA; yet as an
                                                   // attached record, and to the remap step, no palette
// True colour.
inline constexpr uint8_t kShpiRgba16 = 0x6D;  // "16b RGBA": 2 bytes, 4 bits each: alpha, red, green, blue
inline constexpr uint8_t kShpiRgb15 = 0x78;   // "15b RGB": 2 bytes, red 15-11, green 10-6, blue 4-0
inline constexpr uint8_t kShpiRgba15 = 0x7E;  // "15b RGBA": 2 bytes, alpha 15, red 14-10, green 9-5, blue 4-0
inline constexpr uint8_t kShpiRgb24 = 0x7F;   // "24b RGB": 3 bytes, blue, green, red
inline constexpr uint8_t kShpiBgra32 = 0x7D;  // "32b BGRA": 4 bytes, blue, green, red, alpha; as an
                                              // attached record: no palette
// Block-compressed, in 4 x 4 blocks: the textures of the game's own generation.
inline constexpr uint8_t kShpiDxt1 = 0x60;  // "DXT1": 8-byte blocks
inline constexpr uint8_t kShpiDxt3 = 0x61;  // "DXT3": 16-byte blocks, explicit 4-bit alpha
inline constexpr uint8_t kShpiDxt5 = 0x62;  // "DXT5": 16-byte blocks, interpolated alpha

// The number of mipmaps behind an image's main picture: the high four bits of
// field D. The levels follow the main picture one after another, each half the
// one above; gfxpak/shpi_mipmaps.h lays them out.
inline constexpr unsigned kShpiMipmapShift = 12;
inline constexpr uint16_t kShpiMipmapMask = 0xF000;
// Some writers start every level at a multiple of this many bytes.
inline constexpr unsigned kShpiLevelAlignment = 16;

// Type bytes with the packed bit, as the palette table and the attached-record
// check meet them.
inline constexpr uint8_t kShpiPackedIndexed4 = kShpiIndexed4 | kShpiPackedFlag;  // 0xC0; as a palette: RGB6
inline constexpr uint8_t kShpiPackedIndexed8 = kShpiIndexed8 | kShpiPackedFlag;  // 0xFB

// ---------------------------------------------------------------------------
// Palette record types: the palette table. The colours start at the first
// index; the width field counts them. Labels are the layout's name and the
// code in hex ("RGB8 24").

inline constexpr uint8_t kShpiPaletteRgb6 = 0x22;      // "RGB6": 3 bytes, 6 bits a channel
inline constexpr uint8_t kShpiPaletteRgb15_23 = 0x23;  // "RGB15": 2 bytes, red 4-0, green 9-5, blue 14-10
inline constexpr uint8_t kShpiPaletteRgb8 = 0x24;      // "RGB8": 3 bytes, red, green, blue; green or
                                                       // magenta as the last colour is transparent
inline constexpr uint8_t kShpiPaletteBgr15 = 0x29;     // "BGR15": 2 bytes, blue 4-0, green 10-6, red 15-11
inline constexpr uint8_t kShpiPaletteBgra = 0x2A;      // "BGRA": 4 bytes, blue, green, red, alpha
inline constexpr uint8_t kShpiPaletteRgb15_2D = 0x2D;  // "RGB15", as 0x23
inline constexpr uint8_t kShpiPaletteRgba15 = 0x2E;    // "RGBA15": 4 bytes, RGB15, a spare byte, alpha;
                                                       // read only
inline constexpr uint8_t kShpiPaletteBgr15_6F = 0x6F;  // laid out as BGR15 but labelled "RGB15"; read only
// The converter's internal form, in which the remap step holds a palette found
// elsewhere: 256 colours of red, green, blue and alpha from index 0, whatever
// the header says; no label name; read only.
inline constexpr uint8_t kShpiPaletteInternal = 0xFF;

}  // namespace gfxpak
