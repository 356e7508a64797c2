/*
 * Checks that temporary files are created empty, under distinct names that start with the prefix,
 * and that a failed creation leaves the caller's path as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/ascii.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/temp_name.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

std::string Upper(std::string s) {
  for (char& c : s) c = platform::ToUpperAscii(c);
  return s;
}

TEST(PlatformTempName, TempFolderExistsAndEndsWithASeparator) {
  const std::string folder = platform::TempFolder();
  // Stops the test on an empty string, because back() on one is undefined.
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(platform::IsSeparator(folder.back())) << folder;
  EXPECT_TRUE(platform::DirectoryExists(folder)) << folder;
}

TEST(PlatformTempName, CreatesUniqueEmptyFilesWithThePrefix) {
  TempDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string path;
    ASSERT_TRUE(platform::CreateTempFile(dir.Str(), "bigfile", path));
    EXPECT_TRUE(platform::FileExists(path)) << path;
    const std::string name(platform::FileNamePart(path));
    EXPECT_EQ(Upper(name.substr(0, 3)), "BIG") << name;  // three characters of the prefix
    // Three prefix characters, at least one more and the four of ".TMP" make 8; stopping here also
    // keeps size() - 4 from wrapping below zero.
    ASSERT_GE(name.size(), 8u);
    EXPECT_EQ(Upper(name.substr(name.size() - 4)), ".TMP") << name;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
    EXPECT_TRUE(bytes.empty());
    // Compared in upper case, so names that differ only in letter case count as a repeat.
    EXPECT_TRUE(names.insert(Upper(name)).second) << "repeated " << name;
  }
  std::string path;
  ASSERT_TRUE(platform::CreateTempFile(platform::TempFolder(), "big", path));
  // Created outside a TempDir, so the test removes it itself.
  EXPECT_TRUE(platform::RemoveFile(path));
}

TEST(PlatformTempName, FailsForAMissingFolder) {
  TempDir dir;
  std::string path = "unchanged";
  EXPECT_FALSE(platform::CreateTempFile(dir.File("missing"), "big", path));
  EXPECT_EQ(path, "unchanged");
}

}  // namespace
