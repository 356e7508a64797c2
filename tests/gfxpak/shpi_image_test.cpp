/*
 * Checks how SHPI palettes and pixels are decoded, written back and rebuilt into records, mostly
 * on small files made in memory. Helpers assemble a record, join records into a file with a
 * matching entry table, and hand both to the palette search or the image decoder. The expected
 * colours, labels, return values and warning texts are spelled out, so a change in rounding,
 * channel order or search order shows up as a failure. Decoding also carries a remembered palette
 * from one call to the next, and the tests either pass one on deliberately or start with a fresh
 * one. The last test runs the same decode and encode steps over files from other programs and is
 * skipped where that data is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfxpak/fatal.h"
#include "gfxpak/packers.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_writer.h"
#include "gfxpak_test_support.h"
#include "platform/bytes.h"
#include "shpi_builder.h"
#include "test_support.h"

namespace {

using formats::picture::Colour;
using formats::picture::Picture;
using formats::picture::PixelAlpha;
using gfxpak::DecodedImage;
using gfxpak::PackEntry;
using gfxpak::Palette256;
using gfxpak::RememberedPalette;
using testing_support::B;
using testing_support::Bytes;
using testing_support::Hex;

// A record: header (type, 24-bit attachment, width, height, fields A-D) and
// payload. Fields A, C and D hold marker bytes (A1 A2, C1 C2, D1 D2) that a
// rebuilt record must keep.
Bytes Record(int type, uint32_t attachment, int width, int height, const Bytes& payload, int field_b = 0) {
  // Field B is the one extra field a caller can set, because palette records keep their first
  // colour index there. The 16-bit markers are stored low byte first, so 0xA2A1 becomes the bytes
  // A1 A2.
  return shpi_test::Record(type, attachment, width, height, payload,
                           {.a = 0xA2A1, .b = static_cast<uint16_t>(field_b), .c = 0xC2C1, .d = 0xD2D1});
}

// A palette record of `count` colours from index `first`.
Bytes PaletteRecord(int type, int count, int first, const Bytes& colours) {
  // A palette reuses the image header: the colour count takes the place of the width, the height
  // is 1 and the first index goes into field B.
  return Record(type, 0, count, 1, colours, first);
}

// Takes its first argument by value and grows that copy, so the caller's bytes stay as they were.
// The tests use it to chain an attached record behind an image's pixels.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An SHPI file of the given records and the entry table readshpidir would give
// for it (records back to back in the order given).
struct Shpi {
  Bytes bytes;
  std::vector<PackEntry> entries;
};

// Builds the bytes and the entry table from one description. Build and Offsets must get the same
// layout, or the table would point beside the records. An alignment of 1 leaves no padding, which
// is why a record's own length can serve as its entry size.
Shpi MakeShpi(const std::vector<std::pair<std::string, Bytes>>& records) {
  std::vector<shpi_test::Entry> described;
  for (const auto& [name, data] : records) described.push_back({name, data});
  const shpi_test::Layout back_to_back{.id = "GIMX", .align = 1};
  Shpi shpi;
  shpi.bytes = shpi_test::Build(described, back_to_back);
  const std::vector<std::size_t> offsets = shpi_test::Offsets(described, back_to_back);
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Fields other than container, name, offset and size keep their defaults, so the decoder under
    // test has to take type and dimensions from the record bytes.
    PackEntry entry;
    entry.container = "test.fsh";
    entry.name = records[i].first;
    entry.offset = static_cast<int64_t>(offsets[i]);
    entry.size = static_cast<int64_t>(records[i].second.size());
    shpi.entries.push_back(entry);
  }
  return shpi;
}

// The name must be present, since the search result is dereferenced directly. Of two equal names
// the first is returned, and the reference stays valid only as long as the Shpi it came from.
const PackEntry& Named(const Shpi& shpi, const std::string& name) {
  return *std::find_if(shpi.entries.begin(), shpi.entries.end(), [&](const PackEntry& e) { return e.name == name; });
}

Palette256 Filled(Colour c) {
  Palette256 p;
  p.fill(c);
  return p;
}

// ---------------------------------------------------------------------------

TEST(ShpiPixelTable, BytesAPixelAndPalettisedTypes) {
  struct Case {
    int type;
    int bytes;
    bool palettised;
  };
  // Bit 7 does not change the answer: 0xFB matches 0x7B. For 0x60 the figure cannot be bytes a
  // pixel; a DXT1 texture stores a block of 4x4 pixels in 8 bytes. Palette type 0x24 and types
  // outside the table give 0. Type 0x40 reports 1 byte although its payload packs two pixels into
  // a byte, so callers working out a payload size must treat it apart.
  for (const Case& c : std::vector<Case>{{0x40, 1, true},  {0x41, 1, true},  {0x7B, 1, true},  {0x7C, 1, true},
                                         {0x6D, 2, false}, {0x78, 2, false}, {0x7E, 2, false}, {0x7F, 3, false},
                                         {0x7D, 4, false}, {0xFB, 1, true},  {0x60, 8, false}, {0x61, 16, false},
                                         {0xE2, 16, false}, {0x63, 0, false}, {0x24, 0, false}, {0x00, 0, false}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(gfxpak::PixelBytes(static_cast<uint8_t>(c.type)), c.bytes);
    EXPECT_EQ(gfxpak::IsPalettisedType(static_cast<uint8_t>(c.type)), c.palettised);
  }
}

// Two colours at indices 3 and 4 in every palette type; the rest stays as it was.
TEST(ShpiPalette, DecodesEveryTypeFromItsFirstIndex) {
  struct Case {
    int type;
    Bytes colours;
    Colour first, second;
    std::string label;
  };
  // Six-bit channels are multiplied by 4 and lose their top two bits: 0x3F becomes 252, while 0xC0
  // becomes 0. Five-bit channels are multiplied by 8: the bytes 41 0C form 0x0C41, whose fields 1,
  // 2 and 3 give 8, 16 and 24. Type 0x2E takes four bytes a colour, a 15-bit word, a byte that is
  // ignored (0x99 here) and the alpha.
  const std::vector<Case> cases = {
      {0x22, B({0x3F, 0x01, 0x20, 0xC0, 0x3F, 0x00}), {252, 4, 128, 255}, {0, 252, 0, 255}, "RGB6 22"},
      {0x40, B({1, 2, 3, 4, 5, 6}), {4, 8, 12, 255}, {16, 20, 24, 255}, "RGB6 40"},
      {0xC0, B({1, 2, 3, 4, 5, 6}), {4, 8, 12, 255}, {16, 20, 24, 255}, "RGB6 C0"},
      // red 1, green 2, blue 3; then all-ones.
      {0x23, B({0x41, 0x0C, 0xFF, 0x7F}), {8, 16, 24, 255}, {248, 248, 248, 255}, "RGB15 23"},
      {0x2D, B({0x41, 0x0C, 0x1F, 0x00}), {8, 16, 24, 255}, {248, 0, 0, 255}, "RGB15 2D"},
      {0x24, B({10, 20, 30, 0, 255, 0}), {10, 20, 30, 255}, {0, 255, 0, 0}, "RGB8 24"},
      // blue 1, green 2 (bits 10-6), red 3; bit 5 ignored.
      {0x29, B({0xA1, 0x18, 0x20, 0x00}), {24, 16, 8, 255}, {0, 0, 0, 255}, "BGR15 29"},
      {0x6F, B({0xA1, 0x18, 0x00, 0xF8}), {24, 16, 8, 255}, {248, 0, 0, 255}, "RGB15 6F"},
      {0x2A, B({1, 2, 3, 4, 5, 6, 7, 8}), {3, 2, 1, 4}, {7, 6, 5, 8}, "BGRA 2A"},
      {0x7C, B({1, 2, 3, 0, 5, 6, 7, 255}), {3, 2, 1, 0}, {7, 6, 5, 255}, "BGRA 7C"},
      {0x2E, B({0x41, 0x0C, 0x99, 0x80, 0x1F, 0x00, 0x99, 0xFF}), {8, 16, 24, 0x80}, {248, 0, 0, 255}, "RGBA15 2E"},
  };
  // A colour that none of the cases decodes to, so an entry written by mistake at index 2 or 5 is
  // noticed.
  const Colour marker{1, 1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Palette256 palette = Filled(marker);
    std::string label;
    int type = -1;
    // The return value counts bytes of decoded palette, four for each colour, not bytes read: the
    // two colours of type 0x23 take 4 bytes in the record and still give 8.
    EXPECT_EQ(gfxpak::decodepalette(PaletteRecord(c.type, 2, 3, c.colours), palette, &label, &type), 8);
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(palette[3], c.first);
    EXPECT_EQ(palette[4], c.second);
    EXPECT_EQ(palette[2], marker);
    EXPECT_EQ(palette[5], marker);
  }
}

// In an RGB8 palette a last colour of exactly pure green or pure magenta gets alpha 0. The same
// colour earlier in the palette stays opaque, and a blue of 254 instead of 255 is enough to miss
// the rule.
TEST(ShpiPalette, Rgb8LastColourGreenOrMagentaIsTransparent) {
  struct Case {
    Bytes colours;
    Colour first_expected, last_expected;
  };
  for (const Case& c : std::vector<Case>{
           {B({255, 0, 255, 255, 0, 255}), {255, 0, 255, 255}, {255, 0, 255, 0}},
           {B({0, 255, 0, 0, 255, 0}), {0, 255, 0, 255}, {0, 255, 0, 0}},
           {B({255, 0, 255, 255, 0, 254}), {255, 0, 255, 255}, {255, 0, 254, 255}},
       }) {
    Palette256 palette{};
    ASSERT_EQ(gfxpak::decodepalette(PaletteRecord(0x24, 2, 0, c.colours), palette), 8);
    EXPECT_EQ(palette[0], c.first_expected);
    EXPECT_EQ(palette[1], c.last_expected);
  }
  // The rule follows the last colour read: a record cut short after a magenta.
  Palette256 palette{};
  // Three colours are announced but six bytes hold two, so the magenta at index 1 is the last one
  // read and turns transparent.
  ASSERT_EQ(gfxpak::decodepalette(PaletteRecord(0x24, 3, 0, B({1, 2, 3, 255, 0, 255})), palette), 8);
  EXPECT_EQ(palette[1].a, 0);
}

// Reading ends at whichever limit comes first: the bytes of the record, the announced count or
// index 255. The return value tells how many colours got through, and entries beyond them keep
// their old value.
TEST(ShpiPalette, StopsAtDataEndCountAndIndex255) {
  Palette256 palette{};
  // first 250, 10 colours announced, 10 there: indices 250-255 read, nothing past.
  Bytes ten;
  for (int i = 0; i < 30; ++i) ten.push_back(static_cast<uint8_t>(i + 1));
  // Indices 250 to 255 are six entries, hence 6 * 4. The sixth colour is made of bytes 16, 17 and
  // 18 of the payload, which is what index 255 must show.
  EXPECT_EQ(gfxpak::decodepalette(PaletteRecord(0x24, 10, 250, ten), palette), 6 * 4);
  EXPECT_EQ(palette[255], (Colour{16, 17, 18, 255}));
  EXPECT_EQ(palette[249], Colour{});
  // 5 announced, 2 and a bit there.
  palette = Palette256{};
  // Seven bytes hold two whole colours and one stray byte; the incomplete third colour is dropped
  // and not filled up with zeros.
  EXPECT_EQ(gfxpak::decodepalette(PaletteRecord(0x24, 5, 0, B({1, 2, 3, 4, 5, 6, 7})), palette), 8);
  EXPECT_EQ(palette[2], Colour{});
  // 1 announced, 2 there.
  palette = Palette256{};
  EXPECT_EQ(gfxpak::decodepalette(PaletteRecord(0x24, 1, 0, B({1, 2, 3, 4, 5, 6})), palette), 4);
  EXPECT_EQ(palette[1], Colour{});
  // Nothing fits or nothing announced.
  EXPECT_EQ(gfxpak::decodepalette(PaletteRecord(0x24, 1, 256, B({1, 2, 3})), palette), 0);
  // The count is taken as signed: -3 means no colours, although the record has the bytes for one.
  EXPECT_EQ(gfxpak::decodepalette(PaletteRecord(0x24, -3, 0, B({1, 2, 3})), palette), 0);
  // A BGRA colour needs four bytes and three are there, so nothing is produced.
  EXPECT_EQ(gfxpak::decodepalette(PaletteRecord(0x2A, 1, 0, B({1, 2, 3})), palette), 0);
}

TEST(ShpiPalette, InternalFormReads256ColoursFromIndexZero) {
  Bytes colours;
  // Four bytes a colour in the order red, green, blue, alpha, unlike the BGRA types 0x2A and 0x7C.
  // The four channels differ at both ends of the palette, so a swapped pair would show at index 0
  // or 255.
  for (int i = 0; i < 256; ++i) colours.insert(colours.end(), {uint8_t(i), uint8_t(255 - i), 7, uint8_t(i / 2)});
  Palette256 palette{};
  std::string label;
  // The header's count and first index do not matter to it.
  EXPECT_EQ(gfxpak::decodepalette(PaletteRecord(0xFF, 3, 100, colours), palette, &label), 1024);
  EXPECT_EQ(palette[0], (Colour{0, 255, 7, 0}));
  EXPECT_EQ(palette[255], (Colour{255, 0, 7, 127}));
  EXPECT_EQ(label, "FF");
}

TEST(ShpiPalette, UnknownTypeAndShortRecordProduceNothing) {
  Palette256 palette = Filled(Colour{9, 9, 9, 9});
  std::string label;
  int type = 0;
  EXPECT_EQ(gfxpak::decodepalette(PaletteRecord(0x70, 2, 0, B({1, 2, 3, 4, 5, 6, 7, 8})), palette, &label, &type), 0);
  EXPECT_EQ(label, "????");
  EXPECT_EQ(type, 0x70);
  // Five bytes are less than the 16-byte header. The type byte 0x24 on its own must not be enough
  // to start reading colours.
  EXPECT_EQ(gfxpak::decodepalette(B({0x24, 0, 0, 0, 1}), palette, &label), 0);
  EXPECT_EQ(label, "????");
  EXPECT_EQ(palette, Filled(Colour{9, 9, 9, 9}));
}

// Colours each writable type holds exactly, written from a palette and read back.
TEST(ShpiPalette, EncodeThenDecodeRoundTripsEveryWritableType) {
  struct Case {
    int type;
    int colour_bytes;
    // Six-bit types keep multiples of 4, five-bit types multiples of 8 and eight-bit types every
    // value.
    int step;  // the channel values the type keeps exactly
    bool alpha;
  };
  for (const Case& c : std::vector<Case>{{0x22, 3, 4, false},
                                         {0x40, 3, 4, false},
                                         {0xC0, 3, 4, false},
                                         {0x23, 2, 8, false},
                                         {0x2D, 2, 8, false},
                                         {0x24, 3, 1, false},
                                         {0x29, 2, 8, false},
                                         {0x2A, 4, 1, true},
                                         {0x7C, 4, 1, true}}) {
    SCOPED_TRACE(c.type);
    Palette256 source;
    for (int i = 0; i < 256; ++i) {
      // Rounds down to values the type can hold, so the comparison below can ask for equality. For
      // i = 10 and step 8 this gives red 8, green 240 (from 245) and blue 64 (from 70). Types
      // without alpha decode as opaque, hence 255.
      source[i] = Colour{static_cast<uint8_t>(i / c.step * c.step), static_cast<uint8_t>((255 - i) / c.step * c.step),
                         static_cast<uint8_t>((i * 7 % 256) / c.step * c.step),
                         static_cast<uint8_t>(c.alpha ? (i * 3) % 256 : 255)};
    }
    // 250 colours from index 4, plus room the record does not announce.
    Bytes record = PaletteRecord(c.type, 250, 4, Bytes(260 * c.colour_bytes, 0xEE));
    gfxpak::encodepalette(record, source);
    // The first byte behind the 250 announced colours. The filler 0xEE has to survive, which shows
    // that the count limits writing even when the record has room for more.
    EXPECT_EQ(record[16 + 250 * c.colour_bytes], 0xEE) << "wrote past the announced colours";
    Palette256 back{};
    ASSERT_EQ(gfxpak::decodepalette(record, back), 250 * 4);
    // The 250 colours from index 4 end at index 253. Encoding reads the source at the same indices
    // that decoding writes to, so the two palettes line up without a shift.
    for (int i = 4; i < 254; ++i) ASSERT_EQ(back[i], source[i]) << i;
  }
}

// Writing is bounded like reading, and it covers fewer types: 0x2E, 0x6F and 0xFF can be decoded
// but are left alone here, as is the unknown 0x70.
TEST(ShpiPalette, EncodeStopsAtRecordEndAndLeavesReadOnlyTypes) {
  const Palette256 white = Filled(Colour{255, 255, 255, 255});
  // 4 colours announced, room for 1.5.
  Bytes cut = PaletteRecord(0x24, 4, 0, B({0, 0, 0, 0, 0}));
  gfxpak::encodepalette(cut, white);
  // One whole colour is written. The two bytes left over cannot hold a second one and stay 0.
  EXPECT_EQ(Hex(std::span(cut).subspan(16)), Hex(B({255, 255, 255, 0, 0})));
  for (int type : {0x2E, 0x6F, 0x70, 0xFF}) {
    SCOPED_TRACE(type);
    const Bytes original = PaletteRecord(type, 2, 0, B({1, 2, 3, 4, 5, 6, 7, 8}));
    Bytes record = original;
    gfxpak::encodepalette(record, white);
    EXPECT_EQ(record, original);
  }
  // With less than a header there is no count to go by, so the three bytes must come back
  // unchanged.
  Bytes tiny = B({0x24, 0, 0});
  gfxpak::encodepalette(tiny, white);
  EXPECT_EQ(tiny, B({0x24, 0, 0}));
}

// ---------------------------------------------------------------------------
// Finding a palette: each candidate is a one-colour "RGB8" palette whose colour
// tells which entry was chosen.

Bytes Marker(int id) { return PaletteRecord(0x24, 1, 0, B({id, id, id})); }

// Still announces a single colour, so it decodes to the same result as Marker. Just its length
// differs, 16 + 768 + 1401 = 2185 bytes against 19, which lets the search rules that depend on an
// entry's size tell them apart.
Bytes LargeMarker(int id) {  // 1401 bytes and more
  Bytes colours(3 * 256, 0);
  colours[0] = colours[1] = colours[2] = static_cast<uint8_t>(id);
  return PaletteRecord(0x24, 1, 0, Cat(colours, Bytes(1401, 0)));
}

TEST(ShpiFindPalette, RulesInOrder) {
  using Records = std::vector<std::pair<std::string, Bytes>>;
  struct Case {
    const char* what;
    Records records;
    int chosen;  // 0: none
  };
  // Its attachment is 0, so the image brings no palette of its own and the outcome rests on the
  // other entries.
  const Bytes image = Record(0x7B, 0, 1, 1, B({0}));
  // The position in the file matters within a rule, not between rules: "!sm1" beats "!sm2" by
  // coming first, yet "!pal" wins although it is listed after "!bcd". "!Pal" fails the first rule
  // but remains an ordinary "!" entry, which is why its rival "!bcd" is large: it must win by
  // name, not by size.
  const std::vector<Case> cases = {
      {"!pal before !bcd", {{"abcd", image}, {"!bcd", Marker(2)}, {"!pal", Marker(1)}}, 1},
      {"!PAL too", {{"abcd", image}, {"!bcd", Marker(2)}, {"!PAL", Marker(1)}}, 1},
      {"!Pal is no rule-1 name", {{"!Pal", Marker(3)}, {"abcd", image}, {"!bcd", LargeMarker(2)}}, 2},
      {"!bcd before a small ! entry", {{"!xyz", Marker(3)}, {"abcd", image}, {"!bcd", LargeMarker(2)}}, 2},
      {"!bcd compares exactly", {{"!BCD", LargeMarker(2)}, {"abcd", image}, {"!xyz", Marker(3)}}, 3},
      {"first small ! entry", {{"abcd", image}, {"!big", LargeMarker(4)}, {"!sm1", Marker(3)}, {"!sm2", Marker(5)}}, 3},
      {"! before pal", {{"pal1", Marker(4)}, {"abcd", image}, {"!sma", Marker(3)}}, 3},
      {"pal when ! entries are large", {{"!big", LargeMarker(9)}, {"abcd", image}, {"palx", LargeMarker(4)}}, 4},
      {"PAL too", {{"abcd", image}, {"PALx", Marker(4)}}, 4},
      {"Pal is none", {{"abcd", image}, {"Palx", Marker(4)}}, 0},
      {"pal before ????", {{"????", Marker(5)}, {"abcd", image}, {"pal", Marker(4)}}, 4},
      {"small ????", {{"abcd", image}, {"????", Marker(5)}}, 5},
      {"large ???? is none", {{"abcd", image}, {"????", LargeMarker(5)}}, 0},
      {"gap entry never chosen", {{"----", Marker(6)}, {"abcd", image}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shpi shpi = MakeShpi(c.records);
    DecodedImage picture;
    // A grey that matches none of the marker colours. When nothing is found it must still be
    // there, because the decoder relies on its starting palette surviving a failed search.
    const Palette256 grey = Filled(Colour{77, 77, 77, 255});
    picture.palette.assign(grey.begin(), grey.end());
    int produced = gfxpak::findpalette(shpi.bytes, shpi.entries, Named(shpi, "abcd"), picture);
    if (c.chosen == 0) {
      EXPECT_EQ(produced, 0);
      EXPECT_EQ(picture.palette[0].r, 77);
      EXPECT_EQ(picture.type_label, "----");
    } else {
      // One colour of four bytes. The red channel then carries the marker's number and so
      // identifies the chosen entry.
      EXPECT_EQ(produced, 4);
      EXPECT_EQ(picture.palette[0].r, c.chosen);
      EXPECT_EQ(picture.type_label, "RGB8 24");
      EXPECT_EQ(picture.palette_type, 0x24);
    }
  }
}

// An entry picked as the palette may itself be an image with the real palette attached. The search
// then follows that record's attachment offset one step further.
TEST(ShpiFindPalette, ChainedPaletteBehindAnImageNamedAsThePalette) {
  const Bytes image = Record(0x7B, 0, 1, 1, B({0}));
  const Bytes palette = Marker(8);
  for (int type : {0x7B, 0x78}) {
    SCOPED_TRACE(type);
    // A 2x2 image (4 or 8 bytes of pixels) with the palette attached behind it.
    const Bytes pixels(4 * gfxpak::PixelBytes(static_cast<uint8_t>(type)), 0x11);
    // The palette starts right behind the pixels: at 16 + 4 = 20 for type 0x7B and at 16 + 8 = 24
    // for type 0x78.
    const uint32_t attachment = static_cast<uint32_t>(16 + pixels.size());
    Shpi shpi = MakeShpi({{"abcd", image}, {"!pal", Cat(Record(type, attachment, 2, 2, pixels), palette)}});
    DecodedImage picture;
    EXPECT_EQ(gfxpak::findpalette(shpi.bytes, shpi.entries, shpi.entries[0], picture), 4);
    EXPECT_EQ(picture.palette[0].r, 8);
  }
  // An attachment at or past the entry's end is not followed; the record itself
  // is then no palette.
  Bytes chained = Cat(Record(0x7B, 0, 2, 2, Bytes(4, 0)), palette);
  // The entry is 16 + 4 + 19 = 39 bytes long, so an offset of 39 is the first one that lies
  // outside it.
  const uint32_t too_far = static_cast<uint32_t>(chained.size());
  // The attachment is a 24-bit little-endian field behind the type byte. Setting its low byte is
  // enough, as 39 fits into one byte and the other two are 0.
  chained[1] = static_cast<uint8_t>(too_far);
  Shpi shpi = MakeShpi({{"abcd", image}, {"!pal", chained}});
  DecodedImage picture;
  EXPECT_EQ(gfxpak::findpalette(shpi.bytes, shpi.entries, shpi.entries[0], picture), 0);
  // Other types are taken as palettes themselves, attachment or not.
  Shpi plain = MakeShpi({{"abcd", image}, {"!pal", Cat(PaletteRecord(0x2A, 1, 0, B({5, 6, 7, 8})), Marker(9))}});
  plain.bytes[plain.entries[1].offset + 1] = 24;
  // The offset 24 lies inside the 39-byte entry, so it would be followed if the type allowed it.
  // The BGRA colour of the record itself has to win.
  EXPECT_EQ(gfxpak::findpalette(plain.bytes, plain.entries, plain.entries[0], picture), 4);
  EXPECT_EQ(picture.palette[0], (Colour{7, 6, 5, 8}));
}

// ---------------------------------------------------------------------------

DecodedImage Decode(const Shpi& shpi, const std::string& name, RememberedPalette& remembered) {
  DecodedImage picture;
  // A failed decode is reported but does not stop the test, so the caller goes on with whatever
  // the picture holds by then.
  EXPECT_TRUE(gfxpak::decodeshpi(shpi.bytes, shpi.entries, Named(shpi, name), picture, remembered));
  return picture;
}

// Starts with nothing remembered, which keeps a palette found in one call from serving an image in
// the next. Tests about the remembered palette use the overload above.
DecodedImage Decode(const Shpi& shpi, const std::string& name) {
  RememberedPalette remembered;
  return Decode(shpi, name, remembered);
}

TEST(ShpiDecode, MagentaOfAnAttachedRgb8PaletteBecomesTheAlphaPlane) {
  Bytes colours;
  // Indices 0 to 254 get a red equal to their index, and magenta comes last at 255, the one place
  // where the RGB8 rule makes it transparent.
  for (int i = 0; i < 255; ++i) colours.insert(colours.end(), {uint8_t(i), 100, 50});
  colours.insert(colours.end(), {255, 0, 255});
  const Bytes pixels = B({0, 255, 7, 255});  // 2x2
  // The image's attachment offset is 20: 16 bytes of header and four pixels. The palette is then
  // found without a search by name.
  const Bytes record = Cat(Record(0x7B, 16 + 4, 2, 2, pixels), PaletteRecord(0x24, 256, 0, colours));
  Shpi shpi = MakeShpi({{"abcd", record}});
  RememberedPalette remembered;
  DecodedImage picture = Decode(shpi, "abcd", remembered);
  EXPECT_EQ(picture.type_label, "RGB8 24");
  EXPECT_EQ(picture.type_code, "7B");
  EXPECT_EQ(picture.palette_type, 0x24);
  EXPECT_EQ(picture.pixels, pixels);
  EXPECT_EQ(picture.palette[255], (Colour{255, 0, 255, 0}));
  // The alpha is looked up through the palette pixel by pixel: the indices 0, 255, 7, 255 give
  // 255, 0, 255, 0.
  EXPECT_EQ(PixelAlpha(picture), B({255, 0, 255, 0}));
  EXPECT_EQ(Hex(std::span(picture.rgb).first(12)), Hex(B({0, 100, 50, 255, 0, 255, 7, 100, 50, 255, 0, 255})));
  // The decoder leaves four spare bytes behind the 12 bytes of colour, so comparisons have to cut
  // them off or count them in.
  EXPECT_EQ(picture.rgb.size(), 3u * 4 + 4);
  EXPECT_TRUE(remembered.set);
  EXPECT_EQ(remembered.colours, picture.palette);
}

TEST(ShpiDecode, TrueColourPixelsAndAlpha) {
  struct Case {
    int type;
    Bytes pixel;
    Bytes rgb;
    int alpha;  // -1: no alpha plane
    std::string label;
  };
  // Words are little-endian. Type 0x7E splits 0x0843 into red 2, green 2, blue 3 and a clear top
  // bit: 16, 16, 24 with alpha 0. Type 0x78 skips bit 5, so 0x0020 is plain black. Type 0x6D has
  // four bits a channel: 0x4321 gives alpha 4, red 3, green 2 and blue 1, each times 16.
  for (const Case& c : std::vector<Case>{
           {0x7E, B({0x00, 0x80}), B({0, 0, 0}), 255, "15b RGBA"},
           {0x7E, B({0xFF, 0x7F}), B({248, 248, 248}), 0, "15b RGBA"},
           {0x7E, B({0x43, 0x08}), B({16, 16, 24}), 0, "15b RGBA"},
           {0x78, B({0x20, 0x00}), B({0, 0, 0}), -1, "15b RGB"},
           {0x78, B({0x81, 0x10}), B({16, 16, 8}), -1, "15b RGB"},  // red 2, green 2, blue 1
           {0x6D, B({0x21, 0x43}), B({48, 32, 16}), 64, "16b RGBA"},
           {0x7F, B({1, 2, 3}), B({3, 2, 1}), -1, "24b RGB"},
           {0x7D, B({1, 2, 3, 4}), B({3, 2, 1}), 4, "32b BGRA"},
       }) {
    SCOPED_TRACE(Hex(c.pixel));
    DecodedImage picture = Decode(MakeShpi({{"img1", Record(c.type, 0, 1, 1, c.pixel)}}), "img1");
    EXPECT_EQ(picture.type_label, c.label);
    EXPECT_EQ(Hex(std::span(picture.rgb).first(3)), Hex(c.rgb));
    EXPECT_TRUE(gfxpak_test::Indices(picture).empty());
    // Types without alpha must leave the plane empty, not filled with 255; that is how the rest of
    // the code tells "no alpha" from "opaque".
    if (c.alpha < 0) {
      EXPECT_TRUE(picture.alpha.empty());
    } else {
      EXPECT_EQ(picture.alpha, B({c.alpha}));
    }
  }
}

// Pixel bytes that every type holds exactly come back from encodepixels as they were.
TEST(ShpiDecode, DecodeThenEncodeGivesThePixelBytesBack) {
  for (int type : {0x40, 0x41, 0x7B, 0x7C, 0x6D, 0x78, 0x7E, 0x7F, 0x7D}) {
    SCOPED_TRACE(type);
    const int width = 5, height = 3;
    // Two 4-bit pixels share a byte and an odd last pixel is not stored: 15 pixels take 7 bytes.
    // The general formula would give 15.
    const int size = type == 0x40 ? width * height / 2 : width * height * gfxpak::PixelBytes(static_cast<uint8_t>(type));
    Bytes pixels(size);
    for (int i = 0; i < size; ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    if (type == 0x78) {
      for (int i = 0; i < size; i += 2) pixels[i] &= ~0x20;  // bit 5 is never kept
    }
    // With bit 7 set the payload here is still raw: its second byte is 48, not the 0xFB a packed
    // stream has there. Such a payload has to be decoded as it stands, and encodepixels must
    // return the same raw bytes for either form of the type.
    for (int packed : {0, 0x80}) {
      const Bytes record = Record(type | packed, 0, width, height, pixels);
      Shpi shpi = MakeShpi({{"img1", record}});
      DecodedImage picture = Decode(shpi, "img1");
      EXPECT_EQ(picture.width, width);
      EXPECT_EQ(picture.height, height);
      EXPECT_EQ(Hex(gfxpak::encodepixels(record, picture), 100), Hex(pixels, 100));
    }
  }
}

TEST(ShpiDecode, PackedPayload) {
  Bytes pixels(64 * 4);
  // The pattern repeats every 5 bytes while a pixel has 4, so neighbouring pixels differ and an
  // offset wrong by a whole pixel is caught.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 5 * 50);
  const Bytes packed = gfxpak::PackLiteral(pixels);
  ASSERT_EQ(packed[1], 0xFB);
  DecodedImage picture = Decode(MakeShpi({{"img1", Record(0xFD, 0, 8, 8, packed)}}), "img1");
  // The reported type code has bit 7 removed, so a caller sees the pixel type regardless of
  // packing.
  EXPECT_EQ(picture.type_code, "7D");
  ASSERT_EQ(picture.alpha.size(), 64u);
  // Pixel 1 starts at byte 4 and its alpha is the fourth byte, so it comes from byte 7. The line
  // below does the same for the red of the last pixel, byte 4 * 63 + 2 = 254.
  EXPECT_EQ(picture.alpha[1], pixels[7]);
  EXPECT_EQ(picture.rgb[3 * 63], pixels[4 * 63 + 2]);
  // Without bit 7 the same bytes are pixels as they stand.
  picture = Decode(MakeShpi({{"img1", Record(0x7D, 0, 1, 1, packed)}}), "img1");
  EXPECT_EQ(Hex(std::span(picture.rgb).first(3)), Hex(B({packed[2], packed[1], packed[0]})));
}

TEST(ShpiDecode, StartingPaletteAndRememberedPalette) {
  // The indices 5 and 200 are chosen so that later palettes can change one and leave the other,
  // which shows where each colour came from.
  const Bytes image = Record(0x41, 0, 2, 1, B({5, 200}));
  RememberedPalette remembered;
  // No palette anywhere: the grey ramp, nothing remembered.
  DecodedImage grey = Decode(MakeShpi({{"img1", image}}), "img1", remembered);
  // The ramp maps an index to the grey of the same value. The four zeros at the end are the
  // decoder's spare bytes.
  EXPECT_EQ(grey.rgb, B({5, 5, 5, 200, 200, 200, 0, 0, 0, 0}));
  EXPECT_TRUE(PixelAlpha(grey).empty());
  EXPECT_EQ(grey.type_label, "----");
  EXPECT_FALSE(remembered.set);
  // The first palette found is remembered ...
  DecodedImage found = Decode(MakeShpi({{"img1", image}, {"!pal", PaletteRecord(0x2A, 1, 5, B({1, 2, 3, 0}))}}),
                              "img1", remembered);
  // The found palette holds one colour, at index 5 with alpha 0. Index 200 still has the opaque
  // grey of the ramp, so a short palette is laid over the starting one and does not replace it.
  EXPECT_EQ(PixelAlpha(found), B({0, 255}));
  ASSERT_TRUE(remembered.set);
  EXPECT_EQ(remembered.colours[5], (Colour{3, 2, 1, 0}));
  // What is remembered is the full merged palette, ramp included, and not just the colours the
  // record supplied.
  EXPECT_EQ(remembered.colours[200], (Colour{200, 200, 200, 255}));
  // ... serves an image of another file that finds none ...
  DecodedImage later = Decode(MakeShpi({{"img2", image}}), "img2", remembered);
  EXPECT_EQ(later.palette, remembered.colours);
  EXPECT_EQ(PixelAlpha(later), B({0, 255}));
  // ... and is never replaced; a palette found later still wins for its own image.
  DecodedImage own = Decode(MakeShpi({{"img3", image}, {"!pal", PaletteRecord(0x24, 1, 200, B({9, 9, 9}))}}),
                            "img3", remembered);
  EXPECT_EQ(own.palette[200], (Colour{9, 9, 9, 255}));
  // The remembered palette is the starting point even when the file has its own: index 200 is
  // overwritten by the new colour, and index 5 keeps the remembered one.
  EXPECT_EQ(own.palette[5], (Colour{3, 2, 1, 0}));
  EXPECT_EQ(remembered.colours[200], (Colour{200, 200, 200, 255}));
}

TEST(ShpiDecode, AttachmentsThatAreNoPaletteFallBackToTheFileSearch) {
  // The attached record's type decides whether it may serve as a palette. 0x7C can be decoded as a
  // palette, yet as an attachment it is passed over like the other pixel types, and the search by
  // name goes on to "!pal".
  for (int first : {0x7C, 0x7B, 0x7D, 0xFB, 0x41, 0x70, 0x2E}) {
    SCOPED_TRACE(first);
    // An attached record of that type holding one "BGRA"-sized colour.
    const Bytes record = Cat(Record(0x7B, 20, 2, 2, B({0, 0, 0, 0})), PaletteRecord(first, 1, 0, B({0x20, 0, 3, 4})));
    DecodedImage picture = Decode(MakeShpi({{"img1", record}, {"!pal", Marker(8)}}), "img1");
    // 0x70 is no palette type (nothing produced); 0x2E is one and is used.
    const int expected = first == 0x2E ? 0 : 8;
    // Type 0x2E reads the word 0x0020 as red 0, green 8 and blue 0, so red 0 means the attachment
    // was used. Red 8 is the marker in "!pal"; a wrongly accepted 0x7C would show red 3.
    EXPECT_EQ(picture.palette[0].r, expected);
  }
  // Attachments at or past the entry's end, or negative, are not followed.
  for (uint32_t attachment : {39u, 1000u, 0xFFFFF0u}) {
    SCOPED_TRACE(attachment);
    const Bytes record = Cat(Record(0x7B, attachment, 2, 2, B({0, 0, 0, 0})), Marker(5));
    DecodedImage picture = Decode(MakeShpi({{"img1", record}, {"!pal", Marker(8)}}), "img1");
    EXPECT_EQ(picture.palette[0].r, 8);
  }
}

TEST(ShpiDecode, FourBitPixelsLowNibbleFirst) {
  Bytes colours;
  for (int i = 0; i < 16; ++i) colours.insert(colours.end(), {uint8_t(i * 10), 0, 0});
  // Three pixels halve to one byte, 0x21, which gives index 1 from the low nibble and index 2 from
  // the high one. The 0x0F behind it must not be read for the third pixel.
  const Bytes record = Cat(Record(0x40, 20, 3, 1, B({0x21, 0x0F, 0xEE, 0xEE})), PaletteRecord(0x24, 16, 0, colours));
  DecodedImage picture = Decode(MakeShpi({{"img1", record}}), "img1");
  // 3 pixels: one byte read, the odd pixel left at 0.
  EXPECT_EQ(picture.pixels, B({1, 2, 0}));
  EXPECT_EQ(picture.rgb[0], 10);
  EXPECT_EQ(picture.rgb[3], 20);
}

TEST(ShpiDecode, NotAnImage) {
  // Four reasons for a refusal: the name "----", which is kept for the gap even with an image's
  // record behind it; a type outside the pixel table; a palette record; and a record shorter than
  // its header.
  Shpi shpi = MakeShpi({{"----", Record(0x7B, 0, 1, 1, B({0}))},
                        {"name", Record(0x70, 0, 1, 1, B({0}))},
                        {"pal1", Marker(3)},
                        {"tiny", B({0x7B, 0, 0, 0})}});
  for (const PackEntry& entry : shpi.entries) {
    SCOPED_TRACE(entry.name);
    DecodedImage picture;
    RememberedPalette remembered;
    EXPECT_FALSE(gfxpak::decodeshpi(shpi.bytes, shpi.entries, entry, picture, remembered));
  }
}

// Every cut of a file, every entry size and offset past the bytes, and counts
// beyond them: decoding ends cleanly.
TEST(ShpiDecode, DamagedRecordsNeverReadOutOfBounds) {
  Bytes colours(3 * 256, 0x30);
  const Bytes good = Cat(Record(0x7B, 20, 2, 2, B({1, 2, 3, 4})), PaletteRecord(0x24, 256, 0, colours));
  // The mix reaches the different ways out of the decoder: an attached palette, true colour, a
  // palette chained behind an image, sizes far beyond the 8 bytes present, a negative width and a
  // packed payload too short for its picture.
  Shpi shpi = MakeShpi({{"img1", good},
                        {"img2", Record(0x7D, 0, 2, 2, Bytes(16, 9))},
                        {"!pal", Cat(Record(0x78, 8 + 16, 2, 2, Bytes(8, 0)), Marker(7))},
                        {"big1", Record(0x7D, 0, 0x7FFF, 0x7FFF, Bytes(8, 1))},
                        {"big2", Record(0x40, 0, 0x7FFF, 3, Bytes(8, 1))},
                        {"neg1", Record(0x7F, 0, -1, 5, Bytes(8, 1))},
                        {"pack", Record(0xFD, 0, 2, 2, B({0x10, 0xFB, 0, 0, 16, 0xFC}))}});
  for (std::size_t cut = 0; cut <= shpi.bytes.size(); cut += 3) {
    // The entry table remains that of the whole file, so for a short cut many entries begin or end
    // past the span. The decoder has to check against the span's length, not trust the table.
    const std::span<const uint8_t> bytes(shpi.bytes.data(), cut);
    for (PackEntry entry : shpi.entries) {
      // The four sizes are worked out once, before the loop body first assigns entry.size, so 5000
      // is added to the original size. The entry is a copy, which keeps the shared table intact
      // for the next cut.
      for (int64_t size : {entry.size, entry.size + 5000, int64_t{0}, int64_t{-4}}) {
        entry.size = size;
        DecodedImage picture;
        RememberedPalette remembered;
        try {
          gfxpak::decodeshpi(bytes, shpi.entries, entry, picture, remembered);
        } catch (const gfxpak::FatalError&) {
          // A damaged packed payload is a fatal error of its own, not a crash.
        }
        // Called outside the try block on purpose of the check: the palette search has to get
        // through damaged data without raising a fatal error.
        gfxpak::findpalette(bytes, shpi.entries, entry, picture);
      }
    }
  }
  DecodedImage picture;
  RememberedPalette remembered;
  // Dimensions that need more bytes than the record has, or that are negative, must be refused and
  // not decoded in part.
  for (const char* name : {"big1", "big2", "neg1"}) {
    EXPECT_FALSE(gfxpak::decodeshpi(shpi.bytes, shpi.entries, Named(shpi, name), picture, remembered)) << name;
  }
  // Offsets past the end and below zero are both refused. The negative one has to be caught while
  // still signed, as it would turn into a huge position once converted.
  PackEntry outside = shpi.entries[0];
  outside.offset = static_cast<int64_t>(shpi.bytes.size()) + 10;
  EXPECT_FALSE(gfxpak::decodeshpi(shpi.bytes, shpi.entries, outside, picture, remembered));
  outside.offset = -5;
  EXPECT_FALSE(gfxpak::decodeshpi(shpi.bytes, shpi.entries, outside, picture, remembered));
}

// ---------------------------------------------------------------------------

Picture Indexed(int width, int height, uint8_t start) {
  // Pixel values count up from the start value and wrap after 255, so large pictures can be made
  // too. The palette is opaque black, so tests that care about colours have to set their own.
  Picture p;
  p.width = static_cast<int16_t>(width);
  p.height = static_cast<int16_t>(height);
  p.palette.assign(256, Colour{0, 0, 0, 255});
  for (int i = 0; i < width * height; ++i) p.pixels.push_back(static_cast<uint8_t>(start + i));
  return p;
}

TEST(ShpiEncodePixels, ReducesChannelsByTheTable) {
  Picture p;
  p.width = 2;
  p.height = 1;
  p.pixels = B({255, 128, 7, 8, 16, 250});
  p.alpha = B({0, 200});
  struct Case {
    int type;
    Bytes expected;
  };
  // The first pixel is (255, 128, 7) with alpha 0. In type 0x6D it shrinks to 15, 8, 0, 0 and the
  // word 0x0F80; in 0x78 to 31, 16, 0 and 0xFC00; in 0x7E to 0x7E00. Low bits are cut off, not
  // rounded: 7 becomes 0 in the reduced types. The second pixel's alpha of 200 sets the single
  // alpha bit of 0x7E.
  for (const Case& c : std::vector<Case>{
           {0x6D, B({0x80, 0x0F, 0x1F, 0xC0})},
           {0x78, B({0x00, 0xFC, 0x9F, 0x08})},
           {0x7E, B({0x00, 0x7E, 0x5F, 0x84})},
           {0x7F, B({7, 128, 255, 250, 16, 8})},
           {0x7D, B({7, 128, 255, 0, 250, 16, 8, 200})},
       }) {
    SCOPED_TRACE(c.type);
    // The header says 9x9 while the picture is 2x1. The result has two pixels, so the record
    // supplies the type and the picture supplies the size.
    EXPECT_EQ(Hex(gfxpak::encodepixels(Record(c.type, 0, 9, 9, {}), p)), Hex(c.expected));
  }
  // No alpha plane: opaque.
  p.alpha.clear();
  EXPECT_EQ(Hex(gfxpak::encodepixels(Record(0x7E, 0, 9, 9, {}), p)), Hex(B({0x00, 0xFE, 0x5F, 0x84})));
  // Indices, and the 4-bit pairs.
  Picture indexed = Indexed(3, 1, 0x11);
  EXPECT_EQ(gfxpak::encodepixels(Record(0x7C, 0, 9, 9, {}), indexed), B({0x11, 0x12, 0x13}));
  // The low nibbles 1 and 2 make the byte 0x21, and the third pixel has no partner and is dropped.
  EXPECT_EQ(gfxpak::encodepixels(Record(0x40, 0, 9, 9, {}), indexed), B({0x21}));
  // A type outside the table: indices, as it has always been written.
  EXPECT_EQ(gfxpak::encodepixels(Record(0x55, 0, 9, 9, {}), indexed), B({0x11, 0x12, 0x13}));
}

TEST(ShpiBuildRecord, WithoutAttachment) {
  const Bytes original = Record(0xFB, 0, 3, 1, B({9, 9, 9, 0}));
  gfxpak_test::Printed out;
  gfxpak::BuiltRecord built = gfxpak::buildrecord(original, Indexed(3, 1, 1), out.get());
  EXPECT_EQ(out.Text(), "");
  // -1 means that the new record has no attachment; 0 is the value stored in the header for the
  // same case.
  EXPECT_EQ(built.attachment, -1);
  // Bit 7 cleared, no attachment, fields A-D kept; 3 pixels rounded up to 4.
  EXPECT_EQ(Hex(built.bytes), Hex(Cat(Record(0x7B, 0, 3, 1, {}), B({1, 2, 3, 0}))));
}

TEST(ShpiBuildRecord, AttachmentCopiedBehindANewSize) {
  const Bytes palette = PaletteRecord(0x24, 2, 0, B({1, 2, 3, 4, 5, 6}));
  const Bytes name_record = Record(0x70, 0, 0, 0, B({'n', 'a', 'm', 'e'}));
  // A 2x2 32-bit image with a palette record and a name record chained behind.
  const Bytes original = Cat(Cat(Record(0x7D, 32, 2, 2, Bytes(16, 0xAB)), palette), name_record);
  Picture p;
  p.width = 3;
  p.height = 1;
  // There is no alpha plane, so the four-byte pixels below have to come out with an alpha of 255.
  p.pixels = B({1, 2, 3, 4, 5, 6, 7, 8, 9});
  gfxpak_test::Printed out;
  gfxpak::BuiltRecord built = gfxpak::buildrecord(original, p, out.get());
  // A changed size is a warning and not an error; the record takes the new picture's dimensions.
  EXPECT_EQ(out.Text(), "WARNING: size mismatch (orig 2x2, new 3x1)\n");
  // Three pixels of four bytes take 12 bytes, so the attachment moves from 32 to 28. The header
  // has to store this new offset, or a reader would look for the palette 4 bytes too late.
  ASSERT_EQ(built.attachment, 16 + 12);
  EXPECT_EQ(Hex(std::span(built.bytes).first(28), 100),
            Hex(Cat(Record(0x7D, 28, 3, 1, {}), B({3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255})), 100));
  // Everything from the old attachment offset to the record's end is copied as one block, so the
  // name record chained behind the palette comes along.
  EXPECT_EQ(Hex(std::span(built.bytes).subspan(28), 100), Hex(Cat(palette, name_record), 100));
}

TEST(ShpiBuildRecord, PixelAreaSizesAndCorruptAttachment) {
  struct Case {
    int type;
    int width, height;
    std::size_t area;
  };
  // The pixel area is rounded up to a multiple of 4: five bytes become 8, three 2-byte pixels go
  // from 6 to 8, and 12 stays 12.
  for (const Case& c : std::vector<Case>{{0x40, 3, 3, 12},  // the table's byte a pixel, the rest zero
                                         {0x41, 5, 1, 8},
                                         {0x78, 3, 1, 8},
                                         {0x7F, 1, 1, 4},
                                         {0x7F, 4, 1, 12},
                                         {0x7D, 1, 1, 4}}) {
    SCOPED_TRACE(c.type);
    Picture p = Indexed(c.width, c.height, 1);
    gfxpak_test::Printed out;
    // The attachment points at the entry's end: warned about and dropped.
    const Bytes original = Cat(Record(c.type, 20, c.width, c.height, {}), B({1, 2, 3, 4}));
    gfxpak::BuiltRecord built = gfxpak::buildrecord(original, p, out.get());
    EXPECT_EQ(out.Text(), "WARNING: corrupt palette offset (20 > 20)\n");
    EXPECT_EQ(built.attachment, -1);
    ASSERT_EQ(built.bytes.size(), 16 + c.area);
    // With the attachment dropped its field must be 0. Keeping 20 would point a reader at pixels
    // or past the end.
    EXPECT_EQ(Hex(std::span(built.bytes).first(4)), Hex(B({c.type, 0, 0, 0})));
    if (c.type == 0x40) {
      // Nine pixels with the values 1 to 9 give four packed bytes; the ninth has no partner and is
      // not stored. The rest of the 12-byte area is zero.
      EXPECT_EQ(Hex(std::span(built.bytes).subspan(16)), Hex(B({0x21, 0x43, 0x65, 0x87, 0, 0, 0, 0, 0, 0, 0, 0})));
    }
  }
  // Damaged originals: a header cut short, an attachment read unsigned.
  gfxpak_test::Printed out;
  // Four bytes hold the type and the attachment field F0 FF FF, which is 16777200 unsigned. The
  // missing header bytes count as 0, hence "orig 0x0" and zero fields in the new record.
  gfxpak::BuiltRecord built = gfxpak::buildrecord(B({0x7B, 0xF0, 0xFF, 0xFF}), Indexed(1, 1, 5), out.get());
  EXPECT_EQ(out.Text(),
            "WARNING: corrupt palette offset (16777200 > 4)\n"
            "WARNING: size mismatch (orig 0x0, new 1x1)\n");
  EXPECT_EQ(Hex(built.bytes), Hex(B({0x7B, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0})));
}

// The attached record lies behind the pixel area; its offset must stay within
// the field's positive range (0x7FFFFF), or it would be read back as negative
// (the palette lost) or wrap into the pixels. Largest pictures that fit, one
// pixel more, and the sizes that passed 8 and 16 MB.
TEST(ShpiBuildRecord, AnAttachmentOffsetPastItsFieldIsRefused) {
  const Bytes palette = PaletteRecord(0x24, 1, 0, B({1, 2, 3}));
  // The offset is 16 plus the rounded pixel area. For 2048x2048 at 4 bytes a pixel it would be
  // 16777232, which 24 bits cut down to 16, the first pixel byte. For 2047x2047 at 2 bytes it is
  // 8380436 and fits.
  const struct {
    int type;
    int width, height;
    bool fits;
  } kCases[] = {
      {0x7B, 2896, 2896, true},   // 8,386,816 pixels: offset 8,386,832
      {0x7B, 2897, 2896, false},  // 8,389,712 pixels: past 0x7FFFFF, read back negative
      {0x7B, 3000, 3000, false},
      {0x78, 2047, 2047, true},
      {0x78, 2048, 2048, false},  // 2 bytes a pixel: 8 MB and the header
      {0x7D, 1448, 1448, true},
      {0x7D, 2048, 2048, false},  // 4 bytes a pixel: past 16 MB, wrapped into the pixels
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const Bytes original = Cat(Record(c.type, 16 + 4, 1, 1, B({0, 0, 0, 0})), palette);
    // A picture refused is refused before its pixels are looked at.
    Picture p;
    if (c.fits) p = Indexed(c.width, c.height, 1);
    // Set here for both paths, because a picture that is to be refused did not go through Indexed
    // and has no size yet.
    p.width = static_cast<int16_t>(c.width);
    p.height = static_cast<int16_t>(c.height);
    gfxpak_test::Printed out;
    const std::string fatal = gfxpak_test::FatalOf([&] {
      const gfxpak::BuiltRecord built = gfxpak::buildrecord(original, p, out.get());
      // What a reader takes the attachment for: the palette, right behind the pixels.
      EXPECT_EQ(built.attachment, static_cast<int64_t>(built.bytes.size() - palette.size()));
      // The offset field begins at byte 1, behind the type. It is read back from the bytes and not
      // from the returned struct, so that a value cut off on writing would be noticed.
      const int32_t stored = static_cast<int32_t>(platform::LoadLE24(built.bytes.data() + 1));
      EXPECT_EQ(stored, built.attachment);
      EXPECT_LE(stored, 0x7FFFFF);
    });
    // FatalOf gives this fixed text when the call went through, so the comparison checks both that
    // fitting pictures pass and that the others are refused.
    EXPECT_EQ(fatal == "(no fatal error)", c.fits) << fatal;
  }

  // Without an attachment there is no offset to keep: any size is written.
  gfxpak_test::Printed out;
  const gfxpak::BuiltRecord plain = gfxpak::buildrecord(Record(0x7D, 0, 1, 1, B({0, 0, 0, 0})),
                                                        Indexed(2048, 2048, 0), out.get());
  EXPECT_EQ(plain.bytes.size(), 16u + 4u * 2048u * 2048u);

  // The message names the picture and the largest one that fits its type.
  Picture large;
  large.width = 3000;
  large.height = 3000;
  // 9000000 pixels and the 16-byte header give 9000016. The largest area is 8388607 - 16 =
  // 8388591, brought down to a multiple of 4: 8388588. The suggested 2896x2896 has 8386816 pixels,
  // and a square one wider would exceed the limit.
  EXPECT_EQ(gfxpak_test::FatalOf([&] {
              gfxpak::buildrecord(Cat(Record(0x7B, 20, 1, 1, B({0, 0, 0, 0})), palette), large, out.get());
            }),
            "picture of 3000x3000 is too large for a record of type 0x7B with an attached record: the attachment "
            "would start at 9000016, past the largest offset its field holds (8388607); a picture of at most "
            "8388588 pixels fits (2896x2896)");
}

TEST(ShpiBuildRecord, RebuiltRecordDecodesToThePicture) {
  const Bytes colours = B({0, 0, 0, 10, 20, 30, 40, 50, 60, 255, 0, 255});
  const Bytes original = Cat(Record(0x7B, 20, 2, 2, B({0, 0, 0, 0})), PaletteRecord(0x24, 4, 0, colours));
  Picture p = Indexed(3, 2, 0);
  // Keeps the indices within the four colours of the attached palette: six pixels become 0, 1, 2,
  // 3, 0, 1.
  for (uint8_t& i : p.pixels) i %= 4;
  gfxpak_test::Printed out;
  gfxpak::BuiltRecord built = gfxpak::buildrecord(original, p, out.get());
  // Six pixels are rounded up to 8 bytes, which moves the palette from 20 to 24. The two filler
  // bytes must not come back as pixels, as the decoded picture below confirms.
  ASSERT_EQ(built.attachment, 16 + 8);
  DecodedImage picture = Decode(MakeShpi({{"img1", built.bytes}}), "img1");
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.pixels, B({0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(picture.palette[2], (Colour{40, 50, 60, 255}));
  // Index 3 is the magenta at the end of the palette, so the fourth pixel is transparent. This
  // shows that the palette came through the rebuild complete and in place.
  EXPECT_EQ(PixelAlpha(picture), B({255, 255, 255, 0, 255, 255}));
}

// Records made from scratch, in a file our writer puts together and the directory
// reader takes apart: each decodes to its picture as far as its type keeps it.
TEST(ShpiNewRecord, FreshRecordsDecodeToTheirPictures) {
  constexpr int kWidth = 5;  // an odd number of pixels: the area is rounded up
  constexpr int kHeight = 3;
  constexpr int kPixels = kWidth * kHeight;
  // The same pixels in true colour, for the true-colour types, and as indices.
  Picture p;
  p.width = kWidth;
  p.height = kHeight;
  Picture indexed = p;
  for (int i = 0; i < kPixels; ++i) {
    // The products wrap at 256, which spreads the channel values. The alpha is either 0 or 255,
    // the two values that a one-bit alpha can give back exactly.
    p.pixels.insert(p.pixels.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11),
                                     static_cast<uint8_t>(i * 90)});
    p.alpha.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0 : 255));
    indexed.pixels.push_back(static_cast<uint8_t>(200 + i));
  }
  Palette256 palette;
  for (int i = 0; i < 256; ++i) palette[i] = Colour{static_cast<uint8_t>(i), 7, static_cast<uint8_t>(255 - i), 255};
  // The 15 pixels use the indices 200 to 214, so this makes just the last pixel transparent. With
  // a wholly opaque palette PixelAlpha would be empty and prove little.
  palette[214].a = 0;
  indexed.palette.assign(palette.begin(), palette.end());

  struct Case {
    const char* name;
    uint8_t type;
    // A decoded channel is the original rounded down to a multiple of this step: with 16, 250
    // becomes 240. The 0 for type 0x7B is not used as a divisor, because its colours come from the
    // palette.
    int step;        // the channel values the type keeps exactly
    int alpha_step;  // 0: no alpha plane
  } const cases[] = {{"t7D", 0x7D, 1, 1},  {"t7F", 0x7F, 1, 0},  {"t78", 0x78, 8, 0},
                     {"t7E", 0x7E, 8, 1},  {"t6D", 0x6D, 16, 16}, {"t7B", 0x7B, 0, 0}};
  // The palette takes the first place, so the record of case k is item k + 1, and the loop below
  // depends on that.
  std::vector<gfxpak::ShpiItem> items = {{gfxpak::NewPaletteRecord(0x2A, palette), "!pal"}};
  for (const Case& c : cases) items.push_back({gfxpak::NewRecord(c.type, c.type == 0x7B ? indexed : p), c.name});
  const Bytes file = gfxpak::BuildShpi(items, "GIMX");
  const auto entries = gfxpak::readshpidir(file, "new.fsh");
  ASSERT_TRUE(entries.has_value());
  // Equal counts also mean that the directory reader listed no gap entry in front; one would shift
  // the entries against the items.
  ASSERT_EQ(entries->size(), items.size());

  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const Bytes& record = items[k + 1].data;
    // A fresh record has its plain type without bit 7, an attachment of 0 and the picture's width
    // and height as 16-bit little-endian numbers.
    EXPECT_EQ(Hex(std::span(record).first(8)), Hex(B({c.type, 0, 0, 0, kWidth, 0, kHeight, 0})));
    DecodedImage d;
    RememberedPalette remembered;
    ASSERT_TRUE(gfxpak::decodeshpi(file, *entries, (*entries)[k + 1], d, remembered));
    EXPECT_EQ(d.width, kWidth);
    EXPECT_EQ(d.height, kHeight);
    d.rgb.resize(3 * kPixels);  // the decoder's spare bytes
    Bytes rgb;
    Bytes alpha;
    if (c.type == 0x7B) {
      EXPECT_EQ(d.pixels, indexed.pixels);
      EXPECT_EQ(d.type_label, "BGRA 2A");  // from the "!pal" entry
      for (uint8_t i : indexed.pixels) {
        rgb.insert(rgb.end(), {palette[i].r, palette[i].g, palette[i].b});
        alpha.push_back(palette[i].a);
      }
    } else {
      for (uint8_t v : p.pixels) rgb.push_back(static_cast<uint8_t>(v / c.step * c.step));
      if (c.alpha_step) {
        // For type 0x6D an alpha of 255 comes back as 240, since four bits are kept and multiplied
        // by 16.
        for (uint8_t a : p.alpha) alpha.push_back(static_cast<uint8_t>(a / c.alpha_step * c.alpha_step));
      }
    }
    EXPECT_EQ(d.rgb, rgb);
    EXPECT_EQ(PixelAlpha(d), alpha);
  }
}

TEST(ShpiNewRecord, PaletteRecordsOfEveryWritableTypeAndNoneOfTheOthers) {
  Palette256 palette;
  for (int i = 0; i < 256; ++i) palette[i] = Colour{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 128, 255};
  for (int type : {0x22, 0x23, 0x24, 0x29, 0x2A, 0x2D, 0x40, 0x7C, 0xC0}) {
    SCOPED_TRACE(type);
    const Bytes record = gfxpak::NewPaletteRecord(static_cast<uint8_t>(type), palette);
    Palette256 back{};
    ASSERT_EQ(gfxpak::decodepalette(record, back), 256 * 4);
    Bytes copy = record;
    // Encoding the decoded colours over a copy must change nothing, which shows that the record
    // already holds values in the form the type itself decodes to.
    gfxpak::encodepalette(copy, back);
    EXPECT_EQ(copy, record) << "not in the type's own form";
    EXPECT_EQ(back[0].r, 0);
    // 255 comes back as 252 from six-bit types and 248 from five-bit ones, so 248 is the lowest
    // value a complete palette can end on.
    EXPECT_GE(back[255].r, 248);  // the last colour reached, however coarse the type
  }
  // An empty result is the sign of refusal. 0x2E, 0x6F and 0xFF can be read as palettes but not
  // written, and 0x7B is a pixel type.
  for (int type : {0x2E, 0x6F, 0xFF, 0x7B, 0x00}) {
    EXPECT_TRUE(gfxpak::NewPaletteRecord(static_cast<uint8_t>(type), palette).empty()) << type;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Files written by other programs. The entry table is made here the way the
// directory reader makes it: directory order, each entry up to the nearest
// larger offset or the file's end.

std::vector<PackEntry> EntriesOf(const Bytes& file) {
  std::vector<PackEntry> entries;
  // Takes the low two bytes of the entry count at offset 8. A file shorter than the 16-byte header
  // counts as having no entries.
  const uint32_t count = file.size() >= 16 ? file[8] | (file[9] << 8) : 0;
  // Stops before a directory entry that the file does not hold in full: entry i needs 16 + 8 * (i
  // + 1) bytes.
  for (uint32_t i = 0; i < count && 16 + 8 * (i + 1) <= file.size(); ++i) {
    const uint8_t* d = file.data() + 16 + 8 * i;
    PackEntry entry;
    // A name has at most four bytes and no terminator when it uses all four, so its length has to
    // be capped.
    entry.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 4));
    // The top byte is widened before the shift, so an offset of 0x80000000 or more stays positive.
    entry.offset = d[4] | (d[5] << 8) | (d[6] << 16) | (int64_t{d[7]} << 24);
    entries.push_back(entry);
  }
  for (PackEntry& entry : entries) {
    int64_t end = static_cast<int64_t>(file.size());
    for (const PackEntry& other : entries) {
      // The comparison is strict, so entries sharing one offset do not cut each other down to
      // zero. With offsets 40, 60 and 100 in a file of 130 bytes the sizes are 20, 40 and 30,
      // whatever the directory order.
      if (other.offset > entry.offset) end = std::min(end, other.offset);
    }
    entry.size = end - entry.offset;
  }
  return entries;
}

TEST(ShpiRealFiles, ImagesDecodeAndTheirPixelsEncodeBack) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  struct Case {
    const char* file;
    const char* image;
    int width, height;
    const char* label;
  };
  // A null image name stands for the first directory entry. That works because EntriesOf adds no
  // entry for spare bytes between the directory and the first record.
  for (const Case& c : std::vector<Case>{
           {"shpi/AL1.FSH", "0000", 318, 447, "RGB6 22"},              // "!pal" of its own
           {"shpi/sc4_0x7b.fsh", nullptr, 64, 64, "RGB8 24"},          // attached palette
           {"shpi/nfs1_jeep_wrap.fsh", "frnt", 85, 96, "RGB8 24"},     // "!PAL"
           {"shpi/sc4_0x7d.fsh", nullptr, 2, 2, "32b BGRA"},
           {"shpi/sc4_0x7f.fsh", nullptr, 2, 2, "24b RGB"},
           {"shpi/vivianne_test.fsh", nullptr, 3, 3, "----"},          // no palette anywhere
       }) {
    SCOPED_TRACE(c.file);
    std::ifstream in(testing_support::RealDataPath(c.file), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    const std::vector<PackEntry> entries = EntriesOf(file);
    // Also catches a file that could not be opened: it reads as no bytes, which gives no entries,
    // and entries[0] below would not exist.
    ASSERT_FALSE(entries.empty());
    const PackEntry& entry =
        c.image ? *std::find_if(entries.begin(), entries.end(), [&](const PackEntry& e) { return e.name == c.image; })
                : entries[0];
    DecodedImage picture;
    RememberedPalette remembered;
    ASSERT_TRUE(gfxpak::decodeshpi(file, entries, entry, picture, remembered));
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.type_label, c.label);
    // A palette is remembered when one was found and the picture uses indices. True-colour
    // pictures have a label of their own kind, so the label alone would not tell.
    EXPECT_EQ(remembered.set, picture.type_label != "----" && !gfxpak_test::Indices(picture).empty());
    const std::span<const uint8_t> record(file.data() + entry.offset, static_cast<std::size_t>(entry.size));
    const Bytes pixels = gfxpak::encodepixels(record, picture);
    // Has to hold before the comparison, which would otherwise run past the end of the record.
    ASSERT_LE(16 + pixels.size(), record.size());
    // Compares the pixels behind the header and leaves out what may follow them, such as filler
    // bytes or an attached palette.
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), record.begin() + 16));
  }
}
