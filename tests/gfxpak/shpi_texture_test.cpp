// The textures of the later games: block-compressed records, mipmap chains in
// both layouts, the records attached behind them, and DDS files out and in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "formats/picture/block_codec.h"
#include "formats/picture/dds_file.h"
#include "gfxpak/pack_entry.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_mipmaps.h"
#include "gfxpak/shpi_pixel_types.h"
#include "gfxpak_test_support.h"
#include "shpi_builder.h"
#include "test_support.h"

namespace {

namespace fp = formats::picture;
using gfxpak::PackEntry;
using shpi_test::Bytes;
using shpi_test::Fields;
using shpi_test::Record;

constexpr std::size_t kHeader = 16;

// A true-colour picture with an alpha plane: a diagonal gradient, a hard edge
// and a transparent corner, so that levels and blocks have something to keep.
fp::Picture Drawn(int width, int height) {
  fp::Picture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool edge = x > width / 2;
      p.pixels.push_back(static_cast<uint8_t>(255 * x / std::max(1, width - 1)));
      p.pixels.push_back(static_cast<uint8_t>(edge ? 200 : 40));
      p.pixels.push_back(static_cast<uint8_t>(255 * y / std::max(1, height - 1)));
      p.alpha.push_back(x < width / 4 && y < height / 4 ? 0 : 255);
    }
  }
  return p;
}

std::vector<uint8_t> RgbaOf(const fp::Picture& p) {
  std::vector<uint8_t> rgba;
  for (std::size_t i = 0; i < p.alpha.size(); ++i) {
    rgba.insert(rgba.end(), p.pixels.begin() + 3 * i, p.pixels.begin() + 3 * i + 3);
    rgba.push_back(p.alpha[i]);
  }
  return rgba;
}

// A name record and a hot-spot record, chained as the later packs chain them.
Bytes Attachments() {
  Bytes name = Record(0x70, 0, 0, 0, Bytes{'j', 'e', 'r', 's', 'e', 'y', 0, 0});
  shpi_test::Put24(name, 1, static_cast<uint32_t>(name.size()));
  const Bytes hot_spot = Record(0x7C, 0, 3, 4, {});
  name.insert(name.end(), hot_spot.begin(), hot_spot.end());
  return name;
}

// A record of `type` holding `levels` (the main picture's bytes first) in the
// layout asked for, field D announcing them, `attached` behind the last.
Bytes TextureRecord(int type, int width, int height, const std::vector<Bytes>& levels, bool padded,
                    const Bytes& attached, uint16_t other_d_bits = 0x045) {
  Bytes area;
  for (const Bytes& level : levels) {
    area.insert(area.end(), level.begin(), level.end());
    if (padded) area.resize((area.size() + 15) / 16 * 16, 0);
  }
  if (!padded) area.resize((area.size() + 3) / 4 * 4, 0);
  const uint16_t d = static_cast<uint16_t>(((levels.size() - 1) << 12) | other_d_bits);
  Bytes payload = area;
  payload.insert(payload.end(), attached.begin(), attached.end());
  return Record(type, attached.empty() ? 0 : static_cast<uint32_t>(kHeader + area.size()), width, height, payload,
                Fields{0x1111, 0x2222, 0x3333, d});
}

// The level chain of `rgba` (width x height) halved `mipmaps` times.
std::vector<std::vector<uint8_t>> Chain(std::vector<uint8_t> rgba, int width, int height, int mipmaps) {
  std::vector<std::vector<uint8_t>> chain{rgba};
  for (int n = 1; n <= mipmaps; ++n) {
    chain.push_back(gfxpak::HalveLevel(chain.back(), width, height));
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
  }
  return chain;
}

std::vector<uint8_t> DecodeLevel(const gfxpak::ShpiPixelType& type, std::span<const uint8_t> bytes, int width,
                                 int height) {
  gfxpak::Texels texels;
  texels.width = width;
  texels.height = height;
  type.decode(bytes, texels);
  return texels.rgba;
}

PackEntry Whole(const Bytes& record) {
  PackEntry entry;
  entry.name = "tex";
  entry.offset = 0;
  entry.size = static_cast<int64_t>(record.size());
  return entry;
}

// ---------------------------------------------------------------------------

TEST(ShpiMipmaps, TheRecordLengthShowsTheLayout) {
  const gfxpak::ShpiPixelType& dxt1 = *gfxpak::FindPixelType(0x60);
  const gfxpak::ShpiPixelType& bgra = *gfxpak::FindPixelType(0x7D);
  struct Case {
    const gfxpak::ShpiPixelType* type;
    int width, height, mipmaps;
    uint64_t area;
    std::optional<bool> padded;
  };
  // DXT1 8x8 with 3 mipmaps: levels of 32, 8, 8 and 8 bytes, end to end 56,
  // padded 32 + 16 + 16 + 16 = 80. 32-bit 4x4 with 2: 64, 16, 4: 84 or 96.
  for (const Case& c : std::vector<Case>{{&dxt1, 8, 8, 3, 56, false},
                                         {&dxt1, 8, 8, 3, 80, true},
                                         {&dxt1, 8, 8, 3, 64, false},  // room behind the end-to-end chain only
                                         {&dxt1, 8, 8, 3, 96, true},   // room behind both: the nearer end
                                         {&dxt1, 8, 8, 3, 40, std::nullopt},
                                         {&bgra, 4, 4, 2, 84, false},
                                         {&bgra, 4, 4, 2, 96, true},
                                         {&bgra, 4, 4, 2, 64, std::nullopt}}) {
    SCOPED_TRACE(c.area);
    EXPECT_EQ(gfxpak::FindLayout(*c.type, c.width, c.height, c.mipmaps, c.area), c.padded);
  }
  const gfxpak::MipChain chain = gfxpak::LayOutChain(dxt1, 8, 2, 3, true);
  ASSERT_EQ(chain.levels.size(), 4u);
  // 8x2, 4x1, 2x1, 1x1: each a block or two, each starting at a multiple of 16.
  EXPECT_EQ(chain.levels[1].width, 4);
  EXPECT_EQ(chain.levels[1].height, 1);
  EXPECT_EQ(chain.levels[3].offset, 48u);
  EXPECT_EQ(chain.end, 64u);
  EXPECT_EQ(gfxpak::MaxMipmaps(8, 2), 3);
  EXPECT_EQ(gfxpak::MaxMipmaps(1, 1), 0);
  EXPECT_EQ(gfxpak::WithMipmapCount(0x3045, 1), 0x1045);
}

TEST(ShpiMipmaps, HalvingWeighsColourByAlpha) {
  // One opaque red texel among three transparent green ones: the green lends
  // no colour, the alpha is the mean.
  const std::vector<uint8_t> square = {255, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0};
  EXPECT_EQ(gfxpak::HalveLevel(square, 2, 2), (std::vector<uint8_t>{255, 0, 0, 64}));
  // All transparent: the plain mean.
  const std::vector<uint8_t> clear = {200, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(gfxpak::HalveLevel(clear, 2, 2), (std::vector<uint8_t>{75, 0, 0, 0}));
  // A side of 1 halves the other side only; an odd side drops its last texel.
  const std::vector<uint8_t> column = {10, 10, 10, 255, 30, 30, 30, 255, 99, 99, 99, 255};
  EXPECT_EQ(gfxpak::HalveLevel(column, 1, 3), (std::vector<uint8_t>{20, 20, 20, 255}));
  EXPECT_EQ(gfxpak::HalveLevel(column, 3, 1), (std::vector<uint8_t>{20, 20, 20, 255}));
}

TEST(ShpiTexture, Dxt1BlocksDecodeWithTheirTransparentTexels) {
  // One block: colour 0 = 0x0000 (black) not greater than colour 1 = 0xFFFF
  // (white), so three colours and a transparent fourth; index rows 0 1 2 3.
  const Bytes block = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0xE4, 0xE4, 0xE4};
  const Bytes file = shpi_test::Build({{"tex", Record(0x60, 0, 4, 4, block)}}, {.id = "G344"});
  const auto entries = gfxpak::readshpidir(file, "t.fsh");
  ASSERT_TRUE(entries);
  const PackEntry& entry = entries->back();
  EXPECT_EQ(entry.label, "DXT1");
  EXPECT_TRUE(entry.classes & gfxpak::kEntryImage);
  gfxpak::DecodedImage image;
  gfxpak::RememberedPalette remembered;
  ASSERT_TRUE(gfxpak::decodeshpi(file, *entries, entry, image, remembered));
  EXPECT_EQ(image.type_label, "DXT1");
  EXPECT_EQ(image.type_code, "60");
  ASSERT_EQ(image.alpha.size(), 16u);
  EXPECT_EQ((std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 12)),
            (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 127, 127, 127, 0, 0, 0}));
  EXPECT_EQ((std::vector<uint8_t>(image.alpha.begin(), image.alpha.begin() + 4)),
            (std::vector<uint8_t>{255, 255, 255, 0}));
  // A texture of four colours has no alpha plane.
  const Bytes opaque = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  ASSERT_TRUE(gfxpak::decodeshpi(Record(0x60, 0, 4, 4, opaque), {}, Whole(Record(0x60, 0, 4, 4, opaque)), image,
                                 remembered));
  EXPECT_TRUE(image.alpha.empty());
  // Too short for its blocks: no image.
  const Bytes cut = Record(0x61, 0, 8, 4, Bytes(31, 0));
  EXPECT_FALSE(gfxpak::decodeshpi(cut, {}, Whole(cut), image, remembered));
}

TEST(ShpiTexture, RebuildKeepsTypeFieldsLayoutAndAttachments) {
  const fp::Picture picture = Drawn(8, 8);
  const std::vector<std::vector<uint8_t>> want = Chain(RgbaOf(picture), 8, 8, 3);
  for (const int type_code : {0x60, 0x61, 0x62, 0x7D, 0x7E}) {
    const gfxpak::ShpiPixelType& type = *gfxpak::FindPixelType(static_cast<uint8_t>(type_code));
    for (const bool padded : {false, true}) {
      SCOPED_TRACE(std::to_string(type_code) + (padded ? " padded" : " end to end"));
      // The original: some other picture's levels.
      std::vector<Bytes> old_levels;
      for (int n = 0; n <= 3; ++n) old_levels.push_back(Bytes(gfxpak::LevelBytes(type, 8 >> n, 8 >> n), 0x5A));
      const Bytes original = TextureRecord(type_code, 8, 8, old_levels, padded, Attachments());

      gfxpak_test::Printed out;
      const gfxpak::BuiltRecord built = gfxpak::buildrecord(original, picture, out.get());
      EXPECT_EQ(out.Text(), "");
      ASSERT_EQ(built.bytes.size(), original.size());
      EXPECT_EQ(built.bytes[0], type_code);
      EXPECT_TRUE(std::equal(original.begin() + 1, original.begin() + kHeader, built.bytes.begin() + 1));
      EXPECT_TRUE(std::equal(original.begin() + built.attachment, original.end(), built.bytes.begin() + built.attachment));
      // Every level from the new picture, each the halving of the one above,
      // encoded in the record's type.
      const gfxpak::MipChain chain = gfxpak::LayOutChain(type, 8, 8, 3, padded);
      for (std::size_t n = 0; n < chain.levels.size(); ++n) {
        const gfxpak::MipLevel& level = chain.levels[n];
        gfxpak::Texels halved;
        halved.width = level.width;
        halved.height = level.height;
        halved.rgba = want[n];
        const Bytes expected = type.encode(halved);
        EXPECT_EQ(Bytes(built.bytes.begin() + kHeader + level.offset,
                        built.bytes.begin() + kHeader + level.offset + level.bytes),
                  expected)
            << "level " << n;
      }
      // What a 32-bit level holds is the halving itself.
      if (type_code == 0x7D) {
        const gfxpak::MipLevel& last = chain.levels.back();
        EXPECT_EQ(DecodeLevel(type, std::span(built.bytes).subspan(kHeader + last.offset, last.bytes), 1, 1), want[3]);
      }
    }
  }
}

TEST(ShpiTexture, ASmallerPictureKeepsTheLevelsItsSizeAllows) {
  const gfxpak::ShpiPixelType& dxt5 = *gfxpak::FindPixelType(0x62);
  std::vector<Bytes> levels;
  for (int n = 0; n <= 3; ++n) levels.push_back(Bytes(gfxpak::LevelBytes(dxt5, 8 >> n, 8 >> n), 0));
  const Bytes original = TextureRecord(0x62, 8, 8, levels, true, Attachments());
  struct Case {
    int width, height;
    int mipmaps;
  };
  // 4x2 allows two levels below it; 16x16 takes the original's three.
  for (const Case& c : std::vector<Case>{{4, 2, 2}, {16, 16, 3}}) {
    gfxpak_test::Printed out;
    const gfxpak::BuiltRecord built = gfxpak::buildrecord(original, Drawn(c.width, c.height), out.get());
    EXPECT_EQ(out.Text(), "WARNING: size mismatch (orig 8x8, new " + std::to_string(c.width) + "x" +
                              std::to_string(c.height) + ")\n");
    const uint16_t d = static_cast<uint16_t>(built.bytes[14] | built.bytes[15] << 8);
    EXPECT_EQ(d, (c.mipmaps << 12) | 0x045);
    EXPECT_EQ(static_cast<uint64_t>(built.attachment),
              kHeader + gfxpak::LayOutChain(dxt5, c.width, c.height, c.mipmaps, true).end);
  }
}

TEST(ShpiTexture, AFieldDWithoutLevelsBehindItIsLeftAsItWas) {
  // The older games' packs may hold anything in field D: a 2x2 32-bit image
  // whose record has room for its main picture only.
  const Bytes original = Record(0x7D, 0, 2, 2, Bytes(16, 0x33), Fields{0, 0, 0, 0xF00F});
  gfxpak_test::Printed out;
  const gfxpak::BuiltRecord built = gfxpak::buildrecord(original, Drawn(2, 2), out.get());
  EXPECT_EQ(built.bytes.size(), original.size());
  EXPECT_EQ(built.bytes[15], 0xF0);
  gfxpak::DecodedImage image;
  gfxpak::RememberedPalette remembered;
  EXPECT_TRUE(gfxpak::decodeshpi(original, {}, Whole(original), image, remembered));
}

TEST(ShpiTexture, PalettisedLevelsGoThroughThePalette) {
  // A checkerboard of black and white over a palette with a mid grey: the
  // level below is grey.
  fp::Picture board;
  board.width = board.height = 4;
  board.palette.assign(256, fp::Colour{0, 0, 0, 255});
  board.palette[1] = {255, 255, 255, 255};
  board.palette[2] = {128, 128, 128, 255};
  for (int i = 0; i < 16; ++i) board.pixels.push_back(static_cast<uint8_t>((i + i / 4) % 2));
  const Bytes record = gfxpak::NewRecord(0x7B, board, 2);
  ASSERT_EQ(record.size(), kHeader + 16 + 4 + 4);  // 16 + 4 + 1 bytes, rounded up to 4
  EXPECT_EQ(record[15] >> 4, 2);
  EXPECT_EQ((Bytes(record.begin() + kHeader + 16, record.begin() + kHeader + 21)), (Bytes{2, 2, 2, 2, 2}));
}

TEST(ShpiTexture, DdsOutAndInKeepsBlocksAndLevels) {
  const fp::Picture picture = Drawn(16, 8);
  const std::vector<std::vector<uint8_t>> chain = Chain(RgbaOf(picture), 16, 8, 4);
  for (const bool padded : {false, true}) {
    SCOPED_TRACE(padded);
    std::vector<Bytes> levels;
    for (int n = 0; n <= 4; ++n) {
      levels.push_back(fp::EncodeBlocks(fp::BlockFormat::kDxt5, std::max(1, 16 >> n), std::max(1, 8 >> n), chain[n]));
    }
    const Bytes original = TextureRecord(0x62, 16, 8, levels, padded, Attachments());
    gfxpak::RememberedPalette remembered;
    const std::optional<fp::DdsTexture> texture = gfxpak::RecordTexture(original, {}, Whole(original), remembered);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixels, fp::DdsPixels::kDxt5);
    EXPECT_EQ(texture->levels, levels);

    // Through a DDS file and back: the very bytes.
    Bytes dds;
    std::string error;
    ASSERT_TRUE(fp::EncodeDds(*texture, dds, error)) << error;
    const std::optional<fp::DdsTexture> read = fp::ParseDds(dds, error);
    ASSERT_TRUE(read) << error;
    const fp::ReadResult decoded = fp::DecodeDds(dds);
    ASSERT_EQ(decoded.outcome, fp::ReadResult::Outcome::kPicture);
    gfxpak_test::Printed out;
    const gfxpak::BuiltRecord built = gfxpak::buildrecord(original, decoded.picture, out.get(), &*read);
    EXPECT_EQ(built.bytes, original);
  }

  // Uncompressed types go out as 32-bit colours, every level.
  const gfxpak::ShpiPixelType& rgb = *gfxpak::FindPixelType(0x7F);
  std::vector<Bytes> levels;
  for (int n = 0; n <= 2; ++n) levels.push_back(Bytes(gfxpak::LevelBytes(rgb, 4 >> n, 4 >> n), static_cast<uint8_t>(n)));
  const Bytes original = TextureRecord(0x7F, 4, 4, levels, false, {});
  gfxpak::RememberedPalette remembered;
  const std::optional<fp::DdsTexture> texture = gfxpak::RecordTexture(original, {}, Whole(original), remembered);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->pixels, fp::DdsPixels::kBgra32);
  ASSERT_EQ(texture->levels.size(), 3u);
  EXPECT_EQ(texture->levels[2], (Bytes{2, 2, 2, 255}));
}

// As a modder works: list, extract, put the picture back unchanged, and the
// same through a DDS file, which gives the record back byte for byte.
TEST(ShpiTexture, ExtractThenReplaceKeepsTheRecord) {
  gfxpak_test::InScratchFolder scratch;
  const std::filesystem::path dir = scratch.dir().path();
  const fp::Picture picture = Drawn(16, 16);
  const std::vector<std::vector<uint8_t>> chain = Chain(RgbaOf(picture), 16, 16, 4);
  std::vector<Bytes> levels;
  for (int n = 0; n <= 4; ++n) {
    levels.push_back(fp::EncodeBlocks(fp::BlockFormat::kDxt1, std::max(1, 16 >> n), std::max(1, 16 >> n), chain[n]));
  }
  const Bytes record = TextureRecord(0x60, 16, 16, levels, true, Attachments());
  const Bytes file = shpi_test::Build({{"----", Bytes(8, 0), std::nullopt, false}, {"jrsy", record}}, {.id = "G354"});
  auto write = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
  };
  auto read = [&](const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };
  auto record_of = [&](const std::string& name) {
    const Bytes bytes = read(name);
    const auto entries = gfxpak::readshpidir(bytes, name);
    EXPECT_TRUE(entries);
    if (!entries) return Bytes{};
    const PackEntry& e = entries->back();
    return Bytes(bytes.begin() + e.offset, bytes.begin() + e.offset + e.size);
  };
  write("tex.fsh", file);

  EXPECT_NE(gfxpak_test::RunGfxpak(dir, {"-l", "tex.fsh"}).output.find("jrsy 16*16 (DXT1)"), std::string::npos);
  gfxpak_test::RunGfxpak(dir, {"-e", "tex.fsh"});
  gfxpak_test::RunGfxpak(dir, {"-edds", "tex.fsh"});
  ASSERT_TRUE(std::filesystem::exists(dir / "jrsy.png"));
  ASSERT_TRUE(std::filesystem::exists(dir / "jrsy.dds"));

  gfxpak_test::RunGfxpak(dir, {"-r", "tex.fsh", "jrsy.png", "jrsy"});
  const Bytes again = record_of("tex.fsh");
  ASSERT_EQ(again.size(), record.size());
  EXPECT_TRUE(std::equal(record.begin(), record.begin() + kHeader, again.begin()));  // type, offsets, fields
  const std::size_t attachment = record[1] | record[2] << 8;
  EXPECT_TRUE(std::equal(record.begin() + attachment, record.end(), again.begin() + attachment));

  write("tex.fsh", file);
  gfxpak_test::RunGfxpak(dir, {"-r", "tex.fsh", "jrsy.dds", "jrsy"});
  EXPECT_EQ(record_of("tex.fsh"), record);
}

}  // namespace
