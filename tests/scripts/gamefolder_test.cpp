// The generated game folder: real archives where the scripts look for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive_check.h"
#include "formats/picture/dds_file.h"
#include "gamefolder/gamefolder.h"
#include "gfxpak/pack_path.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_layout.h"
#include "gfxpak/shpi_mipmaps.h"
#include "gfxpak/shpi_pixel_types.h"
#include "platform/bytes.h"
#include "run_program.h"
#include "script_tables.h"
#include "test_support.h"

namespace {

using archive_check::In;
using archive_check::Load;
using testing_support::TempDir;

// The sample packs as gfxpak's paths name them.
constexpr const char kTeamPack[] = "samples\\pictures.viv\\team.fsh";
constexpr const char kLogoPack[] = "samples\\pictures.viv\\logo.fsh";

TEST(GameFolder, HoldsEveryArchiveAndFileTheScriptsName) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(gamefolder::Generate(dir.Str(), {.loose_files = true}, error)) << error;

  for (std::string_view path : script_tables::kHeaderArchives) {
    const archive_check::Archive a = Load(In(dir.path(), path));
    ASSERT_TRUE(a.opened) << path;
    EXPECT_FALSE(a.packed_whole) << path;  // the header generator reads them as they lie
    EXPECT_GE(a.entries.size(), 1u) << path;
  }
  for (const auto& import : script_tables::kRefreshImports) {
    EXPECT_TRUE(Load(In(dir.path(), import.archive)).opened) << import.archive;
    if (import.source.find(".bh") == std::string_view::npos) {
      EXPECT_TRUE(std::filesystem::is_regular_file(In(dir.path(), import.source))) << import.source;
    }
  }
  EXPECT_TRUE(Load(In(dir.path(), "preload\\czonegoalies.viv")).opened);
  EXPECT_TRUE(Load(In(dir.path(), "preload\\gmisc.viv")).packed_whole);
  // The database archive as the installer delivers it: the length field big-endian.
  const archive_check::Bytes db = archive_check::ReadFile(In(dir.path(), "db\\db.viv"));
  EXPECT_EQ(platform::LoadBE32(&db[formats::big::kArchiveLengthOffset]), db.size());
  // Out of order, with holes: a rebuild has something to do.
  EXPECT_FALSE(archive_check::IsRebuilt(Load(In(dir.path(), "preload\\czone.viv"))));

  for (const std::string& name : gamefolder::LooseFileNames())
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / name)) << name;
}

struct Pixel {
  int x, y;
  uint8_t r, g, b, a;
};

// How far a channel of a decoded pixel may lie from its drawing: the
// block-compressed kinds keep 5 bits of red and blue, so a flat colour comes
// back within a step of those; every other kind holds the drawing's colours
// exactly.
int Tolerance(std::string_view kind) { return kind.starts_with("DXT") ? 8 : 0; }

// `seen` (red, green, blue, alpha) is `want`'s colour within `tolerance` a
// channel; of a clear pixel, only the alpha counts, as nobody sees its colour
// (the block encoder does not keep it).
void ExpectNear(std::vector<uint8_t> seen, const Pixel& want, int tolerance) {
  std::vector<uint8_t> wanted{want.r, want.g, want.b, want.a};
  if (want.a == 0 && tolerance > 0) {
    std::fill_n(seen.begin(), 3, 0);
    std::fill_n(wanted.begin(), 3, 0);
  }
  bool near = true;
  for (std::size_t c = 0; c < 4; ++c) near = near && std::abs(seen[c] - wanted[c]) <= tolerance;
  EXPECT_TRUE(near) << want.x << "," << want.y << ": " << testing_support::Hex(seen) << ", drawn "
                    << testing_support::Hex(wanted) << " (within " << tolerance << ")";
}

// The image `name` of the pack at `path` opened as gfxpak's commands open it;
// `packed` says whether the pack was packed whole.
void Open(const std::string& path, const std::string& name, std::optional<gfxpak::OpenedPack>& pack,
          gfxpak::PackEntry& entry, bool* packed = nullptr) {
  gfxpak::SilentReporter printed;
  pack = gfxpak::OpenPackPath(path, /*sorted=*/false, printed);
  ASSERT_TRUE(pack.has_value()) << path;
  if (packed) *packed = pack->packed;
  const auto found = std::find_if(pack->entries.begin(), pack->entries.end(),
                                  [&](const gfxpak::PackEntry& e) { return e.name == name; });
  ASSERT_NE(found, pack->entries.end());
  entry = *found;
}

// The image `name` of the pack at `path`, opened and decoded as gfxpak's
// commands open and decode it; `packed` says whether the pack was packed whole.
void Decode(const std::string& path, const std::string& name, gfxpak::DecodedImage& decoded, bool* packed = nullptr) {
  std::optional<gfxpak::OpenedPack> pack;
  gfxpak::PackEntry entry;
  ASSERT_NO_FATAL_FAILURE(Open(path, name, pack, entry, packed));
  gfxpak::RememberedPalette remembered;
  ASSERT_TRUE(gfxpak::decodeshpi(pack->source.Whole(), pack->entries, entry, decoded, remembered));
}

// Each of `pixels` has its colour and alpha in the decoded image, within the
// tolerance of its kind.
void ExpectPixels(const gfxpak::DecodedImage& decoded, const std::vector<Pixel>& pixels) {
  const std::vector<uint8_t> alpha_plane = formats::picture::PixelAlpha(decoded);
  for (const Pixel& p : pixels) {
    if (p.x >= decoded.width || p.y >= decoded.height) {
      ADD_FAILURE() << p.x << "," << p.y << " is outside the image";
      continue;
    }
    const std::size_t i = static_cast<std::size_t>(p.y) * decoded.width + p.x;
    const uint8_t alpha = alpha_plane.empty() ? 255 : alpha_plane[i];
    ExpectNear({decoded.rgb[3 * i], decoded.rgb[3 * i + 1], decoded.rgb[3 * i + 2], alpha}, p,
               Tolerance(decoded.type_label));
  }
}

// Opened the way every gfxpak command opens them, each image decodes to its
// drawing: a few pixels of each, of the ground, the figure and its edge.
TEST(GameFolder, SamplePicturesOpenThroughPackPathsAndDecodeAsDrawn) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(gamefolder::Generate(dir.Str(), {}, error)) << error;
  ASSERT_TRUE(std::filesystem::is_regular_file(In(dir.path(), gamefolder::kSamplePictures)));
  struct Image {
    const char* pack;
    const char* name;
    int side;
    const char* kind;
    std::vector<Pixel> pixels;
  } const images[] = {
      {kTeamPack, "home", 64, "DXT1",
       {{32, 32, 255, 0, 0, 255}, {0, 63, 204, 204, 255, 255}, {32, 5, 0, 0, 102, 255}, {32, 47, 255, 255, 255, 255},
        {3, 10, 255, 255, 255, 255}}},
      {kTeamPack, "puck", 32, "DXT5",
       {{16, 16, 16, 16, 20, 255}, {16, 1, 72, 72, 76, 255}, {0, 0, 0, 0, 0, 0}, {16, 0, 72, 72, 76, 128}}},
      {kLogoPack, "logo", 32, "32b BGRA",
       {{10, 12, 255, 255, 255, 255}, {16, 10, 20, 40, 120, 255}, {16, 1, 230, 180, 30, 255}, {31, 31, 0, 0, 0, 0}}},
  };
  for (const Image& image : images) {
    SCOPED_TRACE(image.name);
    gfxpak::DecodedImage decoded;
    bool packed = false;
    ASSERT_NO_FATAL_FAILURE(Decode(dir.Str() + "/" + image.pack, image.name, decoded, &packed));
    // Packed as the game's are, the other left as it is: gfxpak reads both.
    EXPECT_EQ(packed, std::string_view(image.pack) == kTeamPack);
    EXPECT_EQ(decoded.width, image.side);
    EXPECT_EQ(decoded.height, image.side);
    // Textures as the game's are, and a 32-bit badge: none has a palette.
    EXPECT_FALSE(decoded.Palettised());
    EXPECT_EQ(decoded.type_label, image.kind);
    ExpectPixels(decoded, image.pixels);
  }
}

// The pictures where the game has pictures: an image of each pack of the archives,
// its size and kind as gfxpak decodes it ("RGB8 24": 8 bits a pixel with a palette
// of the pack; "32b BGRA": 32 bits with alpha; "DXT1": blocks of 4 x 4 pixels),
// and pixels of what is drawn.
struct GamePicture {
  const char* pack;  // gfxpak's path of the image pack
  const char* name;
  int width, height;
  const char* kind;
  std::vector<Pixel> pixels;
};

const std::vector<GamePicture>& GamePictures() {
  static const std::vector<GamePicture> pictures = {
      // The ground, skin, hair, an eye and the mouth.
      {"gamedata\\faces.viv\\FACE00001.fsh", "face", 64, 64, "DXT1",
       {{0, 0, 51, 51, 102, 255}, {32, 22, 255, 204, 153, 255}, {32, 8, 102, 51, 0, 255}, {24, 31, 0, 102, 204, 255},
        {32, 48, 204, 51, 51, 255}}},
      {"gamedata\\faces.viv\\FACE54321.fsh", "face", 64, 64, "DXT1",
       {{32, 22, 204, 153, 102, 255}, {32, 55, 0, 0, 0, 255}}},  // a beard
      // Body, cuff, collar, the number on the chest, the ground.
      {"gamedata\\jerseys.viv\\UNI12345.FSH", "home", 64, 64, "DXT1",
       {{32, 40, 204, 0, 0, 255}, {3, 10, 255, 255, 255, 255}, {32, 5, 0, 0, 102, 255}, {30, 14, 255, 255, 255, 255},
        {0, 63, 204, 204, 255, 255}}},
      {"gamedata\\jerseys.viv\\UNI12345.FSH", "away", 64, 64, "DXT1",
       {{32, 40, 255, 255, 255, 255}, {3, 10, 204, 0, 0, 255}}},
      // The top of the 0, its edge, and the clear ground.
      {"gamedata\\jerseys.viv\\num00001.fsh", "nums", 64, 32, "32b BGRA",
       {{5, 1, 255, 255, 255, 255}, {5, 0, 204, 0, 0, 255}, {0, 0, 0, 0, 0, 0}}},
      {"gamedata\\jerseys.viv\\letters_00001.fsh", "lets", 128, 64, "RGB8 24",
       {{8, 9, 255, 255, 255, 255}, {0, 0, 0, 0, 102, 255}}},  // the top of the A
      {"gamedata\\goalies.viv\\goalies_pads_00001.fsh", "pads", 32, 64, "RGB8 24",
       {{8, 25, 255, 255, 255, 255}, {8, 32, 204, 0, 0, 255}, {0, 0, 102, 102, 102, 255}}},
      // Shell, stripe, the face opening and its cage.
      {"gamedata\\goalies.viv\\goalies_helm_00001.fsh", "helm", 32, 32, "32b BGRA",
       {{6, 8, 255, 255, 255, 255}, {16, 5, 204, 0, 0, 255}, {10, 14, 0, 0, 0, 255}, {12, 14, 153, 153, 153, 255},
        {0, 0, 0, 0, 0, 0}}},
      // Field, ring, a stroke of the M, the clear corner.
      {"fe\\tlogoapt.viv\\LOGO_LRG_000001.big\\logo.fsh", "logo", 64, 64, "32b BGRA",
       {{32, 10, 204, 0, 0, 255}, {32, 2, 255, 255, 255, 255}, {11, 19, 255, 255, 255, 255}, {0, 0, 0, 0, 0, 0}}},
      {"fe\\tlogoapt.viv\\LOGO_MED_000001.big\\logo.fsh", "logo", 32, 32, "32b BGRA",
       {{16, 4, 204, 0, 0, 255}, {16, 1, 255, 255, 255, 255}, {6, 10, 255, 255, 255, 255}}},
      // Ground, jersey, skin, hair; the palette is attached to the image.
      {"fe\\portapt.viv\\00001.big\\portrait.fsh", "port", 32, 40, "RGB8 24",
       {{0, 0, 204, 204, 255, 255}, {16, 38, 204, 0, 0, 255}, {16, 20, 255, 204, 153, 255}, {16, 4, 102, 51, 0, 255}}},
      {"fe\\portapt.viv\\00002.big\\portrait.fsh", "port", 32, 40, "RGB8 24",
       {{16, 20, 204, 153, 102, 255}, {16, 4, 0, 0, 0, 255}}},
  };
  return pictures;
}

// The loose add-on files of the same kinds hold pictures too, of the other team.
const std::vector<GamePicture>& LoosePictures() {
  static const std::vector<GamePicture> pictures = {
      {"uni12345.fsh", "home", 64, 64, "DXT1", {{32, 40, 0, 153, 51, 255}}},
      {"num12345.fsh", "nums", 64, 32, "32b BGRA", {{5, 0, 0, 153, 51, 255}}},
      {"letters_12345.fsh", "lets", 128, 64, "RGB8 24", {{0, 0, 0, 51, 0, 255}}},
      {"goalies_helm_12345.fsh", "helm", 32, 32, "32b BGRA", {{16, 5, 0, 153, 51, 255}}},
      {"goalies_pads_12345.fsh", "pads", 32, 64, "RGB8 24", {{8, 32, 0, 153, 51, 255}}},
      {"goalies_stick_12345.fsh", "stck", 16, 64, "32b BGRA", {{8, 2, 0, 153, 51, 255}}},
      {"goalies_mask_12345.fsh", "mask", 32, 32, "32b BGRA", {{6, 8, 255, 204, 0, 255}}},
      {"LOGO_LRG_123456.big\\logo.fsh", "logo", 64, 64, "32b BGRA", {{32, 2, 255, 204, 0, 255}}},
      {"LOGO_MED_123456.big\\logo.fsh", "logo", 32, 32, "32b BGRA", {{16, 4, 0, 153, 51, 255}}},
      {"LOGO_SML_123456.big\\logo.fsh", "logo", 16, 16, "32b BGRA", {{8, 0, 255, 204, 0, 255}}},
      {"12345.big\\portrait.fsh", "port", 32, 40, "RGB8 24", {{16, 4, 255, 204, 51, 255}}},
      {"FACE12345.fsh", "face", 64, 64, "DXT1", {{32, 8, 255, 204, 51, 255}}},
      {"FACE54321.fsh", "face", 64, 64, "DXT1", {{32, 8, 102, 51, 0, 255}}},  // packed, as the script must leave it
  };
  return pictures;
}

// Opened the way every gfxpak command opens them, the images decode to their
// drawings: a pack of every kind of picture in each archive that has them, and
// every loose picture file.
TEST(GameFolder, PicturesOfTheArchivesAndLooseFilesDecodeAsDrawn) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(gamefolder::Generate(dir.Str(), {.loose_files = true}, error)) << error;
  std::vector<GamePicture> all = GamePictures();
  all.insert(all.end(), LoosePictures().begin(), LoosePictures().end());
  for (const GamePicture& picture : all) {
    SCOPED_TRACE(std::string(picture.pack) + " " + picture.name);
    gfxpak::DecodedImage decoded;
    ASSERT_NO_FATAL_FAILURE(Decode(dir.Str() + "/" + picture.pack, picture.name, decoded));
    EXPECT_EQ(decoded.width, picture.width);
    EXPECT_EQ(decoded.height, picture.height);
    EXPECT_EQ(decoded.type_label, picture.kind);
    ExpectPixels(decoded, picture.pixels);
  }
}

// The textures carry mipmaps down to 1 x 1, as the game's do, in both layouts
// gfxpak reads: each level of the jerseys starting at a multiple of 16 bytes,
// the faces' and the puck's end to end. Each record is as long as its chain.
TEST(GameFolder, TexturesCarryMipmapsInBothLayouts) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(gamefolder::Generate(dir.Str(), {.loose_files = true}, error)) << error;
  const struct {
    const char* pack;
    const char* name;
    bool padded;
  } textures[] = {
      {"gamedata\\jerseys.viv\\UNI12345.FSH", "home", true},
      {"gamedata\\jerseys.viv\\UNI12345.FSH", "away", true},
      {"uni12345.fsh", "home", true},
      {kTeamPack, "home", true},
      {"gamedata\\faces.viv\\FACE00001.fsh", "face", false},
      {"FACE12345.fsh", "face", false},
      {kTeamPack, "puck", false},
  };
  for (const auto& t : textures) {
    SCOPED_TRACE(std::string(t.pack) + " " + t.name);
    std::optional<gfxpak::OpenedPack> pack;
    gfxpak::PackEntry entry;
    ASSERT_NO_FATAL_FAILURE(Open(dir.Str() + "/" + t.pack, t.name, pack, entry));
    const std::span<const uint8_t> whole = pack->source.Whole();
    ASSERT_LE(static_cast<uint64_t>(entry.offset) + static_cast<uint64_t>(entry.size), whole.size());
    const std::span<const uint8_t> record =
        whole.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.size));
    ASSERT_GE(record.size(), gfxpak::kShpiRecordHeaderSize);
    const gfxpak::ShpiPixelType* type = gfxpak::FindPixelType(record[gfxpak::kShpiTypeField]);
    ASSERT_NE(type, nullptr);
    ASSERT_TRUE(type->blocks.has_value());
    const int width = platform::LoadLE16(record.data() + gfxpak::kShpiWidthField);
    const int height = platform::LoadLE16(record.data() + gfxpak::kShpiHeightField);
    const int mipmaps = gfxpak::MipmapCount(platform::LoadLE16(record.data() + gfxpak::kShpiFieldD));
    EXPECT_EQ(mipmaps, gfxpak::MaxMipmaps(width, height));
    // The pack pads every record but its last to a multiple of 4.
    const uint64_t chain_end = gfxpak::LayOutChain(*type, width, height, mipmaps, t.padded).end;
    const uint64_t area = record.size() - gfxpak::kShpiRecordHeaderSize;
    EXPECT_EQ(area, (chain_end + 3) / 4 * 4);
    EXPECT_EQ(gfxpak::FindLayout(*type, width, height, mipmaps, area), t.padded);
    // Every level is there for gfxpak's DDS output.
    gfxpak::RememberedPalette remembered;
    const std::optional<formats::picture::DdsTexture> texture =
        gfxpak::RecordTexture(whole, pack->entries, entry, remembered);
    ASSERT_TRUE(texture.has_value());
    EXPECT_EQ(texture->levels.size(), static_cast<std::size_t>(mipmaps) + 1);
  }
}

// The kind gfxpak's listing shows: a texture's block kind; of other images, the
// pack's directory ID (here every such pack's "GIMX").
std::string ListedKind(std::string_view kind) { return kind.starts_with("DXT") ? std::string(kind) : "GIMX"; }

// What a modder sees with the built gfxpak: each picture listed with its size and
// extracted as a PNG file, which ImageMagick reads with that size and those pixels.
TEST(GameFolder, PicturesOfTheArchivesListAndExtractWithGfxpak) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(gamefolder::Generate(dir.Str(), {}, error)) << error;
  auto run = [&](const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    const testing_support::ProgramResult r = testing_support::RunProgram(program, args, cwd);
    std::string line = program;
    for (const std::string& a : args) line += " " + a;
    EXPECT_EQ(r.exit_code, 0) << line << "\n" << r.output;
    return r.output;
  };
  int n = 0;
  for (const GamePicture& picture : GamePictures()) {
    SCOPED_TRACE(std::string(picture.pack) + " " + picture.name);
    const std::string listing = run(GFXPAK_EXE, {"-l", picture.pack}, dir.Str());
    const std::string size = std::to_string(picture.width) + "*" + std::to_string(picture.height);
    EXPECT_NE(listing.find(std::string(" ") + picture.name + " " + size + " (" + ListedKind(picture.kind) + ")\n"),
              std::string::npos)
        << listing;

    // Each into a folder of its own: several images share a name.
    const std::filesystem::path out = dir.path() / ("out" + std::to_string(++n));
    std::filesystem::create_directory(out);
    run(GFXPAK_EXE, {"-epng", "..\\" + std::string(picture.pack), picture.name}, out.string());
    const std::filesystem::path png = out / (std::string(picture.name) + ".png");
    ASSERT_TRUE(std::filesystem::is_regular_file(png));
#ifndef _WIN32
    EXPECT_EQ(run("/usr/bin/identify", {"-format", "%m %w %h", png.string()}, {}),
              "PNG " + std::to_string(picture.width) + " " + std::to_string(picture.height));
    run("/usr/bin/convert", {png.string(), "-depth", "8", "rgba:" + png.string() + ".rgba"}, {});
    const archive_check::Bytes rgba = archive_check::ReadFile(png.string() + ".rgba");
    ASSERT_EQ(rgba.size(), 4u * picture.width * picture.height);
    for (const Pixel& p : picture.pixels) {
      const std::size_t i = 4 * (static_cast<std::size_t>(p.y) * picture.width + p.x);
      std::vector<uint8_t> seen(rgba.begin() + i, rgba.begin() + i + 4);
      if (p.a == 0) seen = {0, 0, 0, seen[3]};  // a clear pixel's colour is nobody's business
      ExpectNear(seen, p, Tolerance(picture.kind));
    }
#endif
  }
}

// The modder's round trip with the built gfxpak and ImageMagick: extract the
// pictures, change them outside, put them back and extract them again; a
// texture, a 32-bit badge and a palette image, each of which comes back in its
// own way.
TEST(GameFolder, SamplePicturesGoOutAndBackThroughGfxpak) {
#ifdef _WIN32
  GTEST_SKIP() << "ImageMagick runs on the host: the native build runs this";
#else
  const std::string convert = "/usr/bin/convert";
  const std::string identify = "/usr/bin/identify";
  TempDir dir;
  std::string error;
  ASSERT_TRUE(gamefolder::Generate(dir.Str(), {}, error)) << error;
  auto run = [&](const std::string& program, const std::vector<std::string>& args) {
    const testing_support::ProgramResult r = testing_support::RunProgram(program, args, dir.Str());
    std::string line = program;
    for (const std::string& a : args) line += " " + a;
    EXPECT_EQ(r.exit_code, 0) << line << "\n" << r.output;
    return r.output;
  };
  // Red, green, blue and alpha of every pixel, as ImageMagick reads the file.
  auto pixels = [&](const std::string& png) {
    run(convert, {png, "rgba:" + png + ".rgba"});
    return archive_check::ReadFile(dir.path() / (png + ".rgba"));
  };
  // The line of `name` in the listing of `pack`: its length, size and kind.
  auto listed = [&](const char* pack, const std::string& name) {
    const std::string listing = run(GFXPAK_EXE, {"-l", pack});
    const std::size_t at = listing.find(" " + name + " ");
    if (at == std::string::npos) return std::string();
    const std::size_t line = listing.rfind('\n', at) + 1;
    return listing.substr(line, listing.find('\n', at) - line);
  };

  struct Image {
    const char* pack;
    const char* name;
    const char* size;
  } const images[] = {{kTeamPack, "home", "64 64"}, {kTeamPack, "puck", "32 32"}, {kLogoPack, "logo", "32 32"}};
  for (const char* pack : {kTeamPack, kLogoPack}) run(GFXPAK_EXE, {"-e", pack});
  for (const Image& image : images) {
    EXPECT_EQ(run(identify, {"-format", "%m %w %h", std::string(image.name) + ".png"}),
              std::string("PNG ") + image.size)
        << image.name;
  }

  // A texture is encoded again: every pixel near the changed picture, and its
  // mipmaps made again from it. A 32-bit badge comes back exactly. A palette
  // image comes back mapped onto the pack's palette, its ground (the colour
  // around its border, taken as transparent) as it was.
  enum class Back { kNear, kExactly, kOnPalette };
  const struct Change {
    const char* pack;
    const char* name;
    Back back;
  } changes[] = {{kTeamPack, "home", Back::kNear},
                 {kLogoPack, "logo", Back::kExactly},
                 {"gamedata\\goalies.viv\\goalies_pads_00001.fsh", "pads", Back::kOnPalette}};
  for (const Change& image : changes) {
    SCOPED_TRACE(image.name);
    const std::string png = std::string(image.name) + ".png";
    const std::string listed_before = listed(image.pack, image.name);
    run(GFXPAK_EXE, {"-e", image.pack, image.name});
    const archive_check::Bytes original = pixels(png);
    run(convert, {png, "-negate", png});
    const archive_check::Bytes negated = pixels(png);
    run(GFXPAK_EXE, {"-r", image.pack, png, image.name});
    std::filesystem::remove(dir.path() / png);
    run(GFXPAK_EXE, {"-e", image.pack, image.name});
    const archive_check::Bytes back = pixels(png);
    ASSERT_EQ(back.size(), original.size());
    ASSERT_EQ(negated.size(), original.size());
    // The same length, size and kind: a texture keeps its mipmaps in its layout.
    EXPECT_EQ(listed(image.pack, image.name), listed_before);

    std::size_t changed = 0;
    std::size_t near_negated = 0;
    const int tolerance = image.back == Back::kNear ? Tolerance("DXT1") : 32;
    for (std::size_t i = 0; i < back.size(); i += 4) {
      bool same = true;
      bool near = back[i + 3] == negated[i + 3];
      for (std::size_t c = 0; c < 3; ++c) {
        same = same && back[i + c] == original[i + c];
        near = near && std::abs(back[i + c] - negated[i + c]) <= tolerance;
      }
      changed += same ? 0 : 1;
      near_negated += near ? 1 : 0;
    }
    const std::size_t count = back.size() / 4;
    if (image.back == Back::kNear) {
      EXPECT_EQ(near_negated, count) << "a pixel is not near the changed picture";
      // The smallest mipmap, 1 x 1, is the changed picture's mean colour (it is
      // opaque): the levels were made again, not kept from the old picture.
      run(GFXPAK_EXE, {"-edds", image.pack, image.name});
      std::string dds_error;
      const std::optional<formats::picture::DdsTexture> texture = formats::picture::ParseDds(
          archive_check::ReadFile(dir.path() / (std::string(image.name) + ".dds")), dds_error);
      ASSERT_TRUE(texture.has_value()) << dds_error;
      ASSERT_EQ(texture->levels.size(), 7u);
      const std::vector<uint8_t> smallest = formats::picture::DecodeDdsLevel(*texture, 6);
      for (std::size_t c = 0; c < 3; ++c) {
        uint64_t sum = 0;
        for (std::size_t i = c; i < negated.size(); i += 4) sum += negated[i];
        EXPECT_NEAR(smallest[c], static_cast<double>(sum) / static_cast<double>(count), tolerance) << "channel " << c;
      }
    } else if (image.back == Back::kOnPalette) {
      EXPECT_GT(2 * changed, count);
      EXPECT_EQ(near_negated, changed) << "a changed pixel is not the changed picture's";
    } else {
      // Clear pixels keep no colour that anyone sees: compared by their alpha alone.
      archive_check::Bytes seen_back = back;
      archive_check::Bytes seen_negated = negated;
      std::size_t clear = 0;
      for (std::size_t i = 0; i < back.size(); i += 4) {
        if (negated[i + 3] != 0) continue;
        ++clear;
        std::fill_n(seen_back.begin() + static_cast<std::ptrdiff_t>(i), 3, 0);
        std::fill_n(seen_negated.begin() + static_cast<std::ptrdiff_t>(i), 3, 0);
      }
      const auto differs = std::mismatch(seen_back.begin(), seen_back.end(), seen_negated.begin()).first;
      EXPECT_TRUE(differs == seen_back.end()) << "pixel " << (differs - seen_back.begin()) / 4 << " differs";
      EXPECT_GT(2 * (count - clear), count);
    }
  }
#endif
}

}  // namespace
