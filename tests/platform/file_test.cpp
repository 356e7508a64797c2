/*
 * Runs whole-file reads and writes, open handles, renames, attributes, file identity, atomic
 * replacement and links against real files. Each file test works in a temporary folder of its own,
 * so none relies on what another left behind. Many checks come in pairs, first the result of a
 * call and then the bytes or names on disk, because a refused call must leave the old content
 * alone. Paths are often spelled in another letter case or with another separator, which has to
 * work on Linux as well as on Windows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/console.h"
#include "platform/file.h"
#include "platform/path.h"
#include "symbolic_link.h"
#include "test_support.h"
#include "write_limit.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;

TEST(PlatformFile, KeepsLineEndsAndSeeksWithinStreams) {
  TempDir dir;
  const std::string path = dir.File("data.bin");
  // A Windows text stream would turn '\n' into "\r\n" and take 0x1A as the end of the file, and C
  // string handling would stop at the zero byte. All eight bytes must reach the disk unchanged.
  const Bytes bytes = B({'a', '\n', 'b', '\r', '\n', 0x1A, 0x00, 'c'});
  ASSERT_TRUE(platform::WriteWholeFile(path, bytes));
  EXPECT_EQ(std::filesystem::file_size(path), bytes.size());

  platform::File f;
  ASSERT_TRUE(f.Open(path, "r+b"));
  EXPECT_EQ(f.Size(), 8);
  // Offset 3 is the '\r', after 'a', '\n' and 'b'. Reading two bytes from there gives the "\r\n"
  // pair and leaves the position at 3 + 2 = 5.
  ASSERT_TRUE(f.Seek(3));
  uint8_t two[2];
  ASSERT_TRUE(f.ReadExact(two, 2));
  EXPECT_EQ(two[0], '\r');
  EXPECT_EQ(two[1], '\n');
  EXPECT_EQ(f.Tell(), 5);
  // C streams opened for update need a seek between reading and writing. This one also puts the
  // two new bytes at the end, so the size becomes 8 + 2 = 10.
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
  // Filled beforehand, so that a read which cleared the buffer before failing would show.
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
  // The target exists on purpose: the C library's rename refuses that case on Windows, while
  // RenameFile must replace the file.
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
  // Closed before the removal is tried, since on Windows an open handle could make it fail by
  // itself and hide whether the attribute was the cause.
  f.Close();
  EXPECT_FALSE(platform::RemoveFile(path));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("other.fsh"), B("z")));
  EXPECT_FALSE(platform::RenameFile(dir.File("other.fsh"), path));
  Bytes kept;
  // A "wb" open truncates when it succeeds, so the old byte shows that the refusal came before any
  // change, and that the rename did not replace the file either.
  ASSERT_TRUE(platform::ReadWholeFile(path, kept));
  EXPECT_EQ(kept, B("x"));
  ASSERT_TRUE(platform::ClearReadOnly(path));
  EXPECT_FALSE(platform::IsReadOnly(path));
  EXPECT_TRUE(platform::WriteWholeFile(path, B("y")));
  EXPECT_FALSE(platform::ClearReadOnly(dir.File("missing")));
}

TEST(PlatformFile, ReadWholeFileTakesOnlyRegularFilesWithinTheLimit) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "folder");
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("four.bin"), B("abcd")));
  Bytes out = B("keep");
  EXPECT_FALSE(platform::ReadWholeFile(dir.File("folder"), out));  // a length of its own would be no length
  // The limit is inclusive: four bytes are refused against 3 and accepted against 4.
  EXPECT_FALSE(platform::ReadWholeFile(dir.File("four.bin"), out, 3));
  EXPECT_EQ(out, B("keep"));
  EXPECT_TRUE(platform::ReadWholeFile(dir.File("four.bin"), out, 4));
  EXPECT_EQ(out, B("abcd"));
  EXPECT_TRUE(platform::IsRegularFile(dir.File("FOUR.BIN")));
  EXPECT_FALSE(platform::IsRegularFile(dir.File("folder")));
  EXPECT_FALSE(platform::IsRegularFile(dir.File("missing")));
}

TEST(PlatformFile, SameFileComparesFilesNotSpellings) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "sub");
  const std::string archive = dir.File("sub/arch.viv");
  ASSERT_TRUE(platform::WriteWholeFile(archive, B("same bytes")));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("sub/twin.viv"), B("same bytes")));
  struct Case {
    std::string other;
    bool same;
  };
  std::vector<Case> cases = {
      {archive, true},
      {dir.Str() + "/SUB/Arch.VIV", true},
      {dir.Str() + "\\sub\\arch.viv", true},
      {dir.Str() + "/sub/./arch.viv", true},
      {dir.Str() + "/sub/../sub/arch.viv", true},
      {dir.File("sub/twin.viv"), false},  // equal bytes, another file
      {dir.File("sub/missing.viv"), false},
      {dir.File("sub"), false},
  };
#ifdef _WIN32
  cases.push_back({archive + " ", true});  // the system drops trailing blanks and full stops
  cases.push_back({archive + ".", true});
#else
  std::filesystem::create_symlink(archive, dir.path() / "link.viv");
  std::filesystem::create_hard_link(archive, dir.path() / "hard.viv");
  cases.push_back({dir.File("link.viv"), true});
  // A hard link has no target to resolve, so comparing resolved paths would miss this case; the
  // files themselves have to be compared.
  cases.push_back({dir.File("hard.viv"), true});
  // On Linux the trailing blank is part of the name, so this path leads to no file.
  cases.push_back({archive + " ", false});
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SameFile(archive, c.other), c.same) << c.other;
    // Asked both ways round, because the answer must not depend on which path comes first.
    EXPECT_EQ(platform::SameFile(c.other, archive), c.same) << c.other;
  }
  // Equal spellings are not enough: with no file there, nothing can be the same file.
  EXPECT_FALSE(platform::SameFile(dir.File("missing"), dir.File("missing")));
}

// Sorted because directory iteration has no fixed order, so that the result can be compared with a
// literal list.
std::vector<std::string> FolderNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PlatformFile, AtomicWriteFileChangesTheDestinationOnlyWhenComplete) {
  using platform::AtomicWriteResult;
  TempDir dir;
  const std::string out = dir.File("out.bin");
  EXPECT_EQ(platform::AtomicWriteFile(out, B("first")), AtomicWriteResult::kDone);
  // The first write covers creating the file, this one replacing it.
  EXPECT_EQ(platform::AtomicWriteFile(out, B("second")), AtomicWriteResult::kDone);
  Bytes back;
  ASSERT_TRUE(platform::ReadWholeFile(out, back));
  EXPECT_EQ(back, B("second"));
  EXPECT_EQ(platform::AtomicWriteFile(dir.File("empty.bin"), {}), AtomicWriteResult::kDone);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "empty.bin"), 0u);
  EXPECT_EQ(platform::AtomicWriteFile(dir.File("no/such/folder.bin"), B("x")), AtomicWriteResult::kCannotCreate);

  ASSERT_TRUE(platform::WriteWholeFile(dir.File("locked.bin"), B("old")));
  ASSERT_TRUE(platform::SetReadOnly(dir.File("locked.bin")));
  // On Linux a rename over a read-only file succeeds when the folder is writable, so a write that
  // ends in a rename has to look at the destination's attribute itself to refuse here.
  EXPECT_EQ(platform::AtomicWriteFile(dir.File("locked.bin"), B("new")), AtomicWriteResult::kCannotCreate);
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("locked.bin"), back));
  EXPECT_EQ(back, B("old"));
  ASSERT_TRUE(platform::ClearReadOnly(dir.File("locked.bin")));

#ifndef _WIN32
  // A full disk part way through: the old content stays, and nothing else does.
  const int result = write_limit::RunLimited(
      4096, [&] { return static_cast<int>(platform::AtomicWriteFile(out, Bytes(100000, 7))); });
  // The enum is cast on both sides because the callback returns an int. kCannotWrite tells a write
  // that failed part way from kCannotCreate, seen above for a missing folder.
  EXPECT_EQ(result, static_cast<int>(AtomicWriteResult::kCannotWrite));
  ASSERT_TRUE(platform::ReadWholeFile(out, back));
  EXPECT_EQ(back, B("second"));
#endif
  // The complete listing would reveal a temporary file left by any write above, whether it
  // succeeded or was refused.
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"empty.bin", "locked.bin", "out.bin"}));
}

// A link, a link to a link, a relative and an absolute target, a link in a
// folder of its own, and one that leads nowhere: each is followed to the file
// that a replacement must be renamed over.
TEST(PlatformFile, LinkTargetFollowsLinksToTheFile) {
  TempDir dir;
  ASSERT_TRUE(platform::MakeDirectory(dir.File("real")));
  ASSERT_TRUE(platform::MakeDirectory(dir.File("links")));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("real/pack.viv"), B("pack")));
  std::string why;
  // The system may refuse to make links, as Windows does without the needed privilege. The first
  // attempt decides whether to skip; after it has worked, the later ones are asserted.
  if (!testing_support::MakeSymbolicLink("../real/pack.viv", dir.File("links/relative.viv"), why)) {
    GTEST_SKIP() << why;
  }
  ASSERT_TRUE(testing_support::MakeSymbolicLink(dir.File("real/pack.viv"), dir.File("absolute.viv"), why)) << why;
  // A relative target counts from the folder holding the link. So chain.viv leads to
  // links/relative.viv, whose ../real/pack.viv starts from links and ends at real/pack.viv.
  ASSERT_TRUE(testing_support::MakeSymbolicLink("links/relative.viv", dir.File("chain.viv"), why)) << why;
  ASSERT_TRUE(testing_support::MakeSymbolicLink("real/none.viv", dir.File("nowhere.viv"), why)) << why;

  for (const char* name : {"links/relative.viv", "absolute.viv", "chain.viv"}) {
    const std::string link = dir.File(name);
    EXPECT_TRUE(platform::IsSymbolicLink(link)) << name;
    const std::string target = platform::LinkTarget(link);
    // Stopping after one step would fail here for chain.viv, as links/relative.viv is itself a
    // link.
    EXPECT_FALSE(platform::IsSymbolicLink(target)) << name << " -> " << target;
    EXPECT_TRUE(platform::SameFile(target, dir.File("real/pack.viv"))) << name << " -> " << target;
  }
  // No link: the path as given, whether there is a file or not.
  EXPECT_EQ(platform::LinkTarget(dir.File("real/pack.viv")), dir.File("real/pack.viv"));
  EXPECT_EQ(platform::LinkTarget(dir.File("real/other.viv")), dir.File("real/other.viv"));
  EXPECT_FALSE(platform::IsSymbolicLink(dir.File("real/pack.viv")));

  // A link that leads nowhere is a name taken, though no file is there.
  EXPECT_TRUE(platform::NameExists(dir.File("nowhere.viv")));
  EXPECT_FALSE(platform::FileExists(dir.File("nowhere.viv")));
  EXPECT_TRUE(platform::NameExists(dir.File("real")));
  EXPECT_TRUE(platform::NameExists(dir.File("real/pack.viv")));
  EXPECT_FALSE(platform::NameExists(dir.File("real/other.viv")));
}

TEST(PlatformConsole, StandardOutputIsBinary) {
  // In text mode the Windows runtime writes "\r\n" for each '\n'. The test does not restore the
  // earlier mode, so tests that run later in the same process get binary streams as well.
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
