// What lies on a path, told without following a link at its end, and names
// the system refuses for their length.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/path_checks.h"
#include "test_support.h"

namespace {

using platform::KindOfPath;
using platform::PathKind;
using testing_support::B;
using testing_support::TempDir;

TEST(PlatformPathChecks, TellsFoldersFilesAndNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("sub/f.bin"), B("f")));
  EXPECT_EQ(KindOfPath(dir.File("sub")), PathKind::kFolder);
  EXPECT_EQ(KindOfPath(dir.Str() + "\\SUB\\F.BIN"), PathKind::kOther);
  EXPECT_EQ(KindOfPath(dir.File("none")), PathKind::kNothing);
  EXPECT_EQ(KindOfPath(dir.File("none/below")), PathKind::kNothing);
}

TEST(PlatformPathChecks, ReportsLinksNotWhatTheyLeadTo) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "elsewhere");
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("elsewhere/f.bin"), B("f")));
  const testing_support::PlantedLink lnk(dir.path() / "elsewhere", dir.path() / "lnk", true);
  if (!lnk.refused().empty()) GTEST_SKIP() << lnk.refused();
#ifndef _WIN32
  ASSERT_EQ(testing_support::MakeLink(dir.path() / "elsewhere" / "f.bin", dir.path() / "flink", false), "");
  ASSERT_EQ(testing_support::MakeLink(dir.path() / "gone", dir.path() / "dangling", true), "");
#endif
  // A link is one whatever its letter case, target or lack of one. Wine shows a
  // link to a file as that file and hides one that leads nowhere; Windows and
  // Linux show both.
  for (const char* name : {"lnk", "LNK"}) EXPECT_EQ(KindOfPath(dir.File(name)), PathKind::kLink) << name;
#ifndef _WIN32
  for (const char* name : {"flink", "dangling"}) EXPECT_EQ(KindOfPath(dir.File(name)), PathKind::kLink) << name;
#endif
  // A link on the way is followed: callers ask about each folder in turn.
  EXPECT_EQ(KindOfPath(dir.File("lnk/f.bin")), PathKind::kOther);
}

TEST(PlatformPathChecks, NamesTooLongForTheSystem) {
  const std::string long_name(256, 'x');
  struct Case {
    std::string path;
    bool too_long;
  } const cases[] = {
      {"plain.bin", false},        {"a/b\\c.ini", false},           {long_name, true},
      {"sub/" + long_name, true},  {long_name + "\\file", true},
  };
  TempDir dir;
  for (const Case& c : cases) EXPECT_EQ(platform::PathTooLong(dir.File(c.path)), c.too_long) << c.path;
}

}  // namespace
