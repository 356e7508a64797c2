/*
 * Checks that DDS files are read, refused and written as expected, mostly by running tables of
 * cases. The reading tests describe a file as a DdsFile, turn it into bytes with Assemble, and
 * compare what ParseDds keeps as stored levels, what DecodeDdsLevel makes of a level and what
 * DecodeDds returns as a picture. The writing tests go the other way: they encode a DdsTexture or
 * a Picture, then parse the bytes back. Field offsets and flag values are spelt out here, so a
 * wrong one shared by reader and writer cannot cancel itself out.
 */
#include <formats/picture/dds_file.h>
#include <platform/bytes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using formats::picture::Colour;
using formats::picture::DdsLevelBytes;
using formats::picture::DdsPixels;
using formats::picture::DdsTexture;
using formats::picture::DecodeDds;
using formats::picture::DecodeDdsLevel;
using formats::picture::EncodeDds;
using formats::picture::EncodeDdsPicture;
using formats::picture::Limits;
using formats::picture::ParseDds;
using formats::picture::Picture;
using formats::picture::ReadResult;
using Bytes = std::vector<uint8_t>;
using Outcome = ReadResult::Outcome;
using Masks = std::array<uint32_t, 4>;  // red, green, blue, alpha

// The array of 5 admits only four characters and their terminator. The first character lands in
// the lowest byte, so a little-endian store writes the text in reading order: "DXT1" becomes
// 0x31545844, stored as 44 58 54 31.
constexpr uint32_t Code(const char (&text)[5]) {
  // Going through uint8_t first keeps a character above 127 from sign-extending into the other
  // three bytes where char is signed.
  return uint32_t{static_cast<uint8_t>(text[0])} | (uint32_t{static_cast<uint8_t>(text[1])} << 8) |
         (uint32_t{static_cast<uint8_t>(text[2])} << 16) | (uint32_t{static_cast<uint8_t>(text[3])} << 24);
}

// The header's flags as the tests spell them, apart from the code under test.
constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
                   kMipMapCount = 0x20000, kLinearSize = 0x80000, kDepth = 0x800000;
// These four add up to 0x1007, which the writer test expects in each file's flags, whatever the
// pixel kind.
constexpr uint32_t kRequired = kCaps | kHeight | kWidth | kPixelFormat;
// These belong to the pixel format's own flags at offset 80, not to the header's flags at offset
// 8. The two sets reuse bits: 0x1 is kCaps there and kAlphaPixels here, 0x4 is kWidth there and
// kFourCc here.
constexpr uint32_t kAlphaPixels = 0x1, kFourCc = 0x4, kRgb = 0x40, kLuminance = 0x20000;
// Bits of the caps field at offset 108. kTexture has the same value as kPixelFormat but goes in a
// different field, so the two must not be swapped.
constexpr uint32_t kTexture = 0x1000, kComplex = 0x8, kMipMap = 0x400000;
// Bits of the caps2 field at offset 112. kAllFaces is six bits, one for each face of the cube.
constexpr uint32_t kCubeMap = 0x200, kAllFaces = 0xFC00, kVolume = 0x200000;
// The masks apply to a pixel loaded as a little-endian number, so the lowest mask, blue, is the
// first byte in the file: the order on disk is blue, green, red, alpha.
constexpr uint32_t kBgraMasks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

// A DDS file put together field by field; what is not named here is 0.
struct DdsFile {
  // The defaults describe a complete 4 x 4 DXT1 file, so a test that changes one field has one
  // thing wrong. The size leaves out the four magic bytes: 128 - 4 = 124.
  uint32_t size = 124;
  uint32_t flags = kRequired | kLinearSize;
  uint32_t height = 4;
  uint32_t width = 4;
  uint32_t pitch = 8;  // or linear size
  uint32_t depth = 0;
  uint32_t mipmaps = 0;
  uint32_t format_size = 32;
  uint32_t format_flags = kFourCc;
  uint32_t fourcc = Code("DXT1");
  uint32_t bits = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha
  uint32_t caps = kTexture;
  uint32_t caps2 = 0;
  // One DXT1 block is 8 bytes and covers 4 x 4 pixels, in step with the default sides and linear
  // size. Changing the sides means replacing these bytes too, unless a short file is wanted.
  Bytes pixels = Bytes(8, 0);
};

// Fields are written as given, with no check that they agree, so that contradictory files can be
// built as easily as good ones.
Bytes Assemble(const DdsFile& f) {
  // Sized once: appending the pixels to a 128-byte vector makes the
  // cross-compiler's bounds warning see a copy past its end.
  Bytes dds(128 + f.pixels.size(), 0);
  // The count of 4 leaves out the literal's terminator.
  std::copy_n("DDS ", 4, dds.begin());
  platform::StoreLE32(&dds[4], f.size);  // of the surface description that follows
  platform::StoreLE32(&dds[8], f.flags);
  platform::StoreLE32(&dds[12], f.height);
  platform::StoreLE32(&dds[16], f.width);
  platform::StoreLE32(&dds[20], f.pitch);
  platform::StoreLE32(&dds[24], f.depth);
  platform::StoreLE32(&dds[28], f.mipmaps);
  // 32 to 76: 11 reserved numbers. The pixel format:
  platform::StoreLE32(&dds[76], f.format_size);
  platform::StoreLE32(&dds[80], f.format_flags);
  platform::StoreLE32(&dds[84], f.fourcc);
  platform::StoreLE32(&dds[88], f.bits);
  // Red, green, blue and alpha go to offsets 92, 96, 100 and 104.
  for (std::size_t i = 0; i < 4; ++i) platform::StoreLE32(&dds[92 + 4 * i], f.masks[i]);
  platform::StoreLE32(&dds[108], f.caps);
  platform::StoreLE32(&dds[112], f.caps2);
  // 116 to 128: caps3, caps4, reserved. Then the levels.
  std::copy(f.pixels.begin(), f.pixels.end(), dds.begin() + 128);
  return dds;
}

// An uncompressed file of `bits` bits a pixel under `masks`, alpha flagged when
// its mask is not 0.
DdsFile Uncompressed(uint32_t width, uint32_t height, uint32_t bits, Masks masks, Bytes pixels) {
  DdsFile f;
  f.flags = kRequired | kPitch;
  f.width = width;
  f.height = height;
  // Rows have no padding: 5 pixels of 24 bits give 15 bytes, not 16.
  f.pitch = width * bits / 8;
  f.format_flags = kRgb;
  // Clears the default DXT1 code, so that the bit count and masks alone describe the pixels.
  f.fourcc = 0;
  f.bits = bits;
  std::copy(masks.begin(), masks.end(), f.masks);
  if (f.masks[3] != 0) f.format_flags |= kAlphaPixels;
  f.pixels = std::move(pixels);
  return f;
}

// Keeps the default 4 x 4 sides; a caller wanting others sets them afterwards. The mipmap test
// passes an empty block and appends the levels itself, so its block files carry a linear size of 0
// and must still parse.
DdsFile Blocks(const char (&code)[5], Bytes block) {
  DdsFile f;
  f.fourcc = Code(code);
  // The size has to be read before the block is moved from on the next line.
  f.pitch = static_cast<uint32_t>(block.size());
  f.pixels = std::move(block);
  return f;
}

// Red, green, blue, alpha of 16 pixels: the first row as given, the other
// three rows `rest`.
Bytes FourByFour(std::vector<Colour> first_row, Colour rest) {
  Bytes rgba;
  for (int i = 0; i < 16; ++i) {
    // The first row is indexed without a check, so callers must give exactly the four colours of a
    // row.
    const Colour c = i < 4 ? first_row[static_cast<std::size_t>(i)] : rest;
    rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
  }
  return rgba;
}

// Holds the expected result of two stages: the kind ParseDds recognises and the pixels
// DecodeDdsLevel produces. The expected picture is worked out from rgba in the test.
struct StoredKind {
  const char* name;
  DdsFile file;
  DdsPixels pixels;
  Bytes rgba;  // of the main level
};

// One small file of every kind read. The blocks' colours are chosen so that
// every blend comes out whole, whichever way a decoder rounds.
std::vector<StoredKind> StoredKinds() {
  // The thirds between 255 and 0 are 170 and 85, both whole. In the three-colour block the
  // midpoint of 0 and 132 is 66. The DXT3 alpha 8 of 15 widens to 8 * 17 = 136. The DXT5 ramp from
  // 210 to 0 has steps of 210 / 7 = 30, so index 2 gives 180 and index 7 gives 30.
  const Colour red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  // The uncompressed entries reuse nearly the same bytes under different masks, so only the masks
  // can explain the results. With red at 0xFF000000, the pixel 1 2 3 4 has red 4, its last byte.
  // With an alpha mask of 0, the fourth byte is ignored and alpha reads as 255. Blue, green, red,
  // alpha order has its own kind, kBgra32; the other 32-bit orders share kRgb32.
  return {
      {"DXT1, four colours",
       Blocks("DXT1", {0x00, 0xF8,              // colour 0: 565 red
                       0x1F, 0x00,              // colour 1: 565 blue, lower: four colours
                       0xE4, 0x00, 0x00, 0x00}),  // first row indices 0 1 2 3, the rest 0
       DdsPixels::kDxt1,
       FourByFour({red, blue, {170, 0, 85, 255}, {85, 0, 170, 255}}, red)},
      {"DXT1, three colours and transparent",
       Blocks("DXT1", {0x00, 0x00,              // colour 0: black
                       0x00, 0x80,              // colour 1: red 16 of 31 (132), higher: three colours
                       0xE4, 0x00, 0x00, 0x00}),
       DdsPixels::kDxt1,
       FourByFour({{0, 0, 0, 255}, {132, 0, 0, 255}, {66, 0, 0, 255}, {0, 0, 0, 0}}, {0, 0, 0, 255})},
      {"DXT3",
       // 4-bit alphas, the low half of a byte first: 0 15 8 0, then 15s.
       Blocks("DXT3", {0xF0, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                       0x00, 0xF8, 0x1F, 0x00,     // red, blue
                       0x00, 0x00, 0x00, 0x00}),   // every index 0: red
       DdsPixels::kDxt3,
       FourByFour({{255, 0, 0, 0}, red, {255, 0, 0, 136}, {255, 0, 0, 0}}, red)},
      {"DXT5",
       Blocks("DXT5", {210, 0,                              // alpha end points, first higher: eight alphas
                       0x88, 0x0E, 0x00, 0x00, 0x00, 0x00,  // 3-bit indices from the lowest bit: 0 1 2 7, then 0s
                       0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00}),
       DdsPixels::kDxt5,
       FourByFour({{255, 0, 0, 210}, {255, 0, 0, 0}, {255, 0, 0, 180}, {255, 0, 0, 30}}, {255, 0, 0, 210})},
      {"32-bit blue, green, red, alpha",
       Uncompressed(2, 1, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {1, 2, 3, 4, 5, 6, 7, 255}),
       DdsPixels::kBgra32,
       {3, 2, 1, 4, 7, 6, 5, 255}},
      {"32-bit red, green, blue, alpha",
       Uncompressed(2, 1, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, {1, 2, 3, 4, 5, 6, 7, 255}),
       DdsPixels::kRgb32,
       {1, 2, 3, 4, 5, 6, 7, 255}},
      {"32-bit alpha, blue, green, red",
       Uncompressed(2, 1, 32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, {1, 2, 3, 4, 5, 6, 7, 8}),
       DdsPixels::kRgb32,
       {4, 3, 2, 1, 8, 7, 6, 5}},
      {"32-bit without alpha",
       Uncompressed(2, 1, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, {1, 2, 3, 4, 5, 6, 7, 8}),
       DdsPixels::kRgb32,
       {3, 2, 1, 255, 7, 6, 5, 255}},
      {"24-bit blue, green, red",
       Uncompressed(2, 1, 24, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, {1, 2, 3, 4, 5, 6}),
       DdsPixels::kRgb24,
       {3, 2, 1, 255, 6, 5, 4, 255}},
      {"24-bit red, green, blue",
       Uncompressed(2, 1, 24, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, {1, 2, 3, 4, 5, 6}),
       DdsPixels::kRgb24,
       {1, 2, 3, 255, 4, 5, 6, 255}},
  };
}

TEST(DdsFile, ReadsEveryStoredKindThroughItsMasksOrBlocks) {
  for (const StoredKind& kind : StoredKinds()) {
    SCOPED_TRACE(kind.name);
    const Bytes dds = Assemble(kind.file);
    std::string error;
    const std::optional<DdsTexture> texture = ParseDds(dds, error);
    // A fatal check, because the optional is dereferenced below. It ends the whole test, so the
    // kinds after a failing one are not run.
    ASSERT_TRUE(texture.has_value()) << error;
    EXPECT_EQ(texture->pixels, kind.pixels);
    EXPECT_EQ(texture->width, static_cast<int>(kind.file.width));
    EXPECT_EQ(texture->height, static_cast<int>(kind.file.height));
    ASSERT_EQ(texture->levels.size(), 1u);
    // Parsing must keep the stored bytes as they are; decoding happens only in DecodeDdsLevel and
    // DecodeDds.
    EXPECT_EQ(texture->levels[0], kind.file.pixels);
    if (kind.file.format_flags & kRgb) {
      // The alpha mask counts only under its flag.
      for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(texture->masks[i], kind.file.masks[i]) << "mask " << i;
    }
    EXPECT_EQ(DecodeDdsLevel(*texture, 0), kind.rgba);

    // The picture: red, green, blue, with an alpha plane only when some pixel
    // is not opaque.
    const ReadResult read = DecodeDds(dds);
    ASSERT_EQ(read.outcome, Outcome::kPicture) << read.reason;
    Bytes rgb, alpha;
    // Splits each group of four bytes into three colour bytes and one alpha: a 2 x 1 file's 8
    // bytes become 6 of rgb and 2 of alpha.
    for (std::size_t i = 0; i < kind.rgba.size(); i += 4) {
      rgb.insert(rgb.end(), kind.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                 kind.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
      alpha.push_back(kind.rgba[i + 3]);
    }
    // An opaque picture is expected with an empty alpha plane, not one full of 255s, or the
    // comparison below would fail.
    if (std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 255; })) alpha.clear();
    EXPECT_EQ(read.picture, (Picture{texture->width, texture->height, {}, rgb, alpha}));
  }
}

// One change to an otherwise good DdsFile and the outcome it must cause. The sides default to 0
// because damaged files are expected to report no size, while refused ones report theirs.
struct BadFile {
  const char* name;
  std::function<void(DdsFile&)> change;
  Outcome outcome;
  int width = 0;  // kept by a refusal
  int height = 0;
};

TEST(DdsFile, RefusesKindsItDoesNotReadAndFilesThatDoNotHoldTogether) {
  // Builds a change that replaces the whole file with 4 x 4 zeroed pixels of the right length, 32
  // bytes at 16 bits, so that only the depth or masks can be at fault. The inner lambda captures
  // by value because it outlives this call's parameters.
  const auto rgb = [](uint32_t bits, Masks masks) {
    return [bits, masks](DdsFile& f) { f = Uncompressed(4, 4, bits, masks, Bytes(4 * 4 * bits / 8, 0)); };
  };
  // Refused means a readable header for a kind that is not supported; damaged means the file
  // contradicts itself or its limits. Width 8 needs two blocks, 16 bytes, but the file still has
  // 8. A red mask beyond 24 bits is refused, while masks that overlap, such as alpha over blue,
  // are damaged.
  const BadFile cases[] = {
      {"surface description of 123 bytes", [](DdsFile& f) { f.size = 123; }, Outcome::kDamaged},
      {"pixel format of 0 bytes", [](DdsFile& f) { f.format_size = 0; }, Outcome::kDamaged},
      {"width 0", [](DdsFile& f) { f.width = 0; }, Outcome::kDamaged},
      {"width past the largest side", [](DdsFile& f) { f.width = 16385; }, Outcome::kDamaged},
      {"height of 2^31", [](DdsFile& f) { f.height = 0x80000000u; }, Outcome::kDamaged},
      {"sides of 2^32 - 1", [](DdsFile& f) { f.width = f.height = 0xFFFFFFFFu; }, Outcome::kDamaged},
      {"main level one byte short", [](DdsFile& f) { f.pixels.pop_back(); }, Outcome::kDamaged},
      {"no pixels at all", [](DdsFile& f) { f.pixels.clear(); }, Outcome::kDamaged},
      {"main level of a wider picture", [](DdsFile& f) { f.width = 8; }, Outcome::kDamaged},
      {"cube map", [](DdsFile& f) { f.caps2 = kCubeMap | kAllFaces; }, Outcome::kRefused, 4, 4},
      {"volume", [](DdsFile& f) { f.caps2 = kVolume; }, Outcome::kRefused, 4, 4},
      {"depth of 4",
       [](DdsFile& f) {
         f.flags |= kDepth;
         f.depth = 4;
       },
       Outcome::kRefused, 4, 4},
      {"DX10 header", [](DdsFile& f) { f.fourcc = Code("DX10"); }, Outcome::kRefused, 4, 4},
      {"premultiplied DXT2", [](DdsFile& f) { f.fourcc = Code("DXT2"); }, Outcome::kRefused, 4, 4},
      {"two-channel ATI2", [](DdsFile& f) { f.fourcc = Code("ATI2"); }, Outcome::kRefused, 4, 4},
      {"no four-character code", [](DdsFile& f) { f.fourcc = 0; }, Outcome::kRefused, 4, 4},
      {"luminance", [](DdsFile& f) { f.format_flags = kLuminance; }, Outcome::kRefused, 4, 4},
      {"16-bit 565", rgb(16, {0xF800, 0x07E0, 0x001F, 0}), Outcome::kRefused, 4, 4},
      {"8-bit", rgb(8, {0xE0, 0x1C, 0x03, 0}), Outcome::kRefused, 4, 4},
      {"32-bit of 10-bit colours", rgb(32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}), Outcome::kRefused, 4,
       4},
      {"24-bit with red past the pixel", rgb(24, {0xFF000000, 0x0000FF00, 0x000000FF, 0}), Outcome::kRefused, 4, 4},
      {"24-bit with a fourth channel", rgb(24, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x000000FF}), Outcome::kDamaged},
      {"32-bit with red and green alike", rgb(32, {0x00FF0000, 0x00FF0000, 0x000000FF, 0}), Outcome::kDamaged},
      {"32-bit with alpha over blue", rgb(32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x000000FF}), Outcome::kDamaged},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    // Made afresh for each case, so one change does not carry over into the next.
    DdsFile file;
    c.change(file);
    const Bytes dds = Assemble(file);
    const ReadResult read = DecodeDds(dds);
    EXPECT_EQ(read.outcome, c.outcome) << read.reason;
    EXPECT_FALSE(read.reason.empty());
    EXPECT_EQ(read.width, c.width);
    EXPECT_EQ(read.height, c.height);
    std::string error;
    EXPECT_FALSE(ParseDds(dds, error).has_value());
    // Both entry points must give the same text for the same file, so a reason reworded in one of
    // them alone fails here.
    EXPECT_EQ(error, read.reason);
  }

  // Cut anywhere inside the header, or not a DDS file at all.
  const Bytes whole = Assemble(DdsFile{});
  // Covers nothing at all, part of the magic, the magic alone, the middle of the header and one
  // byte less than the whole 128.
  for (const std::size_t size : {0u, 3u, 4u, 100u, 127u}) {
    SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
    EXPECT_EQ(DecodeDds(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size))).outcome,
              Outcome::kDamaged);
  }
  Bytes other = whole;
  other[0] = 'B';
  EXPECT_EQ(DecodeDds(other).outcome, Outcome::kDamaged);
  EXPECT_FALSE(formats::picture::LooksLikeDds(other));
  EXPECT_TRUE(formats::picture::LooksLikeDds(whole));

  // A caller's smaller limits.
  DdsFile large;
  large.width = large.height = 16;
  // 16 x 16 pixels are 4 x 4 blocks of 8 bytes. The linear size field stays at its default 8, and
  // the file must read all the same.
  large.pixels.assign(16 * 8, 0);
  EXPECT_EQ(DecodeDds(Assemble(large)).outcome, Outcome::kPicture);
  // Each limit is missed by exactly one: 256 pixels against 255 here, then a side of 16 against
  // 15.
  EXPECT_EQ(DecodeDds(Assemble(large), Limits{16, 255}).outcome, Outcome::kDamaged);
  EXPECT_EQ(DecodeDds(Assemble(large), Limits{15, 1000}).outcome, Outcome::kDamaged);
}

TEST(DdsFile, LevelBytesCoverWholeBlocksOrUnpaddedRows) {
  struct Case {
    DdsPixels pixels;
    int width, height;
    uint64_t bytes;
  };
  // Blocks round up on each side: 5 x 3 takes 2 x 1 blocks, 16 bytes in DXT1 and 32 in DXT3, and 9
  // x 4 takes three blocks. 24-bit rows are not padded, so 5 x 3 is 45 bytes. A zero or negative
  // side gives 0. The largest case is 16384 * 16384 * 4 = 2^30.
  const Case cases[] = {
      {DdsPixels::kDxt1, 5, 3, 16}, {DdsPixels::kDxt1, 2, 1, 8},     {DdsPixels::kDxt1, 1, 1, 8},
      {DdsPixels::kDxt1, 8, 8, 32}, {DdsPixels::kDxt3, 5, 3, 32},    {DdsPixels::kDxt5, 1, 1, 16},
      {DdsPixels::kDxt5, 9, 4, 48}, {DdsPixels::kBgra32, 5, 3, 60},  {DdsPixels::kRgb32, 1, 1, 4},
      {DdsPixels::kRgb24, 5, 3, 45}, {DdsPixels::kRgb24, 2, 1, 6},   {DdsPixels::kDxt1, 0, 4, 0},
      {DdsPixels::kBgra32, 4, -1, 0}, {DdsPixels::kBgra32, 16384, 16384, uint64_t{1} << 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DdsLevelBytes(c.pixels, c.width, c.height), c.bytes)
        << static_cast<int>(c.pixels) << " " << c.width << " x " << c.height;
  }
}

// Level n's bytes all n + 1: a level read from the wrong place shows.
Bytes LevelFilling(std::size_t level, uint64_t size) {
  // Starting at 1 keeps the fills 1, 2 and 3 apart from zeroed bytes and from the 0xEE put after
  // the levels.
  return Bytes(static_cast<std::size_t>(size), static_cast<uint8_t>(level + 1));
}

TEST(DdsFile, MipmapsAreKeptAsFarAsTheyAreWhollyThereAndTheSidesAllow) {
  // 5 x 3 has three levels, 5 x 3, 2 x 1 and 1 x 1; 1 x 7 has 1 x 7, 1 x 3, 1 x 1.
  struct Case {
    const char* name;
    DdsPixels pixels;
    uint32_t width, height;
    uint32_t flags, caps, announced;
    int extra_bytes;  // past the sides' levels (negative: cut short)
    std::size_t levels;
  };
  const uint32_t chain = kRequired | kMipMapCount, caps = kTexture | kMipMap | kComplex;
  // At 32 bits the 5 x 3 chain is 60 + 8 + 4 = 72 bytes: cutting 1 loses the last level, and
  // cutting 12 leaves the first alone. DXT1 at 1 x 7 is 16 + 8 + 8, where the 7 extra bytes must
  // not become a fourth level. DXT5 at 1 x 7 is 32 + 16 + 16, so cutting 16 drops one whole level.
  // Either the flag or the cap is enough for the count to be used, and a count of 0 still gives
  // the main level.
  const Case cases[] = {
      {"every level", DdsPixels::kBgra32, 5, 3, chain, caps, 3, 0, 3},
      {"more than the sides allow", DdsPixels::kBgra32, 5, 3, chain, caps, 10, 100, 3},
      {"the last level cut short", DdsPixels::kBgra32, 5, 3, chain, caps, 3, -1, 2},
      {"the last two cut", DdsPixels::kBgra32, 5, 3, chain, caps, 3, -12, 1},
      {"fewer announced than there are", DdsPixels::kBgra32, 5, 3, chain, caps, 2, 0, 2},
      {"a count of 0", DdsPixels::kBgra32, 5, 3, chain, caps, 0, 0, 1},
      {"a count without its flag or cap", DdsPixels::kBgra32, 5, 3, kRequired, kTexture, 3, 0, 1},
      {"a count under its cap alone", DdsPixels::kBgra32, 5, 3, kRequired, kTexture | kMipMap, 3, 0, 3},
      {"a count under its flag alone", DdsPixels::kBgra32, 5, 3, chain, kTexture, 3, 0, 3},
      {"blocks, one column", DdsPixels::kDxt1, 1, 7, chain, caps, 5, 7, 3},
      {"blocks, the 1 x 1 level cut", DdsPixels::kDxt5, 1, 7, chain, caps, 3, -16, 2},
      {"24-bit", DdsPixels::kRgb24, 5, 3, chain, caps, 3, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DdsFile file;
    if (c.pixels == DdsPixels::kRgb24) {
      file = Uncompressed(c.width, c.height, 24, {0xFF0000, 0xFF00, 0xFF, 0}, {});
    } else if (c.pixels == DdsPixels::kBgra32) {
      file = Uncompressed(c.width, c.height, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {});
    } else {
      // Both literals must have four characters: the conditional then keeps the array type that
      // Blocks takes by reference.
      file = Blocks(c.pixels == DdsPixels::kDxt1 ? "DXT1" : "DXT5", {});
      file.width = c.width;
      file.height = c.height;
    }
    file.flags = c.flags;
    file.caps = c.caps;
    file.mipmaps = c.announced;
    std::vector<Bytes> all;
    for (std::size_t level = 0; level < 3; ++level) {
      // Halving rounds down and stops at 1: width 5 goes 5, 2, 1, while height 3 goes 3, 1 and
      // then 3 >> 2 = 0, which is raised to 1.
      const int w = std::max(1, static_cast<int>(c.width) >> level);
      const int h = std::max(1, static_cast<int>(c.height) >> level);
      // The levels are kept separately as the expected result and also laid end to end in the
      // file, with nothing between them.
      all.push_back(LevelFilling(level, DdsLevelBytes(c.pixels, w, h)));
      file.pixels.insert(file.pixels.end(), all.back().begin(), all.back().end());
    }
    // Cutting comes first and filling second; for a given case at least one of the two changes
    // nothing.
    if (c.extra_bytes < 0) file.pixels.resize(file.pixels.size() - static_cast<std::size_t>(-c.extra_bytes));
    file.pixels.resize(file.pixels.size() + static_cast<std::size_t>(std::max(c.extra_bytes, 0)), 0xEE);

    std::string error;
    const std::optional<DdsTexture> texture = ParseDds(Assemble(file), error);
    ASSERT_TRUE(texture.has_value()) << error;
    EXPECT_EQ(texture->levels, std::vector<Bytes>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.levels)));
    for (std::size_t level = 0; level < c.levels; ++level) {
      const std::size_t w = std::max(1u, c.width >> level), h = std::max(1u, c.height >> level);
      EXPECT_EQ(DecodeDdsLevel(*texture, level).size(), w * h * 4) << "level " << level;
    }
    // The index just past the last kept level must give an empty result, not an out-of-range read.
    EXPECT_TRUE(DecodeDdsLevel(*texture, c.levels).empty());
  }
}

TEST(DdsFile, LevelsDecodeAtTheirOwnSizes) {
  // 32-bit pixels of distinct levels: level 1 of 4 x 2 is 2 x 1.
  DdsTexture texture;
  // This texture is filled in by hand, so DecodeDdsLevel is tried on states that ParseDds need not
  // have produced.
  texture.pixels = DdsPixels::kBgra32;
  texture.width = 4;
  texture.height = 2;
  // The sides 4 x 2, 2 x 1 and 1 x 1 at four bytes a pixel need 32, 8 and 4 bytes.
  texture.levels = {Bytes(32, 9), {1, 2, 3, 4, 5, 6, 7, 8}, {10, 20, 30, 40}};
  EXPECT_EQ(DecodeDdsLevel(texture, 1), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
  EXPECT_EQ(DecodeDdsLevel(texture, 2), (Bytes{30, 20, 10, 40}));
  // A level shorter than its size decodes to nothing rather than past its end.
  texture.levels[1].pop_back();
  EXPECT_TRUE(DecodeDdsLevel(texture, 1).empty());
  // Blocks: a 1 x 1 level is one whole block, of which one pixel is seen.
  texture.pixels = DdsPixels::kDxt1;
  // Both end points of the last block are 0xF800, 565 red, and its indices are 0, so the one
  // visible pixel is opaque red: 8 stored bytes become 4.
  texture.levels = {Bytes(16, 0), Bytes(8, 0), {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}};
  EXPECT_EQ(DecodeDdsLevel(texture, 2), (Bytes{255, 0, 0, 255}));
  // A caller's texture may hold more levels than any side halves to: past
  // the 31st, the side is not shifted out of range but stays 1.
  texture.levels.assign(40, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
  EXPECT_EQ(DecodeDdsLevel(texture, 39), (Bytes{255, 0, 0, 255}));
}

// Level n filled with bytes from n * 50 up, so no two levels or bytes agree.
DdsTexture Filled(DdsPixels pixels, int width, int height, std::size_t levels) {
  DdsTexture texture;
  texture.pixels = pixels;
  texture.width = width;
  texture.height = height;
  for (std::size_t level = 0; level < levels; ++level) {
    // Sizing each level with DdsLevelBytes makes the texture valid to write, so a test can then
    // spoil one thing in it.
    Bytes bytes(static_cast<std::size_t>(
        DdsLevelBytes(pixels, std::max(1, width >> level), std::max(1, height >> level))));
    // Only the low eight bits are kept, so a level longer than 256 bytes repeats its values.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(level * 50 + i);
    texture.levels.push_back(bytes);
  }
  return texture;
}

TEST(DdsFile, WrittenFilesDescribeTheirLevelsAndParseBackUnchanged) {
  // A fourcc of 0 also marks the uncompressed kind; the expected flags, pitch and masks below are
  // chosen by it.
  struct Kind {
    DdsPixels pixels;
    uint32_t fourcc;
  };
  const Kind kinds[] = {{DdsPixels::kDxt1, Code("DXT1")},
                        {DdsPixels::kDxt3, Code("DXT3")},
                        {DdsPixels::kDxt5, Code("DXT5")},
                        {DdsPixels::kBgra32, 0}};
  for (const Kind& kind : kinds) {
    // One level must be written without any sign of a chain; three is the full chain for 5 x 3.
    for (const std::size_t levels : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind.pixels)) + ", " + std::to_string(levels) + " levels");
      const DdsTexture texture = Filled(kind.pixels, 5, 3, levels);
      Bytes dds;
      std::string error;
      ASSERT_TRUE(EncodeDds(texture, dds, error)) << error;
      uint64_t total = 128;
      for (const Bytes& level : texture.levels) total += level.size();
      // Fatal, because the field reads below index dds directly and need the full 128-byte header
      // to be there.
      ASSERT_EQ(dds.size(), total);

      const auto field = [&](std::size_t offset) { return platform::LoadLE32(&dds[offset]); };
      const bool blocks = kind.fourcc != 0, chain = levels > 1;
      EXPECT_EQ(field(0), Code("DDS "));
      EXPECT_EQ(field(4), 124u);
      // For DXT1 this is 0x81007 with one level and 0xA1007 with a chain.
      EXPECT_EQ(field(8), kRequired | (blocks ? kLinearSize : kPitch) | (chain ? kMipMapCount : 0));
      EXPECT_EQ(field(12), 3u);                                   // height
      EXPECT_EQ(field(16), 5u);                                   // width
      // The same field has two meanings: the main level's byte count for blocks, or a row's bytes
      // for 32-bit pixels, 5 * 4 = 20.
      EXPECT_EQ(field(20), blocks ? texture.levels[0].size() : 20u);  // linear size, or pitch
      EXPECT_EQ(field(24), 0u);                                   // depth
      // A lone level is written as a count of 0, yet parsing it back must still give one level.
      EXPECT_EQ(field(28), chain ? levels : 0u);                  // mipmap count
      for (std::size_t at = 32; at < 76; at += 4) EXPECT_EQ(field(at), 0u) << "reserved at " << at;
      EXPECT_EQ(field(76), 32u);
      EXPECT_EQ(field(80), blocks ? kFourCc : kRgb | kAlphaPixels);
      EXPECT_EQ(field(84), kind.fourcc);
      EXPECT_EQ(field(88), blocks ? 0u : 32u);
      for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(field(92 + 4 * i), blocks ? 0u : kBgraMasks[i]) << "mask " << i;
      EXPECT_EQ(field(108), kTexture | (chain ? kMipMap | kComplex : 0));
      for (std::size_t at = 112; at < 128; at += 4) EXPECT_EQ(field(at), 0u) << "at " << at;

      const std::optional<DdsTexture> back = ParseDds(dds, error);
      ASSERT_TRUE(back.has_value()) << error;
      // The masks are not compared, since Filled does not set them; those written to the file were
      // checked above.
      EXPECT_EQ(back->pixels, texture.pixels);
      EXPECT_EQ(back->width, texture.width);
      EXPECT_EQ(back->height, texture.height);
      EXPECT_EQ(back->levels, texture.levels);
    }
  }
}

TEST(DdsFile, TheWriterRefusesWhatItDoesNotWriteAndLeavesItsOutputAlone) {
  struct Case {
    const char* name;
    std::function<void(DdsTexture&)> change;
  };
  // Reading supports more than writing: kRgb24 and kRgb32 parse but are refused here. The extra
  // level is 8 bytes, a proper 1 x 1 DXT1 size, so only its position after the 1 x 1 level is
  // wrong. The 16385-wide texture likewise has a level of the right length, leaving the side as
  // the only fault.
  const Case cases[] = {
      {"24-bit", [](DdsTexture& t) { t = Filled(DdsPixels::kRgb24, 5, 3, 1); }},
      {"32-bit of other masks", [](DdsTexture& t) { t = Filled(DdsPixels::kRgb32, 5, 3, 1); }},
      {"no levels", [](DdsTexture& t) { t.levels.clear(); }},
      {"more levels than the sides allow", [](DdsTexture& t) { t.levels.push_back(Bytes(8, 0)); }},
      {"main level a byte long", [](DdsTexture& t) { t.levels[0].push_back(0); }},
      {"last level a byte short", [](DdsTexture& t) { t.levels[2].pop_back(); }},
      {"width 0", [](DdsTexture& t) { t.width = 0; }},
      {"negative height", [](DdsTexture& t) { t.height = -3; }},
      {"wider than the largest side", [](DdsTexture& t) { t = Filled(DdsPixels::kDxt1, 16385, 1, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a valid full chain of three levels, which also means levels[2] exists for the
    // case that shortens it.
    DdsTexture texture = Filled(DdsPixels::kDxt1, 5, 3, 3);
    c.change(texture);
    // Filled beforehand, so that clearing the output or writing part of it before failing would
    // show.
    Bytes out = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(EncodeDds(texture, out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
  }
}

TEST(DdsFile, PicturesAreWrittenAsOneLevelOfBlueGreenRedAlpha) {
  // The second palette entry has alpha 0. The picture has no alpha plane, so transparency can
  // reach the file only through the palette.
  const Picture palettised{3, 1, {{10, 20, 30, 255}, {40, 50, 60, 0}}, {1, 0, 1}, {}};
  const Picture opaque{2, 1, {}, {1, 2, 3, 4, 5, 6}, {}};
  const Picture translucent{2, 1, {}, {1, 2, 3, 4, 5, 6}, {128, 255}};
  struct Case {
    const char* name;
    // A reference, so the pictures named above must outlive the table.
    const Picture& picture;
    Bytes stored;
    Picture read;
  };
  // A palettised picture comes back as true colour: index 1 is stored as 60 50 40 0, and the
  // palette's alphas become the plane 0, 255, 0. An opaque picture is stored with alpha 255 but
  // read back without a plane, so it equals the original.
  const Case cases[] = {
      {"palettised", palettised, {60, 50, 40, 0, 30, 20, 10, 255, 60, 50, 40, 0},
       Picture{3, 1, {}, {40, 50, 60, 10, 20, 30, 40, 50, 60}, {0, 255, 0}}},
      {"opaque", opaque, {3, 2, 1, 255, 6, 5, 4, 255}, opaque},
      {"translucent", translucent, {3, 2, 1, 128, 6, 5, 4, 255}, translucent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes dds;
    std::string error;
    ASSERT_TRUE(EncodeDdsPicture(c.picture, dds, error)) << error;
    const std::optional<DdsTexture> texture = ParseDds(dds, error);
    ASSERT_TRUE(texture.has_value()) << error;
    EXPECT_EQ(texture->pixels, DdsPixels::kBgra32);
    EXPECT_EQ(texture->levels, std::vector<Bytes>{c.stored});
    const ReadResult read = DecodeDds(dds);
    ASSERT_EQ(read.outcome, Outcome::kPicture) << read.reason;
    EXPECT_EQ(read.picture, c.read);
  }

  Bytes out = {7};
  std::string error;
  // Index 1 points past a palette of one entry. The failure must come before the output is
  // touched, as the last check shows.
  EXPECT_FALSE(EncodeDdsPicture(Picture{2, 1, {{1, 2, 3, 255}}, {0, 1}, {}}, out, error));
  EXPECT_EQ(error, "index past the palette");
  EXPECT_EQ(out, Bytes{7});
}

}  // namespace
