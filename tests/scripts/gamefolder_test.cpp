// The generated game folder: real archives where the scripts look for them.

#include <gtest/gtest.h>

#include <filesystem>

#include "archive_check.h"
#include "gamefolder/gamefolder.h"
#include "script_tables.h"
#include "test_support.h"

namespace {

using archive_check::In;
using archive_check::Load;
using testing_support::TempDir;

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

}  // namespace
