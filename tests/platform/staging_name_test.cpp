// The names of the tools' working copies and staged files (moved here from
// ImpBIG, which makes its working copies and staged archives under them).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/staging_name.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

bool WriteEmpty(const std::string& path) { return platform::WriteWholeFile(path, {}); }

TEST(PlatformStagingName, SiblingTempNames) {
  TempDir dir;
  struct Case {
    const char* path;
    const char* name;
  } const cases[] = {
      {"preload\\czone.viv", "preload\\~czone.viv"},
      {"db.viv", ".\\~db.viv"},
      {"C:\\db.viv", "C:\\.\\~db.viv"},
      {"C:\\game\\db.viv", "C:\\game\\~db.viv"},
      {"a.b\\noext", "a.b\\~noext."},
      {"x\\arch.v.viv", "x\\~arch.v.viv"},
  };
  for (const Case& c : cases) {
    std::string name = c.path;
    ASSERT_TRUE(platform::MakeSiblingTempName(name)) << c.path;
    EXPECT_EQ(name, c.name);
  }
  std::string empty;
  EXPECT_FALSE(platform::MakeSiblingTempName(empty));
  std::string long_name = std::string(255, 'a') + ".viv";
  EXPECT_FALSE(platform::MakeSiblingTempName(long_name));

  // Names that are taken are skipped: ~x.viv, then ~x00.viv, ~x01.viv, ...
  const std::string base = dir.Str() + "\\x.viv";
  ASSERT_TRUE(WriteEmpty(dir.File("~x.viv")));
  ASSERT_TRUE(WriteEmpty(dir.File("~x00.viv")));
  std::string next = base;
  ASSERT_TRUE(platform::MakeSiblingTempName(next));
  EXPECT_EQ(next, dir.Str() + "\\~x01.viv");
  for (int i = 1; i <= 98; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "~x%.2d.viv", i);
    ASSERT_TRUE(WriteEmpty(dir.File(name)));
  }
  next = base;
  EXPECT_FALSE(platform::MakeSiblingTempName(next));

  std::string system_name;
  ASSERT_TRUE(platform::MakeSystemTempName("big", system_name));
  EXPECT_TRUE(platform::FileExists(system_name));
  EXPECT_TRUE(platform::RemoveFile(system_name));
}

// The candidates by number, and the edges where the folder part is not
// DirectoryPart's: after a root separator, and the drive prefix.
TEST(PlatformStagingName, SiblingTempCandidates) {
  struct Case {
    const char* path;
    int number;
    const char* name;
  } const cases[] = {
      {"db\\db.viv", -1, "db\\~db.viv"},
      {"db\\db.viv", 0, "db\\~db00.viv"},
      {"db\\db.viv", 98, "db\\~db98.viv"},
      {"db/db.viv", 7, "db\\~db07.viv"},
      {"\\db.viv", -1, "\\~db.viv"},
      {"/db.viv", -1, "\\~db.viv"},
      {"C:/db.viv", -1, "C:\\.\\~db.viv"},
      {"C:db.viv", -1, ".\\~C:db.viv"},
      {"db\\", -1, "db\\~."},
      {"", -1, ".\\~."},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SiblingTempCandidate(c.path, c.number), c.name) << c.path;
  const std::string folder(259 - 7, 'f');  // "\~a.viv" is 7
  EXPECT_EQ(platform::SiblingTempCandidate(folder + "\\a.viv", -1).size(), 259u);
  EXPECT_EQ(platform::SiblingTempCandidate(folder + "\\a.viv", 0), "");
}

TEST(PlatformStagingName, StagingNameFitsBesideAShortFolder) {
  EXPECT_TRUE(platform::StagingNameFits("x.viv"));
  EXPECT_TRUE(platform::StagingNameFits(std::string(259 - 12, 'f') + "\\" + std::string(300, 'n')));
  EXPECT_FALSE(platform::StagingNameFits(std::string(259 - 11, 'f') + "\\x.viv"));
}

}  // namespace
