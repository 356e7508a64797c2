/*
 * Checks path splitting and joining as plain string work, then the lookup that matches a path to
 * names on disk whatever its letter case or separator. The lookup is tested through the calls that
 * depend on it, such as existence checks, reads, writes, renames and removal. Directory listings
 * from std::filesystem give an independent view of the stored names and their number, so a second
 * file differing only in case would be noticed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/file.h"
#include "platform/path.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::TempDir;

// The last separator of either kind makes the split: a\b/c.bh gives a\b and c.bh, with the earlier
// backslash kept. The separator itself is dropped except at the root, where losing it would turn
// "/" into an empty, relative directory.
TEST(PlatformPath, SplitsAndJoinsWithEitherSeparator) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  } const cases[] = {
      {"gamedata\\players.viv", "gamedata", "players.viv"},
      {"gamedata/players.viv", "gamedata", "players.viv"},
      {"a\\b/c.bh", "a\\b", "c.bh"},
      {"players.viv", "", "players.viv"},
      {"/root.big", "/", "root.big"},
      {"dir\\", "dir", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DirectoryPart(c.path), c.dir) << c.path;
    EXPECT_EQ(platform::FileNamePart(c.path), c.name) << c.path;
  }
  // Nothing is put before the name when the directory is empty, as a separator there would make
  // x.tmp a path from the root.
  EXPECT_EQ(platform::JoinPath("", "x.tmp"), "x.tmp");
  EXPECT_EQ(platform::JoinPath("dir\\", "x.tmp"), "dir\\x.tmp");
  EXPECT_EQ(platform::JoinPath("dir/", "x.tmp"), "dir/x.tmp");
  EXPECT_EQ(platform::JoinPath("dir", "x.tmp"), std::string("dir") + platform::kPreferredSeparator + "x.tmp");
}

TEST(PlatformPath, FindsExistingFilesWhateverTheCaseAndSeparator) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "GameData" / "Sub");
  ASSERT_TRUE(platform::WriteWholeFile((dir.path() / "GameData" / "Sub" / "Players.VIV").string(), B("x")));
  ASSERT_TRUE(platform::WriteWholeFile((dir.path() / "IMPBIG.EXE").string(), B("y")));

  const std::string root = dir.Str();
  // Only the first spelling is exact. On Linux the others work only if every folder on the way is
  // matched without regard to case, not just the file name.
  const std::string spellings[] = {
      root + "/GameData/Sub/Players.VIV",
      root + "\\gamedata\\sub\\players.viv",
      root + "/GAMEDATA\\SUB/PLAYERS.viv",
  };
  for (const std::string& p : spellings) {
    EXPECT_TRUE(platform::FileExists(p)) << p;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(p, bytes)) << p;
    EXPECT_EQ(bytes, B("x")) << p;
  }
  EXPECT_TRUE(platform::DirectoryExists(root + "\\GAMEDATA\\sub"));
  EXPECT_TRUE(platform::DirectoryExists(root + "/gamedata/"));
  EXPECT_FALSE(platform::DirectoryExists(root + "/gamedata/sub/players.viv"));
  EXPECT_FALSE(platform::FileExists(root + "/gamedata"));
  EXPECT_TRUE(platform::FileExists(root + "/impbig.exe"));
  // A name must match in full: impbig.ex is only the beginning of IMPBIG.EXE.
  EXPECT_FALSE(platform::FileExists(root + "/impbig.ex"));
  EXPECT_FALSE(platform::FileExists(root + "/nothere/impbig.exe"));
}

TEST(PlatformPath, NewFilesKeepTheCaseGivenInsideExistingFolders) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "Preload");
  // The folder is matched to the existing Preload, while the last part matches nothing yet and is
  // used as typed.
  const std::string path = dir.Str() + "\\preload\\NewFile.BH";
  ASSERT_TRUE(platform::WriteWholeFile(path, B("abc")));
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "Preload")) {
    EXPECT_EQ(entry.path().filename().string(), "NewFile.BH");
    found = true;
  }
  // Without this check an empty folder would pass, since the loop body would not run.
  EXPECT_TRUE(found);
  // Writing again under another case replaces that file rather than adding one.
  ASSERT_TRUE(platform::WriteWholeFile(dir.Str() + "/PRELOAD/newfile.bh", B("de")));
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "Preload")) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 1);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, B("de"));
}

// Names are looked up many times in a folder a run is filling; every change the
// run makes itself, and one made by someone else, must show at once.
TEST(PlatformPath, LookupsFollowEveryChangeToTheFolder) {
  TempDir dir;
  const std::string root = dir.Str() + "/";
  auto count = [&] {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) n += entry.exists() ? 1 : 0;
    return n;
  };
  EXPECT_FALSE(platform::FileExists(root + "ITEM.BIN"));  // the folder's names are now known

  ASSERT_TRUE(platform::WriteWholeFile(root + "item.bin", B("a")));
  EXPECT_TRUE(platform::FileExists(root + "ITEM.BIN"));
  ASSERT_TRUE(platform::WriteWholeFile(root + "Item.Bin", B("b")));
  EXPECT_EQ(count(), 1);

  ASSERT_TRUE(platform::RenameFile(root + "ITEM.bin", root + "Moved.bin"));
  EXPECT_FALSE(platform::FileExists(root + "item.BIN"));
  EXPECT_TRUE(platform::FileExists(root + "MOVED.BIN"));

  platform::File made;
  ASSERT_TRUE(made.CreateNew(root + "Fresh.bin"));
  ASSERT_TRUE(made.Close());
  bool taken = false;
  // Linux itself would allow FRESH.BIN beside Fresh.bin, so the refusal has to come from the
  // lookup.
  EXPECT_FALSE(made.CreateNew(root + "FRESH.BIN", &taken));
  EXPECT_TRUE(taken);

  ASSERT_TRUE(platform::RemoveFile(root + "moved.BIN"));
  EXPECT_FALSE(platform::FileExists(root + "Moved.bin"));

  ASSERT_TRUE(platform::MakeDirectory(root + "Sub"));
  EXPECT_FALSE(platform::MakeDirectory(root + "SUB"));
  ASSERT_TRUE(platform::WriteWholeFile(root + "SUB\\x.bin", B("c")));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Sub" / "x.bin"));
  // Fresh.bin and Sub are left: item.bin became Moved.bin, which was then removed.
  EXPECT_EQ(count(), 2);

  // Another program's change lands on a later tick of the file system's clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Written through std::ofstream to bypass the platform calls. The unnamed stream closes at the
  // end of the statement, so the file is complete before the lookup.
  std::ofstream(dir.path() / "Outside.txt") << "d";
  EXPECT_TRUE(platform::FileExists(root + "OUTSIDE.TXT"));
  ASSERT_TRUE(platform::WriteWholeFile(root + "outside.txt", B("e")));
  // Fresh.bin, Sub and Outside.txt: the write under another case went into the outside file and
  // added none.
  EXPECT_EQ(count(), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::filesystem::remove(dir.path() / "Outside.txt");
  EXPECT_FALSE(platform::FileExists(root + "outside.TXT"));
}

}  // namespace
