// Whether a tool may change a file: read-only, held by another program (Windows
// only), or free to change.

#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/file.h"
#include "test_support.h"

namespace {

using platform::ChangeAccess;
using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;

TEST(PlatformChangeAccess, TellsReadOnlyFilesAndLeavesTheRestToOpening) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("free.viv"), B("free")));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("ro.viv"), B("ro")));
  ASSERT_TRUE(platform::SetReadOnly(dir.File("ro.viv")));
  ASSERT_TRUE(platform::MakeDirectory(dir.File("folder")));
  const struct {
    const char* path;
    ChangeAccess expected;
  } cases[] = {
      {"free.viv", ChangeAccess::kAllowed},
      {"FREE.VIV", ChangeAccess::kAllowed},  // found whatever the letter case
      {"ro.viv", ChangeAccess::kReadOnly},
      {"missing.viv", ChangeAccess::kAllowed},  // opening it says why not
      {"folder", ChangeAccess::kAllowed},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::CheckChangeAccess(dir.File(c.path)), c.expected) << c.path;
  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("free.viv"), after));
  EXPECT_EQ(after, B("free"));
  ASSERT_TRUE(platform::ClearReadOnly(dir.File("ro.viv")));
}

#ifdef _WIN32
// A holder that does not share writing or deletion keeps the file from being
// changed or replaced; one that shares everything does not. The same process
// counts as another program: sharing is per handle.
TEST(PlatformChangeAccess, AFileHeldWithoutSharingWritingOrDeletionIsHeld) {
  TempDir dir;
  const std::string path = dir.File("held.viv");
  ASSERT_TRUE(platform::WriteWholeFile(path, B("held")));
  const struct {
    const char* what;
    DWORD share;
    ChangeAccess expected;
  } cases[] = {
      {"reading shared", FILE_SHARE_READ, ChangeAccess::kHeld},
      {"reading and writing shared", FILE_SHARE_READ | FILE_SHARE_WRITE, ChangeAccess::kHeld},
      {"everything shared", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ChangeAccess::kAllowed},
  };
  for (const auto& c : cases) {
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(platform::CheckChangeAccess(path), c.expected) << c.what;
    CloseHandle(held);
  }
  EXPECT_EQ(platform::CheckChangeAccess(path), ChangeAccess::kAllowed);
}
#else
// No file is held on Linux: one that others have open can be written and replaced.
TEST(PlatformChangeAccess, AFileOthersHaveOpenCanBeChanged) {
  TempDir dir;
  const std::string path = dir.File("open.viv");
  ASSERT_TRUE(platform::WriteWholeFile(path, B("open")));
  std::FILE* other = std::fopen(path.c_str(), "rb");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(platform::CheckChangeAccess(path), ChangeAccess::kAllowed);
  std::fclose(other);
}
#endif

}  // namespace
