// "-face": which edition a game folder is, the names each edition gives the
// new files and entries, the built-in palette of the 8-bit game faces, and the
// command run over generated game folders.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/big/big_writer.h"
#include "formats/picture/png_writer.h"
#include "gfxpak/face_import.h"
#include "gfxpak/pack_kinds.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_palette.h"
#include "gfxpak/shpi_writer.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "gfxpak_test_support.h"
#include "test_support.h"

namespace {

using gfxpak::FaceEdition;
using gfxpak::FaceKind;
using gfxpak_test::Printed;
using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;
using formats::picture::Colour;
using formats::picture::Picture;
using ::testing::HasSubstr;

// The ASSERT leaves this helper alone when a write fails, so the calling test runs on. Parent
// folders are made here because a case may name a file such as "gamedata/FACES99.viv" in a folder
// that does not exist yet.
void Write(const TempDir& dir, const std::string& relative, const Bytes& bytes) {
  const std::filesystem::path path = dir.path() / relative;
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(platform::WriteWholeFile(path.string(), bytes)) << relative;
}

// The search order decides, not the order of `files`: the second case writes FACES99.viv first,
// yet the archive in "required" wins and the edition is 98. In the last case FACES98.viv is not a
// known name, and writing "required/FACES.viv/x" makes FACES.viv a folder, which must not count as
// an archive.
TEST(FaceImport, TheFirstFaceArchiveFoundDecidesTheEdition) {
  struct Case {
    std::vector<std::string> files;
    std::optional<FaceEdition> edition;
    const char* archive;
  };
  const Case cases[] = {
      {{"gamedata/FACES99.viv"}, FaceEdition::k99, "FACES99.VIV"},
      {{"gamedata/FACES99.viv", "required/FACES.viv"}, FaceEdition::k98, "FACES.VIV"},
      {{"gamedata/FACES01.viv", "gamedata/FACES00.viv"}, FaceEdition::k2000, "FACES00.VIV"},
      {{"gamedata/FACES01.viv"}, FaceEdition::k2001, "FACES01.VIV"},
      {{"GAMEDATA/faces99.VIV"}, FaceEdition::k99, "FACES99.VIV"},  // letter case aside
      {{"gamedata/FACES98.viv", "required/FACES.viv/x"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The four bytes are no complete archive; the edition is expected to follow from the file's
    // name and place.
    for (const std::string& file : c.files) Write(dir, file, B("BIGF"));
    const std::optional<gfxpak::FaceGame> game = gfxpak::FindFaceGame(gfxpak::FaceBaseDirectory(dir.Str()));
    // Both sides must agree on whether a game was found before either optional is read; the skip
    // below then serves the case that expects none.
    ASSERT_EQ(game.has_value(), c.edition.has_value()) << c.files[0];
    if (!game) continue;
    EXPECT_EQ(game->edition, *c.edition) << c.files[0];
    EXPECT_STREQ(game->archive, c.archive);
    EXPECT_STREQ(game->folder, c.edition == FaceEdition::k98 ? "required" : "gamedata");
  }
}

// A forward slash at the end does not count as a backslash, so "/games/" becomes "/games/\", while
// "C:" has two characters and is completed. The empty string stays empty.
TEST(FaceImport, TheBaseDirectoryGetsABackslashUnlessItIsOneCharacterOrHasOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\games\\nhl99", "C:\\games\\nhl99\\"}, {"C:\\games\\nhl99\\", "C:\\games\\nhl99\\"},
      {"C:", "C:\\"}, {".", "."}, {"", ""}, {"/games/", "/games/\\"},
  };
  for (const auto& [base, completed] : cases) EXPECT_EQ(gfxpak::FaceBaseDirectory(base), completed) << base;
}

// In edition 98 a photo entry is a letter and three digits, which fills four characters up to 999.
// From 1000 on the letter is dropped from the entry but kept in the file name: "L1000.FSH" holds
// "1000". Game face files pad the number to five digits and their entry name does not depend on
// it.
TEST(FaceImport, FileAndEntryNamesByEditionAndKind) {
  struct Case {
    FaceEdition edition;
    FaceKind kind;
    long number;
    const char* file;
    const char* entry;
  };
  const Case cases[] = {
      {FaceEdition::k98, FaceKind::kGame, 7, "FAC00007.FSH", "face"},
      {FaceEdition::k98, FaceKind::kLarge, 7, "L007.FSH", "l007"},
      {FaceEdition::k98, FaceKind::kSmall, 7, "S007.FSH", "s007"},
      {FaceEdition::k98, FaceKind::kLarge, 999, "L999.FSH", "l999"},
      {FaceEdition::k98, FaceKind::kLarge, 1000, "L1000.FSH", "1000"},
      {FaceEdition::k98, FaceKind::kSmall, 4321, "S4321.FSH", "4321"},
      {FaceEdition::k98, FaceKind::kGame, 4321, "FAC04321.FSH", "face"},
      {FaceEdition::k99, FaceKind::kGame, 7, "FAC00007.FSH", "FAC1"},
      {FaceEdition::k99, FaceKind::kLarge, 7, "0007.fsh", "0007"},
      {FaceEdition::k2000, FaceKind::kSmall, 7, "0007.fsh", "0007"},
      {FaceEdition::k2001, FaceKind::kLarge, 1234, "1234.fsh", "1234"},
  };
  for (const Case& c : cases) {
    const gfxpak::FaceNames names = gfxpak::FaceFileNames(c.edition, c.kind, c.number);
    EXPECT_EQ(names.file, c.file);
    EXPECT_EQ(names.entry, c.entry) << c.file;
  }
}

TEST(FaceImport, TheBuiltInPaletteIsAWholeRgb8RecordStartingWithGreys) {
  const auto& record = gfxpak::BuiltInFacePalette();
  gfxpak::Palette256 colours{};
  std::string label;
  int type = 0;
  // 256 colours are expected to give 1024. It is an ASSERT because the label, type and colours
  // below mean nothing if the record was not decoded.
  ASSERT_EQ(gfxpak::decodepalette(record, colours, &label, &type), 256 * 4);
  EXPECT_EQ(type, 0x24);
  EXPECT_EQ(label, "RGB8 24");
  EXPECT_EQ(colours[0], (Colour{0, 0, 0, 255}));
  EXPECT_EQ(colours[1], (Colour{8, 8, 8, 255}));
  EXPECT_EQ(colours[2], (Colour{16, 16, 16, 255}));
  EXPECT_EQ(colours[255], (Colour{255, 255, 255, 255}));
}

// ---------------------------------------------------------------------------
// The command over generated game folders. The archives hold face 1's files
// only, as the templates every new face is made from.

// A record: type, 24-bit attachment offset, width, height, the other header
// fields zero, then the payload.
Bytes Record(int type, uint32_t attachment, int width, int height, const Bytes& payload) {
  // The header takes 16 bytes and starts out zeroed, so bytes 8 to 15 stay zero. Numbers are
  // stored low byte first: a width of 256 gives byte 4 = 0 and byte 5 = 1.
  Bytes record(16 + payload.size(), 0);
  record[0] = static_cast<uint8_t>(type);
  // Each cast keeps the lowest eight bits of what the shift leaves. An offset of 80 is stored as
  // 80, 0, 0; one that needs more than 24 bits would lose its top byte.
  record[1] = static_cast<uint8_t>(attachment);
  record[2] = static_cast<uint8_t>(attachment >> 8);
  record[3] = static_cast<uint8_t>(attachment >> 16);
  record[4] = static_cast<uint8_t>(width);
  record[5] = static_cast<uint8_t>(width >> 8);
  record[6] = static_cast<uint8_t>(height);
  record[7] = static_cast<uint8_t>(height >> 8);
  std::copy(payload.begin(), payload.end(), record.begin() + 16);
  return record;
}

// The alpha of each colour is dropped, as a type 0x24 record stores three bytes per colour. The
// colour count goes in as the width with a height of 1, so 256 colours make 768 bytes of payload
// and a record of 784.
Bytes Rgb8Palette(const std::vector<Colour>& colours) {
  Bytes bytes(colours.size() * 3);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    bytes[i * 3] = colours[i].r;
    bytes[i * 3 + 1] = colours[i].g;
    bytes[i * 3 + 2] = colours[i].b;
  }
  return Record(0x24, 0, static_cast<int>(colours.size()), 1, bytes);
}

// An 8-bit image of index 0 everywhere with its palette chained behind it.
Bytes PalettisedImage(int width, int height, const std::vector<Colour>& palette) {
  // The cast comes before the multiplication so that the product is worked out in std::size_t, not
  // int.
  const std::size_t area = static_cast<std::size_t>(width) * height;
  // The attachment offset counts from the start of this record, header included. For 8 x 8 pixels
  // it is 16 + 64 = 80, exactly where the palette record is copied to below; a gap between the two
  // would break the chain.
  Bytes record = Record(0x7B, static_cast<uint32_t>(16 + area), width, height, Bytes(area, 0));
  const Bytes chained = Rgb8Palette(palette);
  Bytes whole(record.size() + chained.size());
  std::copy(record.begin(), record.end(), whole.begin());
  std::copy(chained.begin(), chained.end(), whole.begin() + static_cast<std::ptrdiff_t>(record.size()));
  return whole;
}

// Pairs are given name first, but ShpiItem takes the bytes first, hence the swap. The order of
// `records` matters, since the tests compare entry names in stored order.
Bytes Shpi(const std::vector<std::pair<std::string, Bytes>>& records) {
  std::vector<gfxpak::ShpiItem> items;
  for (const auto& [name, data] : records) items.push_back({data, name});
  return gfxpak::BuildShpi(items, "GIMX");
}

Bytes Big(const std::vector<std::pair<std::string, Bytes>>& files) {
  std::vector<formats::big::Piece> pieces;
  for (const auto& [name, data] : files) pieces.emplace_back(name, data);
  return formats::big::BuildArchive(pieces);
}

// 256 distinct colours; the last is neither of the two that mark transparency.
std::vector<Colour> TemplatePalette() {
  std::vector<Colour> colours(256);
  // Red equals the index, which alone keeps the colours distinct. Green wraps at 256: index 255
  // gives 255 * 7 = 1785, stored as 249.
  for (int i = 0; i < 256; ++i) colours[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), 200, 255};
  return colours;
}

// An 8 x 8 game face in the template's own palette, index 0 round the border.
Picture GameFace() {
  Picture picture{8, 8, TemplatePalette(), Bytes(64, 0), {}};
  // The 36 inner pixels get the indexes 17 (x = 1, y = 1) to 52 (x = 6, y = 6), each used once, so
  // a shifted, flipped or transposed face cannot compare equal.
  for (int y = 1; y < 7; ++y)
    for (int x = 1; x < 7; ++x) picture.pixels[y * 8 + x] = static_cast<uint8_t>(10 + x * 6 + y);
  return picture;
}

// A head on a dark backdrop over shoulders filling the bottom rows, as large
// photos are taken; small photos as a reduced copy of it.
Picture Photo(int width, int height) {
  Picture picture{width, height, {{4, 8, 12, 255}, {210, 160, 130, 255}, {40, 70, 150, 255}}, {}, {}};
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division sets the bounds. At 100 x 150 the shoulders start at row 125, and the
      // head covers columns 30 to 69 and rows 18 to 99, which leaves a band of backdrop between
      // the two.
      const bool shoulders = y >= height * 5 / 6;
      const bool head = x >= width * 3 / 10 && x < width * 7 / 10 && y >= height / 8 && y < height * 2 / 3;
      picture.pixels[static_cast<std::size_t>(y) * width + x] = shoulders ? 2 : head ? 1 : 0;
    }
  }
  return picture;
}

// The name must carry the letter and the four-digit number the command looks for, such as
// "L0007.png". The picture goes into the folder that the command is later run in.
void WritePicture(const TempDir& dir, const std::string& name, const Picture& picture) {
  Bytes png;
  std::string error;
  ASSERT_TRUE(formats::picture::EncodePng(picture, png, error)) << error;
  Write(dir, name, png);
}

// EXPECT is used because a gtest ASSERT needs a function that returns void. After a failed read
// the test goes on with whatever is in `bytes`.
Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// The files of a BIG archive by name, in stored order.
std::vector<std::pair<std::string, Bytes>> Files(const Bytes& archive) {
  std::vector<std::pair<std::string, Bytes>> files;
  const auto entries = gfxpak::ScanPack(archive, "archive", "archive");
  EXPECT_TRUE(entries.has_value());
  if (!entries) return files;
  // Each file's bytes are copied out, so the result stays valid when the caller passed a
  // temporary, as in FileIn(ReadFile(...), name).
  for (const auto& e : *entries)
    files.emplace_back(e.name, Bytes(archive.begin() + e.offset, archive.begin() + e.offset + e.size));
  return files;
}

std::vector<std::string> Names(const std::vector<std::pair<std::string, Bytes>>& files) {
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.first);
  // Sorting lets the tests compare the set of files without depending on where the command puts a
  // new one in the archive.
  std::sort(names.begin(), names.end());
  return names;
}

// The name must match in letter case too, and the first match is returned. A missing name fails
// the test and gives empty bytes, so later checks in that test may fail as a consequence.
Bytes FileIn(const Bytes& archive, const std::string& name) {
  for (const auto& [stored, data] : Files(archive))
    if (stored == name) return data;
  ADD_FAILURE() << name << " not in the archive";
  return {};
}

// The names are left unsorted, unlike those from Names(), so comparing them also checks the order
// of the entries.
std::vector<std::string> EntryNames(const Bytes& shpi) {
  std::vector<std::string> names;
  const auto entries = gfxpak::readshpidir(shpi, "shpi");
  EXPECT_TRUE(entries.has_value());
  if (entries)
    for (const auto& e : *entries) names.push_back(e.name);
  return names;
}

// The image entry `name` of an SHPI file, its rgb plane cut to its pixels (the
// decoder keeps a few bytes to spare behind them).
gfxpak::DecodedImage Decode(const Bytes& shpi, const std::string& name) {
  gfxpak::DecodedImage image;
  const auto entries = gfxpak::readshpidir(shpi, "shpi");
  EXPECT_TRUE(entries.has_value());
  if (!entries) return image;
  for (const auto& e : *entries) {
    if (e.name != name) continue;
    // A new remembered palette for each call keeps colours from an earlier Decode() out of this
    // one. The whole directory is passed along because the palette of an image may be an entry of
    // its own, as "!pal" is for "FAC8".
    gfxpak::RememberedPalette remembered;
    EXPECT_TRUE(gfxpak::decodeshpi(shpi, *entries, e, image, remembered)) << name;
    // The minimum makes this a cut and nothing else: a plane that came out too short keeps its
    // length instead of being filled up with zeros, so the comparison in the test fails.
    image.rgb.resize(std::min(image.rgb.size(), static_cast<std::size_t>(image.width) * image.height * 3));
    return image;
  }
  ADD_FAILURE() << name << " not in the SHPI file";
  return image;
}

// The red, green and blue of each pixel of a picture.
Bytes RgbOf(const Picture& picture) {
  Bytes rgb;
  // This works for palettised pictures, where each pixel byte is an index that must lie inside the
  // palette. Alpha is left out because decoded planes hold three bytes per pixel.
  for (uint8_t index : picture.pixels) {
    rgb.push_back(picture.palette[index].r);
    rgb.push_back(picture.palette[index].g);
    rgb.push_back(picture.palette[index].b);
  }
  return rgb;
}

// The lines of `text` that begin with one of `starts`.
std::string LinesStarting(const std::string& text, std::initializer_list<const char*> starts) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    for (const char* start : starts) {
      // rfind with position 0 can match at the very start only, so this is a prefix test. The
      // break keeps a line that fits two prefixes from being added twice.
      if (line.rfind(start, 0) == 0) {
        kept += line + "\n";
        break;
      }
    }
  }
  return kept;
}

// Edition 98: the game faces in required\FACES.VIV ("face", with its palette),
// the photos in PHOTOS\BPHOTO.VIV and PHOTOS\SPHOTO.VIV.
void MakeGame98(const TempDir& game) {
  // Three layers are nested here: the archive holds an SHPI file, which holds the image record
  // with its palette chained behind. The photo templates below are 4 x 4, so an imported photo of
  // another size shows that the size comes from the picture, not the template.
  Write(game, "required/FACES.VIV", Big({{"FAC00001.FSH", Shpi({{"face", PalettisedImage(8, 8, TemplatePalette())}})}}));
  Write(game, "PHOTOS/BPHOTO.VIV", Big({{"L001.FSH", Shpi({{"l001", PalettisedImage(4, 4, TemplatePalette())}})}}));
  Write(game, "PHOTOS/SPHOTO.VIV", Big({{"S001.FSH", Shpi({{"s001", PalettisedImage(4, 4, TemplatePalette())}})}}));
}

// Edition 99: the game face file holds a true-colour "FAC1" and an 8-bit "FAC8"
// whose palette is an entry of its own.
void MakeGame99(const TempDir& game, const char* faces = "gamedata/FACES99.viv") {
  // Type 0x7D takes four bytes per pixel, hence 8 * 8 * 4. Both records have an attachment offset
  // of 0: the first needs no palette, and the second finds its colours in the "!pal" entry.
  const Bytes fac1 = Record(0x7D, 0, 8, 8, Bytes(8 * 8 * 4, 0));
  const Bytes fac8 = Record(0x7B, 0, 8, 8, Bytes(8 * 8, 0));
  // The folder and name in `faces` are what make this game edition 99; another name with the same
  // contents stands for another edition.
  Write(game, faces, Big({{"FAC00001.FSH", Shpi({{"FAC1", fac1}, {"FAC8", fac8}, {"!pal", Rgb8Palette(TemplatePalette())}})}}));
  Write(game, "PHOTOS/BPHOTO.VIV", Big({{"0001.fsh", Shpi({{"0001", PalettisedImage(4, 4, TemplatePalette())}})}}));
  Write(game, "PHOTOS/SPHOTO.VIV", Big({{"0001.fsh", Shpi({{"0001", PalettisedImage(4, 4, TemplatePalette())}})}}));
}

// `numbers` is taken by value so that the option and the game folder can be put in front of it.
// The command runs in `work`, where it finds the pictures and leaves the files it makes.
std::string Face(const TempDir& work, const TempDir& game, std::vector<std::string> numbers, int exit_code = 0) {
  numbers.insert(numbers.begin(), {"-face", game.Str()});
  return gfxpak_test::RunGfxpak(work.path(), numbers, exit_code).output;
}

TEST(FaceImport, Edition98TakesAllThreeAndMakesTheSmallPhotoFromTheLargeOne) {
  TempDir game;
  TempDir work;
  MakeGame98(game);
  const Picture face = GameFace();
  const Picture large = Photo(100, 150);
  WritePicture(work, "G0007.png", face);
  WritePicture(work, "L0007.png", large);
  const std::string output = Face(work, game, {"7"});
  // The "WARNING: couldn't" prefix is listed so that a warning would show up as an extra line:
  // none is expected although S0007.png was not written. The archives are updated in the order
  // game, large, small.
  EXPECT_EQ(LinesStarting(output, {"WARNING: couldn't", "updating ", "packfile", "no files"}),
            "updating game faces... (required\\FACES.VIV)\n"
            "updating packfile '" + game.Str() + "\\required\\FACES.VIV'\n"
            "packfile '" + game.Str() + "\\required\\FACES.VIV' updated successfully\n"
            "updating large faces... (PHOTOS\\BPHOTO.VIV)\n"
            "updating packfile '" + game.Str() + "\\PHOTOS\\BPHOTO.VIV'\n"
            "packfile '" + game.Str() + "\\PHOTOS\\BPHOTO.VIV' updated successfully\n"
            "updating small faces... (PHOTOS\\SPHOTO.VIV)\n"
            "updating packfile '" + game.Str() + "\\PHOTOS\\SPHOTO.VIV'\n"
            "packfile '" + game.Str() + "\\PHOTOS\\SPHOTO.VIV' updated successfully\n");

  const Bytes faces = ReadFile(game.File("required/FACES.VIV"));
  EXPECT_EQ(Names(Files(faces)), (std::vector<std::string>{"FAC00001.FSH", "FAC00007.FSH"}));
  const Bytes face_file = FileIn(faces, "FAC00007.FSH");
  EXPECT_EQ(face_file, ReadFile(work.File("FAC00007.FSH")));
  EXPECT_EQ(EntryNames(face_file), std::vector<std::string>{"face"});
  const gfxpak::DecodedImage face_image = Decode(face_file, "face");
  // The face uses the template's own palette, so its indexes must come through unchanged as well
  // as its colours.
  EXPECT_EQ(face_image.pixels, face.pixels);
  EXPECT_EQ(face_image.rgb, RgbOf(face));

  const Bytes bphoto = ReadFile(game.File("PHOTOS/BPHOTO.VIV"));
  EXPECT_EQ(Names(Files(bphoto)), (std::vector<std::string>{"L001.FSH", "L007.FSH"}));
  const Bytes large_file = FileIn(bphoto, "L007.FSH");
  EXPECT_EQ(EntryNames(large_file), std::vector<std::string>{"l007"});
  // Colours alone are compared here, as the photo's three-colour palette differs from the
  // template's and its pixels may be given other indexes.
  EXPECT_EQ(Decode(large_file, "l007").rgb, RgbOf(large));

  // The small photo made from the large one is left beside the pictures, and the
  // archive's image is its quantised form.
  Picture made;
  Printed printed;
  ASSERT_TRUE(gfxpak::loadpicture(ReadFile(work.File("S0007.png")), made, printed.get()));
  EXPECT_EQ(made.width, 52);
  EXPECT_EQ(made.height, 74);
  const Bytes sphoto = ReadFile(game.File("PHOTOS/SPHOTO.VIV"));
  EXPECT_EQ(Names(Files(sphoto)), (std::vector<std::string>{"S001.FSH", "S007.FSH"}));
  const Bytes small_file = FileIn(sphoto, "S007.FSH");
  EXPECT_EQ(EntryNames(small_file), std::vector<std::string>{"s007"});
  const gfxpak::DecodedImage small_image = Decode(small_file, "s007");
  EXPECT_EQ(small_image.width, 52);
  EXPECT_EQ(small_image.height, 74);
  // The picture made by the command is true colour, so `pixels` holds three bytes per pixel: 52 *
  // 74 * 3 = 11544. The sizes must agree before the loop indexes both.
  ASSERT_EQ(small_image.rgb.size(), made.pixels.size());
  int worst = 0;
  // The bytes are promoted to int before the subtraction, so a difference may be negative and does
  // not wrap. The archive's copy is limited to a palette, which is why each channel may be off by
  // up to 16.
  for (std::size_t i = 0; i < made.pixels.size(); ++i) worst = std::max(worst, std::abs(small_image.rgb[i] - made.pixels[i]));
  EXPECT_LE(worst, 16);
}

TEST(FaceImport, Edition99KeepsBothGameFaceVariantsAndNamesPhotosByNumber) {
  TempDir game;
  TempDir work;
  MakeGame99(game);
  // Colours the built-in palette holds: black round the border, white and red inside.
  Picture face{8, 8, {{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}}, Bytes(64, 0), {}};
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) face.pixels[y * 8 + x] = x < 4 ? 1 : 2;
  const Picture large = Photo(60, 80);
  // This small photo has a different size from the large one, and the large one is present too, so
  // the check on SPHOTO.VIV shows that a supplied small photo is used as it is.
  const Picture small = Photo(36, 43);
  WritePicture(work, "G0007.png", face);
  WritePicture(work, "L0007.png", large);
  WritePicture(work, "S0007.png", small);
  const std::string output = Face(work, game, {"7"});
  // The name is printed in the command's own spelling, FACES99.VIV, although the file was written
  // as FACES99.viv.
  EXPECT_THAT(output, HasSubstr("updating game faces... (gamedata\\FACES99.VIV)\n"));
  EXPECT_EQ(LinesStarting(output, {"WARNING: couldn't", "no files"}), "");

  const Bytes faces = ReadFile(game.File("gamedata/FACES99.viv"));
  EXPECT_EQ(Names(Files(faces)), (std::vector<std::string>{"FAC00001.FSH", "FAC00007.FSH"}));
  const Bytes face_file = FileIn(faces, "FAC00007.FSH");
  EXPECT_EQ(EntryNames(face_file), (std::vector<std::string>{"FAC1", "FAC8", "!pal"}));
  EXPECT_EQ(Decode(face_file, "FAC1").rgb, RgbOf(face));
  // The 8-bit variant indexes the built-in palette: the border keeps the
  // template's transparent index 0, white and red are found in the colour cube.
  Bytes expected(64, 0);
  // In the 4 x 4 block, columns 2 and 3 are white and become index 255; columns 4 and 5 are red
  // and become 4 + 5 * 42 = 214.
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) expected[y * 8 + x] = x < 4 ? 255 : 4 + 5 * 42;
  EXPECT_EQ(Decode(face_file, "FAC8").pixels, expected);

  // Both archives use the file name "0007.fsh", so the name cannot reveal a mix-up. The pixel data
  // can: 60 x 80 gives 14400 bytes and 36 x 43 gives 4644.
  for (const auto& [archive, picture] : {std::pair{"PHOTOS/BPHOTO.VIV", large}, std::pair{"PHOTOS/SPHOTO.VIV", small}}) {
    const Bytes photos = ReadFile(game.File(archive));
    EXPECT_EQ(Names(Files(photos)), (std::vector<std::string>{"0001.fsh", "0007.fsh"})) << archive;
    const Bytes photo = FileIn(photos, "0007.fsh");
    EXPECT_EQ(EntryNames(photo), std::vector<std::string>{"0007"}) << archive;
    EXPECT_EQ(Decode(photo, "0007").rgb, RgbOf(picture)) << archive;
  }
}

TEST(FaceImport, LaterEditionsIgnoreGameFacesAndImportThePhotos) {
  TempDir game;
  TempDir work;
  // The contents are those of edition 99; the archive's name alone makes this edition 2000.
  MakeGame99(game, "gamedata/FACES00.viv");
  const Bytes faces_before = ReadFile(game.File("gamedata/FACES00.viv"));
  // The game face is supplied on purpose: the unchanged archive and the absent FAC00007.FSH then
  // show that it was ignored, not that it was missing.
  WritePicture(work, "G0007.png", GameFace());
  WritePicture(work, "L0007.png", Photo(60, 80));
  const std::string output = Face(work, game, {"7"});
  EXPECT_EQ(LinesStarting(output, {"WARNING: couldn't", "updating "}),
            "updating large faces... (PHOTOS\\BPHOTO.VIV)\n"
            "updating packfile '" + game.Str() + "\\PHOTOS\\BPHOTO.VIV'\n"
            "updating small faces... (PHOTOS\\SPHOTO.VIV)\n"
            "updating packfile '" + game.Str() + "\\PHOTOS\\SPHOTO.VIV'\n");
  EXPECT_EQ(ReadFile(game.File("gamedata/FACES00.viv")), faces_before);
  EXPECT_FALSE(platform::IsRegularFile(work.File("FAC00007.FSH")));
  // Edition 2000's small photos are 36 x 43, like 99's.
  const gfxpak::DecodedImage small = Decode(FileIn(ReadFile(game.File("PHOTOS/SPHOTO.VIV")), "0007.fsh"), "0007");
  EXPECT_EQ(small.width, 36);
  EXPECT_EQ(small.height, 43);
}

TEST(FaceImport, WarnsOfMissingPicturesAndEndsWhenThereIsNothingToDo) {
  TempDir game;
  MakeGame98(game);
  {
    TempDir work;
    // With no picture for either face, the command lists what it missed in the order large, small,
    // game for each number, then ends with status 1 before it updates an archive.
    EXPECT_EQ(Face(work, game, {"7", "8"}, 1),
              "WARNING: couldn't open large face (L0007)\n"
              "WARNING: couldn't open small face (S0007)\n"
              "WARNING: couldn't open game face (G0007)\n"
              "WARNING: couldn't open large face (L0008)\n"
              "WARNING: couldn't open small face (S0008)\n"
              "WARNING: couldn't open game face (G0008)\n"
              "no files found, exiting..\n");
  }
  // A missing small photo goes unmentioned once a large photo has been found,
  // the face's own or an earlier face's: here only face 8 has one.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"8", "7"},
       "WARNING: couldn't open game face (G0008)\nWARNING: couldn't open large face (L0007)\n"
       "WARNING: couldn't open game face (G0007)\n"},
      {{"7", "8"},
       "WARNING: couldn't open large face (L0007)\nWARNING: couldn't open small face (S0007)\n"
       "WARNING: couldn't open game face (G0007)\nWARNING: couldn't open game face (G0008)\n"},
  };
  // The order of the numbers matters. With 8 first, its large photo has been found by the time 7
  // is looked at, so S0007 is not mentioned. With 7 first, nothing has been found yet and the
  // warning appears.
  for (const auto& [numbers, warnings] : cases) {
    // Each order needs a game folder of its own, because a run that succeeds adds face 8 to the
    // archives.
    TempDir fresh_game;
    TempDir work;
    MakeGame98(fresh_game);
    WritePicture(work, "L0008.png", Photo(60, 80));
    const std::string output = Face(work, fresh_game, numbers);
    EXPECT_EQ(LinesStarting(output, {"WARNING: couldn't", "no files"}), warnings) << numbers[0];
    EXPECT_THAT(output, HasSubstr("updating small faces..."));
    EXPECT_TRUE(platform::IsRegularFile(work.File("S0008.png")));
    // Face 7 has no large photo to reduce, so no small one may appear for it, even though its
    // warning was left out in the first case.
    EXPECT_FALSE(platform::IsRegularFile(work.File("S0007.png")));
  }
}

TEST(FaceImport, FatalErrorsLeaveTheArchivesAsTheyWere) {
  TempDir game;
  TempDir work;
  // The game folder is still empty here, so this run must come before MakeGame98().
  EXPECT_EQ(Face(work, game, {"7"}, 1), gfxpak_test::FatalBanner("can't find face files, wrong directory?"));
  MakeGame98(game);
  // The warnings for face 7 come before the error, so the numbers are checked one by one as they
  // are reached. This message ends in a line break of its own, which is part of the expected
  // banner.
  EXPECT_EQ(Face(work, game, {"7", "12345"}, 1),
            "WARNING: couldn't open large face (L0007)\nWARNING: couldn't open small face (S0007)\n"
            "WARNING: couldn't open game face (G0007)\n" +
                gfxpak_test::FatalBanner("too long filename ('12345')\n"));
  // A photo archive without face 1's photo has no template for a new one.
  Write(game, "PHOTOS/BPHOTO.VIV", Big({{"L002.FSH", Shpi({{"l002", PalettisedImage(4, 4, TemplatePalette())}})}}));
  // Read after the archive was replaced above, so the last check compares against the version
  // without a template.
  const Bytes before = ReadFile(game.File("PHOTOS/BPHOTO.VIV"));
  WritePicture(work, "L0007.png", Photo(60, 80));
  const std::string output = Face(work, game, {"7"}, 1);
  // This line shows that the update of the large faces had begun when the run failed, so the
  // unchanged archive below is not merely one the command did not get to.
  EXPECT_THAT(output, HasSubstr("updating large faces... (PHOTOS\\BPHOTO.VIV)\n"));
  EXPECT_THAT(output, ::testing::EndsWith(gfxpak_test::FatalBanner("createshpi failed")));
  EXPECT_EQ(ReadFile(game.File("PHOTOS/BPHOTO.VIV")), before);
}

}  // namespace
