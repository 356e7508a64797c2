// "-face": which edition a game folder is, the names each edition gives the
// new files and entries, the built-in palette of the 8-bit game faces, and the
// command run over generated game folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gfxpak/face_import.h"
#include "gfxpak/shpi_palette.h"
#include "platform/file.h"
#include "gfxpak_test_support.h"
#include "test_support.h"

namespace {

using gfxpak::FaceEdition;
using gfxpak::FaceKind;
using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;

void Write(const TempDir& dir, const std::string& relative, const Bytes& bytes) {
  const std::filesystem::path path = dir.path() / relative;
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(platform::WriteWholeFile(path.string(), bytes)) << relative;
}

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
    for (const std::string& file : c.files) Write(dir, file, B("BIGF"));
    const std::optional<gfxpak::FaceGame> game = gfxpak::FindFaceGame(gfxpak::FaceBaseDirectory(dir.Str()));
    ASSERT_EQ(game.has_value(), c.edition.has_value()) << c.files[0];
    if (!game) continue;
    EXPECT_EQ(game->edition, *c.edition) << c.files[0];
    EXPECT_STREQ(game->archive, c.archive);
    EXPECT_STREQ(game->folder, c.edition == FaceEdition::k98 ? "required" : "gamedata");
  }
}

TEST(FaceImport, TheBaseDirectoryGetsABackslashUnlessItIsOneCharacterOrHasOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\games\\nhl99", "C:\\games\\nhl99\\"}, {"C:\\games\\nhl99\\", "C:\\games\\nhl99\\"},
      {"C:", "C:\\"}, {".", "."}, {"", ""}, {"/games/", "/games/\\"},
  };
  for (const auto& [base, completed] : cases) EXPECT_EQ(gfxpak::FaceBaseDirectory(base), completed) << base;
}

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
  ASSERT_EQ(gfxpak::decodepalette(record, colours, &label, &type), 256 * 4);
  EXPECT_EQ(type, 0x24);
  EXPECT_EQ(label, "RGB8 24");
  using formats::picture::Colour;
  EXPECT_EQ(colours[0], (Colour{0, 0, 0, 255}));
  EXPECT_EQ(colours[1], (Colour{8, 8, 8, 255}));
  EXPECT_EQ(colours[2], (Colour{16, 16, 16, 255}));
  EXPECT_EQ(colours[255], (Colour{255, 255, 255, 255}));
}

}  // namespace
