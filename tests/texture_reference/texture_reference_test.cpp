// Block-compressed SHPI records against ImageMagick, which runs on the host:
// it writes DXT1 and DXT5 files with mipmaps and decodes every level of them
// (make_fixtures.sh); this program (natively, or under Wine in the Windows
// build) puts those blocks into records and decodes them, makes records of its
// own through gfxpak and leaves them as DDS files beside the pictures gfxpak
// extracts from them, and does the same for the textures of a real pack; the
// host decodes those DDS files with ImageMagick in turn
// (tests/support/check_written_pictures.sh).
// The fixture folder comes from the command line or MORVU_TEXTURE_FIXTURES;
// without a manifest in it the tests skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/picture/block_codec.h"
#include "formats/picture/dds_file.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_entry.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_mipmaps.h"
#include "gfxpak/shpi_pixel_types.h"
#include "gfxpak/shpi_writer.h"
#include "gfxpak/streams.h"
#include "gfxpak_test_support.h"
#include "platform/file.h"
#include "reference_fixtures.h"
#include "shpi_builder.h"
#include "test_support.h"

#ifndef TEXTURE_REFERENCE_BUILD
#define TEXTURE_REFERENCE_BUILD "unnamed"
#endif

namespace {

namespace fp = formats::picture;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using gfxpak::PackEntry;
using testing_support::Compare;
using testing_support::Describe;
using testing_support::Difference;
using Entry = testing_support::FixtureEntry;

constexpr std::size_t kHeader = 16;

// What a test compared, for the line it prints at the end.
struct Tally {
  std::size_t records = 0;
  std::size_t levels = 0;
  std::size_t pixels = 0;
  int worst = 0;

  void Add(const Difference& d) {
    ++levels;
    pixels += d.pixels;
    worst = std::max(worst, d.max);
  }
};

// Red, green, blue and alpha a pixel of a true-colour picture (opaque without
// an alpha plane).
Bytes Rgba(const fp::Picture& picture) {
  const Bytes rgb = fp::Colours(picture);
  const Bytes alpha = fp::PixelAlpha(picture);
  Bytes out;
  out.reserve(rgb.size() / 3 * 4);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    out.insert(out.end(), rgb.begin() + static_cast<std::ptrdiff_t>(3 * i),
               rgb.begin() + static_cast<std::ptrdiff_t>(3 * i + 3));
    out.push_back(alpha.empty() ? 255 : alpha[i]);
  }
  return out;
}

int Side(int side, int level) { return std::max(1, side >> level); }

std::size_t BlockBytesOf(const std::string& kind) { return kind == "dxt1" ? 8 : 16; }

// The bytes of a level of DXT blocks, counted here rather than asked of the
// code under test: whole blocks across and down.
std::size_t LevelSize(std::size_t block, int width, int height) {
  return static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4) * block;
}

// A name record and a hot-spot record, chained as the later packs chain them
// behind a texture.
Bytes Attachments() {
  Bytes name = shpi_test::Record(0x70, 0, 0, 0, Bytes{'c', 'r', 'e', 's', 't', 0, 0, 0});
  shpi_test::Put24(name, 1, static_cast<uint32_t>(name.size()));
  const Bytes hot_spot = shpi_test::Record(0x7C, 0, 5, 9, {});
  name.insert(name.end(), hot_spot.begin(), hot_spot.end());
  return name;
}

// `record` with `attached` chained behind its pixel area.
Bytes Attach(Bytes record, const Bytes& attached) {
  if (attached.empty()) return record;
  shpi_test::Put24(record, 1, static_cast<uint32_t>(record.size()));
  record.insert(record.end(), attached.begin(), attached.end());
  return record;
}

// A record of `type` holding `levels` (the main picture's first) end to end or
// each at a multiple of 16, field D announcing the mipmaps, as the game's
// textures are laid out; the attachments, when asked for, behind.
Bytes TextureRecord(uint8_t type, int width, int height, const std::vector<Bytes>& levels, bool padded,
                    bool attached) {
  Bytes area;
  for (const Bytes& level : levels) {
    area.insert(area.end(), level.begin(), level.end());
    if (padded) area.resize((area.size() + 15) / 16 * 16, 0);
  }
  area.resize((area.size() + 3) / 4 * 4, 0);
  const auto d = static_cast<uint16_t>((levels.size() - 1) << 12);
  const Bytes record = shpi_test::Record(type, 0, width, height, area, shpi_test::Fields{0, 0, 0, d});
  return Attach(record, attached ? Attachments() : Bytes{});
}

// The little-endian 16-bit colour end points of every DXT1-style colour block
// in `blocks`: how many there are, and how many are in three-colour mode
// (first end point not above the second), which decoders must blend by halves.
struct ColourModes {
  std::size_t blocks = 0;
  std::size_t three_colour = 0;
};

void CountModes(std::span<const uint8_t> blocks, std::size_t block_bytes, ColourModes& modes) {
  const std::size_t colour_at = block_bytes - 8;
  for (std::size_t at = 0; at + block_bytes <= blocks.size(); at += block_bytes) {
    const int c0 = blocks[at + colour_at] | blocks[at + colour_at + 1] << 8;
    const int c1 = blocks[at + colour_at + 2] | blocks[at + colour_at + 3] << 8;
    ++modes.blocks;
    if (c0 <= c1) ++modes.three_colour;
  }
}

class TextureReference : public testing_support::ReferenceFixtures {
 protected:
  TextureReference() : ReferenceFixtures("texture", "MORVU_TEXTURE_FIXTURES") {}

  // The folder this build leaves its files in for check_written_pictures.sh,
  // emptied once a run; each test lists its files there in an expected-*.txt of
  // its own.
  std::string Written() const {
    static bool emptied = false;
    const std::string written = folder_ + "/written-" TEXTURE_REFERENCE_BUILD;
    if (!emptied) {
      std::error_code ec;
      fs::remove_all(written, ec);
      emptied = true;
    }
    std::error_code ec;
    fs::create_directories(written, ec);
    EXPECT_TRUE(fs::is_directory(written)) << written << ": " << ec.message();
    return written;
  }
};

// The file listing check_written_pictures.sh reads: a DDS file, its size, and
// the picture it must decode to (a PNG gfxpak extracted, or our own decoding as
// raw RGBA).
struct Listing {
  std::string text;
  void Add(const std::string& dds, const std::string& reference, int width, int height) {
    text += dds + "\tDDS\t" + std::to_string(width) + "\t" + std::to_string(height) + "\t" + reference + "\n";
  }
};

// ---------------------------------------------------------------------------
// ImageMagick's blocks in our records.

TEST_F(TextureReference, ImageMagicksBlocksInRecordsDecodeAsImageMagickDecodesThem) {
  std::printf("%s\n", tools_.c_str());
  const std::vector<Entry> files = Of("im");
  ASSERT_FALSE(files.empty());
  Tally tally;
  for (const Entry& file : files) {
    SCOPED_TRACE(file.file);
    const Bytes dds = Read(file.file);
    const std::size_t block = BlockBytesOf(file.kind);
    const uint8_t type_code = file.kind == "dxt1" ? gfxpak::kShpiDxt1 : gfxpak::kShpiDxt5;
    const gfxpak::ShpiPixelType& type = *gfxpak::FindPixelType(type_code);
    std::vector<Bytes> levels;
    std::size_t at = 128;
    for (int n = 0; n < file.levels; ++n) {
      const std::size_t size = LevelSize(block, Side(file.width, n), Side(file.height, n));
      ASSERT_LE(at + size, dds.size());
      levels.emplace_back(dds.begin() + static_cast<std::ptrdiff_t>(at),
                          dds.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
    }
    std::vector<Bytes> want;
    for (int n = 0; n < file.levels; ++n)
      want.push_back(Read(n == 0 ? file.file + ".rgba" : file.file.substr(0, file.file.size() - 4) + "." +
                                                          std::to_string(n) + ".rgba"));

    // Both layouts, with and without records attached, in one pack as the game
    // has them: sized by the entry after, or by the attachment.
    struct Variant {
      const char* name;
      bool padded;
      bool attached;
    };
    constexpr Variant kVariants[] = {{"e", false, false}, {"ea", false, true}, {"p", true, false}, {"pa", true, true}};
    std::vector<gfxpak::ShpiItem> items;
    for (const Variant& v : kVariants)
      items.push_back({TextureRecord(type_code, file.width, file.height, levels, v.padded, v.attached), v.name});
    const Bytes pack = gfxpak::BuildShpi(items, "G344");
    const std::optional<std::vector<PackEntry>> entries = gfxpak::readshpidir(pack, "im.fsh");
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), std::size(kVariants));

    for (std::size_t i = 0; i < entries->size(); ++i) {
      const PackEntry& entry = (*entries)[i];
      const Variant& v = kVariants[i];
      SCOPED_TRACE(v.name);
      EXPECT_EQ(entry.label, file.kind == "dxt1" ? "DXT1" : "DXT5");
      EXPECT_EQ(entry.width, file.width);
      EXPECT_EQ(entry.height, file.height);
      gfxpak::DecodedImage image;
      gfxpak::RememberedPalette remembered;
      ASSERT_TRUE(gfxpak::decodeshpi(pack, *entries, entry, image, remembered));
      ++tally.records;
      ASSERT_EQ(image.width, file.width);
      ASSERT_EQ(image.height, file.height);
      Difference d = Compare(Rgba(image), want[0], file.width);
      EXPECT_EQ(d.pixels_off, 0u) << "main picture: " << Describe(d);
      tally.Add(d);

      // Every level as the DDS export takes it, and as the pixel table
      // decodes it where the layout puts it.
      const std::optional<fp::DdsTexture> texture = gfxpak::RecordTexture(pack, *entries, entry, remembered);
      ASSERT_TRUE(texture.has_value());
      ASSERT_EQ(texture->levels.size(), levels.size());
      const gfxpak::MipChain chain = gfxpak::LayOutChain(type, file.width, file.height, file.levels - 1, v.padded);
      ASSERT_EQ(chain.levels.size(), levels.size());
      const std::span<const uint8_t> record(pack.data() + entry.offset, static_cast<std::size_t>(entry.size));
      for (std::size_t n = 1; n < levels.size(); ++n) {
        SCOPED_TRACE("level " + std::to_string(n));
        const int w = Side(file.width, static_cast<int>(n)), h = Side(file.height, static_cast<int>(n));
        EXPECT_EQ(texture->levels[n], levels[n]);
        d = Compare(fp::DecodeDdsLevel(*texture, n), want[n], w);
        EXPECT_EQ(d.pixels_off, 0u) << Describe(d);
        tally.Add(d);

        gfxpak::Texels texels;
        texels.width = w;
        texels.height = h;
        ASSERT_LE(kHeader + chain.levels[n].offset + chain.levels[n].bytes, record.size());
        type.decode(record.subspan(kHeader + chain.levels[n].offset, chain.levels[n].bytes), texels);
        d = Compare(texels.rgba, want[n], w);
        EXPECT_EQ(d.pixels_off, 0u) << "pixel table: " << Describe(d);
        tally.Add(d);
      }
    }
  }
  std::printf("ImageMagick's blocks: %zu records decoded, %zu levels and %zu pixels compared, largest difference %d\n",
              tally.records, tally.levels, tally.pixels, tally.worst);
}

// ---------------------------------------------------------------------------
// Our blocks for ImageMagick.

struct TextureType {
  uint8_t code;
  char digit;  // in the entry names
  fp::DdsPixels pixels;
  const char* label;
};

constexpr TextureType kTypes[] = {
    {gfxpak::kShpiDxt1, '1', fp::DdsPixels::kDxt1, "DXT1"},
    {gfxpak::kShpiDxt3, '3', fp::DdsPixels::kDxt3, "DXT3"},
    {gfxpak::kShpiDxt5, '5', fp::DdsPixels::kDxt5, "DXT5"},
};

// The pictures the host made, loaded as gfxpak loads them.
std::optional<fp::Picture> LoadSource(const Bytes& png) {
  fp::Picture picture;
  gfxpak_test::Printed printed;
  try {
    if (!gfxpak::loadpicture(png, picture, printed.get())) return std::nullopt;
  } catch (const gfxpak::FatalError& e) {
    ADD_FAILURE() << e.what();
    return std::nullopt;
  }
  return picture;
}

TEST_F(TextureReference, OurBlocksAreLeftForImageMagickWithThePicturesExtracted) {
  const std::string written = Written();
  const std::string folder = written + "/ours";
  ASSERT_TRUE(fs::create_directories(folder));
  const std::vector<Entry> sources = Of("source");
  ASSERT_FALSE(sources.empty());

  // Per source and type: a record to be replaced by the source picture with
  // gfxpak -r, end to end (e) and padded (p), modelled on another picture of
  // the same size, and one made by NewRecord from the source itself (n). Every
  // other source's records carry attachments.
  std::vector<gfxpak::ShpiItem> items;
  std::vector<std::string> replace = {"-r", "pack.fsh"};
  struct Made {
    std::string name;
    const TextureType* type;
    int width, height;
  };
  std::vector<Made> made;
  for (std::size_t s = 0; s < sources.size(); ++s) {
    const Entry& source = sources[s];
    SCOPED_TRACE(source.file);
    const Bytes png = Read(source.file);
    std::string png_name = "source";
    png_name += std::to_string(s) + ".png";
    ASSERT_TRUE(platform::WriteWholeFile(folder + "/" + png_name, png));
    const std::optional<fp::Picture> picture = LoadSource(png);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->width, source.width);
    ASSERT_EQ(picture->height, source.height);
    fp::Picture grey{source.width, source.height, {}, {}, {}};
    grey.pixels.assign(static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) * 3, 128);
    const int mipmaps = gfxpak::MaxMipmaps(source.width, source.height);
    const Bytes attached = s % 2 == 0 ? Attachments() : Bytes{};
    for (const TextureType& type : kTypes) {
      const std::string stem = std::string(1, static_cast<char>('a' + s)) + type.digit;
      items.push_back({Attach(gfxpak::NewRecord(type.code, grey, mipmaps, false), attached), stem + "e"});
      items.push_back({Attach(gfxpak::NewRecord(type.code, grey, mipmaps, true), attached), stem + "p"});
      items.push_back({Attach(gfxpak::NewRecord(type.code, *picture, mipmaps, false), attached), stem + "n"});
      replace.insert(replace.end(), {png_name, stem + "e", png_name, stem + "p"});
      for (const char* layout : {"e", "p", "n"}) made.push_back({stem + layout, &type, source.width, source.height});
    }
  }
  ASSERT_TRUE(platform::WriteWholeFile(folder + "/pack.fsh", gfxpak::BuildShpi(items, "G344")));

  gfxpak_test::RunGfxpak(folder, replace);
  const std::string listed = gfxpak_test::RunGfxpak(folder, {"-l", "pack.fsh"}).output;
  gfxpak_test::RunGfxpak(folder, {"-edds", "pack.fsh"});
  gfxpak_test::RunGfxpak(folder, {"-e", "pack.fsh"});

  Listing listing;
  Tally tally;
  ColourModes dxt1, dxt35;
  for (const Made& m : made) {
    SCOPED_TRACE(m.name);
    EXPECT_NE(listed.find(" " + m.name + " " + std::to_string(m.width) + "*" + std::to_string(m.height) + " (" +
                          m.type->label + ")\n"),
              std::string::npos)
        << listed;
    Bytes dds, png;
    ASSERT_TRUE(platform::ReadWholeFile(folder + "/" + m.name + ".dds", dds));
    ASSERT_TRUE(platform::ReadWholeFile(folder + "/" + m.name + ".png", png));
    std::string error;
    const std::optional<fp::DdsTexture> texture = fp::ParseDds(dds, error);
    ASSERT_TRUE(texture.has_value()) << error;
    EXPECT_EQ(texture->pixels, m.type->pixels);
    ASSERT_EQ(static_cast<int>(texture->levels.size()), 1 + gfxpak::MaxMipmaps(m.width, m.height));
    ++tally.records;

    // Our own reading of the two agrees before the host is asked.
    const std::optional<fp::Picture> extracted = LoadSource(png);
    ASSERT_TRUE(extracted.has_value());
    const Difference d = Compare(fp::DecodeDdsLevel(*texture, 0), Rgba(*extracted), m.width);
    EXPECT_EQ(d.pixels_off, 0u) << Describe(d);
    tally.Add(d);
    listing.Add("ours/" + m.name + ".dds", "ours/" + m.name + ".png", m.width, m.height);

    // The levels below, each in a DDS file of its own, beside our decoding.
    for (std::size_t n = 0; n < texture->levels.size(); ++n) {
      CountModes(texture->levels[n], m.type->pixels == fp::DdsPixels::kDxt1 ? 8 : 16,
                 m.type->pixels == fp::DdsPixels::kDxt1 ? dxt1 : dxt35);
      if (n == 0) continue;
      fp::DdsTexture alone;
      alone.pixels = texture->pixels;
      alone.width = Side(m.width, static_cast<int>(n));
      alone.height = Side(m.height, static_cast<int>(n));
      alone.levels = {texture->levels[n]};
      Bytes level_dds;
      ASSERT_TRUE(fp::EncodeDds(alone, level_dds, error)) << error;
      const std::string stem = "ours/" + m.name + "." + std::to_string(n);
      ASSERT_TRUE(platform::WriteWholeFile(written + "/" + stem + ".dds", level_dds));
      ASSERT_TRUE(platform::WriteWholeFile(written + "/" + stem + ".rgba", fp::DecodeDdsLevel(*texture, n)));
      listing.Add(stem + ".dds", stem + ".rgba", alone.width, alone.height);
    }
  }
  ASSERT_TRUE(platform::WriteWholeFile(written + "/expected-ours.txt", Bytes(listing.text.begin(), listing.text.end())));
  std::printf("our blocks: %zu records extracted, %zu main pictures and %zu pixels agree with the DDS export\n",
              tally.records, tally.levels, tally.pixels);
  // Three-colour blocks halve their end points where four-colour ones take
  // thirds: the host's comparison covers both only when both were written.
  std::printf("DXT1 colour blocks written: %zu, %zu of them in three-colour mode; DXT3 and DXT5: %zu, %zu\n",
              dxt1.blocks, dxt1.three_colour, dxt35.blocks, dxt35.three_colour);
  EXPECT_GT(dxt1.three_colour, 0u);
}

// ---------------------------------------------------------------------------
// The textures of a real pack.

uint32_t Le32(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void PutLe32(Bytes& bytes, std::size_t at, uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A DDS header of our own for one level of DXT1 blocks, written field by field
// so that the host reads the record's blocks without our DDS writer between.
Bytes Dxt1Dds(int width, int height, std::span<const uint8_t> blocks) {
  // Made at its final size: growing the header by the blocks draws false
  // bounds warnings from the optimising cross compiler.
  Bytes dds(128 + blocks.size(), 0);
  std::copy_n("DDS ", 4, dds.begin());
  PutLe32(dds, 4, 124);
  PutLe32(dds, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
  PutLe32(dds, 12, static_cast<uint32_t>(height));
  PutLe32(dds, 16, static_cast<uint32_t>(width));
  PutLe32(dds, 20, static_cast<uint32_t>(blocks.size()));
  PutLe32(dds, 76, 32);  // pixel format: its size, then a four-character code
  PutLe32(dds, 80, 0x4);
  std::copy_n("DXT1", 4, dds.begin() + 84);
  PutLe32(dds, 108, 0x1000);  // a texture
  std::copy(blocks.begin(), blocks.end(), dds.begin() + 128);
  return dds;
}

// The packed SHPI files among a DBPF container's entries: each entry a 32-bit
// length and a packed stream, unpacked by gfxpak's own stream code.
std::vector<Bytes> ShpiPacksIn(const Bytes& container) {
  std::vector<Bytes> packs;
  if (container.size() < 44 || !std::equal(container.begin(), container.begin() + 4, "DBPF")) {
    ADD_FAILURE() << "no DBPF container";
    return packs;
  }
  const uint32_t count = Le32(container, 36), index = Le32(container, 40);
  if (index > container.size() || count > (container.size() - index) / 20) {
    ADD_FAILURE() << "index of " << count << " entries at " << index << " runs past the end";
    return packs;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t at = index + 20 * std::size_t{i};
    const uint32_t offset = Le32(container, at + 12), size = Le32(container, at + 16);
    if (offset > container.size() || size > container.size() - offset) {
      ADD_FAILURE() << "entry " << i << " runs past the end";
      continue;
    }
    const std::span<const uint8_t> entry(container.data() + offset, size);
    if (size < 4 + gfxpak::kStreamHeaderSize || entry[4] != gfxpak::kRefPackKind || entry[5] != 0xFB) continue;
    Bytes unpacked;
    try {
      unpacked = gfxpak::unpackstream(entry.subspan(4), "entry " + std::to_string(i));
    } catch (const gfxpak::FatalError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    if (unpacked.size() >= 4 && std::equal(unpacked.begin(), unpacked.begin() + 4, "SHPI"))
      packs.push_back(std::move(unpacked));
  }
  return packs;
}

TEST_F(TextureReference, RealTexturesExtractAsImageMagickShowsTheirBlocks) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  Bytes container;
  const std::string path = testing_support::RealDataPath("refpack_in_containers/sc4_islands_burgers.SC4Model");
  ASSERT_TRUE(platform::ReadWholeFile(path, container)) << path;
  const std::vector<Bytes> packs = ShpiPacksIn(container);
  ASSERT_EQ(packs.size(), 28u);

  const std::string written = Written();
  Listing listing;
  Tally tally;
  std::size_t transparent = 0;
  for (std::size_t p = 0; p < packs.size(); ++p) {
    const std::string sub = "real" + std::to_string(p);
    SCOPED_TRACE(sub);
    const Bytes& pack = packs[p];
    gfxpak::ShpiHeader header;
    const std::optional<std::vector<PackEntry>> entries = gfxpak::readshpidir(pack, "pack.fsh", &header);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(header.directory_id, "G344");
    // The 8 bytes between the directory and the record, then the texture.
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ(entries->front().name, "----");
    EXPECT_EQ(entries->front().size, 8);
    const PackEntry& entry = entries->back();
    const std::span<const uint8_t> record(pack.data() + entry.offset, static_cast<std::size_t>(entry.size));
    ASSERT_GE(record.size(), kHeader);
    EXPECT_EQ(record[0], gfxpak::kShpiDxt1);
    EXPECT_EQ(entry.label, "DXT1");
    const int width = entry.width, height = entry.height;
    EXPECT_TRUE(width >= 1 && width <= 256 && height >= 1 && height <= 256) << width << " x " << height;
    EXPECT_EQ(gfxpak::MipmapCount(static_cast<uint16_t>(record[14] | record[15] << 8)), 0);
    const std::size_t blocks = LevelSize(8, width, height);
    ASSERT_GE(record.size(), kHeader + blocks);

    gfxpak::DecodedImage image;
    gfxpak::RememberedPalette remembered;
    ASSERT_TRUE(gfxpak::decodeshpi(pack, *entries, entry, image, remembered));
    ++tally.records;
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    transparent += image.alpha.empty() ? 0 : 1;

    const std::string folder = written + "/" + sub;
    ASSERT_TRUE(fs::create_directories(folder));
    ASSERT_TRUE(platform::WriteWholeFile(folder + "/pack.fsh", pack));
    const std::string listed = gfxpak_test::RunGfxpak(folder, {"-l", "pack.fsh"}).output;
    EXPECT_NE(listed.find(" " + entry.name + " " + std::to_string(width) + "*" + std::to_string(height) + " (DXT1)\n"),
              std::string::npos)
        << listed;
    gfxpak_test::RunGfxpak(folder, {"-e", "pack.fsh"});
    gfxpak_test::RunGfxpak(folder, {"-edds", "pack.fsh"});

    // The export keeps the record's blocks as they are.
    Bytes dds, png;
    ASSERT_TRUE(platform::ReadWholeFile(folder + "/" + entry.name + ".dds", dds));
    ASSERT_TRUE(platform::ReadWholeFile(folder + "/" + entry.name + ".png", png));
    std::string error;
    const std::optional<fp::DdsTexture> texture = fp::ParseDds(dds, error);
    ASSERT_TRUE(texture.has_value()) << error;
    ASSERT_EQ(texture->levels.size(), 1u);
    EXPECT_TRUE(std::equal(texture->levels[0].begin(), texture->levels[0].end(), record.begin() + kHeader,
                           record.begin() + static_cast<std::ptrdiff_t>(kHeader + blocks)));
    const std::optional<fp::Picture> extracted = LoadSource(png);
    ASSERT_TRUE(extracted.has_value());
    const Difference d = Compare(Rgba(image), Rgba(*extracted), width);
    EXPECT_EQ(d.pixels_off, 0u) << Describe(d);
    tally.Add(d);

    ASSERT_TRUE(platform::WriteWholeFile(folder + "/wrapped.dds", Dxt1Dds(width, height, record.subspan(kHeader, blocks))));
    listing.Add(sub + "/" + entry.name + ".dds", sub + "/" + entry.name + ".png", width, height);
    listing.Add(sub + "/wrapped.dds", sub + "/" + entry.name + ".png", width, height);
  }
  ASSERT_TRUE(platform::WriteWholeFile(written + "/expected-real.txt", Bytes(listing.text.begin(), listing.text.end())));
  std::printf("real textures: %zu records decoded and extracted (%zu with transparent texels), %zu pixels agree "
              "with the picture extracted\n",
              tally.records, transparent, tally.pixels);
}

}  // namespace
