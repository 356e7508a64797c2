#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/console.h"
#include "platform/file.h"
#include "platform/path.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;

TEST(PlatformFile, KeepsLineEndsAndSeeksWithinStreams) {
  TempDir dir;
  const std::string path = dir.File("data.bin");
  const Bytes bytes = B({'a', '\n', 'b', '\r', '\n', 0x1A, 0x00, 'c'});
  ASSERT_TRUE(platform::WriteWholeFile(path, bytes));
  EXPECT_EQ(std::filesystem::file_size(path), bytes.size());

  platform::File f;
  ASSERT_TRUE(f.Open(path, "r+b"));
  EXPECT_EQ(f.Size(), 8);
  ASSERT_TRUE(f.Seek(3));
  uint8_t two[2];
  ASSERT_TRUE(f.ReadExact(two, 2));
  EXPECT_EQ(two[0], '\r');
  EXPECT_EQ(two[1], '\n');
  EXPECT_EQ(f.Tell(), 5);
  ASSERT_TRUE(f.Seek(0, SEEK_END));
  ASSERT_TRUE(f.Write(B({'\n', 'z'})));
  EXPECT_EQ(f.Size(), 10);
  EXPECT_FALSE(f.ReadExact(two, 2));  // at the end
  ASSERT_TRUE(f.Close());

  Bytes back;
  ASSERT_TRUE(platform::ReadWholeFile(path, back));
  Bytes expected = bytes;
  expected.push_back('\n');
  expected.push_back('z');
  EXPECT_EQ(back, expected);

  ASSERT_TRUE(f.Open(path, "w+b"));  // truncates
  EXPECT_EQ(f.Size(), 0);
}

TEST(PlatformFile, ReportsMissingFilesWithoutTouchingOutput) {
  TempDir dir;
  Bytes out = B("keep");
  EXPECT_FALSE(platform::ReadWholeFile(dir.File("missing.viv"), out));
  EXPECT_EQ(out, B("keep"));
  platform::File f;
  EXPECT_FALSE(f.Open(dir.File("missing.viv"), "rb"));
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(platform::WriteWholeFile(dir.File("no/such/folder.bin"), B("x")));
  EXPECT_FALSE(platform::RemoveFile(dir.File("missing.viv")));
}

TEST(PlatformFile, RenameReplacesTheTargetAndRemoveDeletes) {
  TempDir dir;
  const std::string from = dir.File("~players.viv");
  const std::string to = dir.File("players.viv");
  ASSERT_TRUE(platform::WriteWholeFile(from, B("new")));
  ASSERT_TRUE(platform::WriteWholeFile(to, B("old")));
  ASSERT_TRUE(platform::RenameFile(from, to));
  EXPECT_FALSE(platform::FileExists(from));
  Bytes back;
  ASSERT_TRUE(platform::ReadWholeFile(to, back));
  EXPECT_EQ(back, B("new"));
  ASSERT_TRUE(platform::RemoveFile(dir.Str() + "/PLAYERS.VIV"));
  EXPECT_FALSE(platform::FileExists(to));
}

TEST(PlatformFile, ReadOnlyAttributeCanBeSetAndCleared) {
  TempDir dir;
  const std::string path = dir.File("locked.fsh");
  ASSERT_TRUE(platform::WriteWholeFile(path, B("x")));
  EXPECT_FALSE(platform::IsReadOnly(path));
  ASSERT_TRUE(platform::SetReadOnly(path));
  EXPECT_TRUE(platform::IsReadOnly(path));
  // Refused to writers, to removal and as a rename target, whoever runs us.
  platform::File f;
  EXPECT_FALSE(f.Open(path, "r+b"));
  EXPECT_FALSE(f.Open(path, "wb"));
  EXPECT_TRUE(f.Open(path, "rb"));
  f.Close();
  EXPECT_FALSE(platform::RemoveFile(path));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("other.fsh"), B("z")));
  EXPECT_FALSE(platform::RenameFile(dir.File("other.fsh"), path));
  Bytes kept;
  ASSERT_TRUE(platform::ReadWholeFile(path, kept));
  EXPECT_EQ(kept, B("x"));
  ASSERT_TRUE(platform::ClearReadOnly(path));
  EXPECT_FALSE(platform::IsReadOnly(path));
  EXPECT_TRUE(platform::WriteWholeFile(path, B("y")));
  EXPECT_FALSE(platform::ClearReadOnly(dir.File("missing")));
}

TEST(PlatformConsole, StandardOutputIsBinary) {
  platform::SetBinaryConsole();
#ifdef _WIN32
  // _setmode answers with the mode it replaces.
  EXPECT_EQ(_setmode(_fileno(stdout), _O_BINARY), _O_BINARY);
  EXPECT_EQ(_setmode(_fileno(stderr), _O_BINARY), _O_BINARY);
#else
  SUCCEED() << "Linux streams carry bytes unchanged";
#endif
}

}  // namespace
