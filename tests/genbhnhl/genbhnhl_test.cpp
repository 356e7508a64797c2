#include <gtest/gtest.h>

#include <filesystem>

#include "formats/big/big_writer.h"
#include "genbhnhl/genbhnhl.h"
#include "platform/file.h"
#include "run_program.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::RunProgram;
using testing_support::TempDir;

const char kBanner[] = "genbhnhl - header file generator for NHL 09 BIG archives\n";

TEST(GenbhnhlName, CutsAtTheLastFullStopOrAppends) {
  struct Case {
    const char* archive;
    const char* header;
  } const cases[] = {
      {"gamedata\\players.viv", "gamedata\\players.bh"},
      {"gamedata\\IceTxtrs.big", "gamedata\\IceTxtrs.bh"},
      {"db\\db.viv", "db\\db.bh"},
      {"my.dir\\archive", "my.bh"},  // the last full stop anywhere in the argument
      {"a.b.viv", "a.b.bh"},
      {"archive.", "archive.bh"},
      {"archive", "archive.bh"},  // no full stop: never the archive's own name
      {".viv", ".viv.bh"},        // a full stop in the first character does not count
      {"x", "x.bh"},
  };
  for (const auto& c : cases) EXPECT_EQ(genbhnhl::HeaderFileName(c.archive), c.header) << c.archive;
  EXPECT_EQ(genbhnhl::HeaderFileName(std::string(5000, 'a') + ".viv"), std::string(5000, 'a') + ".bh");
}

// An archive whose header length is 473 and whose first data lies at 512, like the
// game database archive: bytes past 473 must not reach the header file.
Bytes MakeArchive(int32_t header_length, std::size_t total) {
  Bytes a(total, 0xEE);
  const auto header = formats::big::EncodeHeader(static_cast<int64_t>(total), 21, header_length,
                                                 formats::big::ByteOrder::kBig);
  std::copy(header.begin(), header.end(), a.begin());
  for (std::size_t i = header.size(); i < total; ++i) a[i] = static_cast<uint8_t>(i * 7);
  return a;
}

struct Cli {
  int exit_code;
  std::string output;
};

Cli RunInDir(const TempDir& dir, std::vector<std::string> args) {
  auto r = RunProgram(GENBHNHL_EXE, args, dir.Str());
  EXPECT_TRUE(r.started);
  return {r.exit_code, r.output};
}

TEST(GenbhnhlCli, WritesTheFirstHeaderLengthBytes) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "db");
  const Bytes archive = MakeArchive(473, 2000);
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("db/db.viv"), archive));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("db/db.bh"), B("old header, replaced")));

  Cli r = RunInDir(dir, {"db\\db.viv"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, std::string(kBanner) + "Successfully created header file: db\\db.bh\n");
  Bytes header;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("db/db.bh"), header));
  EXPECT_EQ(header, Bytes(archive.begin(), archive.begin() + 473));
  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("db/db.viv"), after));
  EXPECT_EQ(after, archive);
}

TEST(GenbhnhlCli, UsageAndFailures) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("short.viv"), B("BIGF\0\0\0\x0f")));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("huge.viv"), MakeArchive(5000, 100)));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("negative.viv"), MakeArchive(-4, 100)));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("self.bh"), MakeArchive(40, 100)));
  std::filesystem::create_directories(dir.path() / "locked.bh");  // cannot be opened as a file

  ASSERT_TRUE(platform::WriteWholeFile(dir.File("locked.viv"), MakeArchive(40, 100)));
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  } const cases[] = {
      {{}, 0, "Usage: genbhnhl <vivfile.viv>\n"},
      {{"missing\\players.viv"}, 1, "No such file: missing\\players.viv\n"},
      {{"short.viv"}, 1, "Not a BIG archive (shorter than its header): short.viv\n"},
      {{"huge.viv"}, 1, "Invalid header length 5000 in huge.viv\n"},
      {{"negative.viv"}, 1, "Invalid header length -4 in negative.viv\n"},
      {{"SELF.BH"}, 1, "Will not write the header over the archive itself: SELF.BH\n"},
      {{"locked.viv", "ignored"}, 1, "Failed to open for writing: locked.bh\n"},
  };
  for (const auto& c : cases) {
    Cli r = RunInDir(dir, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.message;
    EXPECT_EQ(r.output, kBanner + c.message);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.bh"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "short.bh"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "huge.bh"));
  Bytes self;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("self.bh"), self));
  EXPECT_EQ(self, MakeArchive(40, 100));
}

// Windows drops trailing blanks and full stops from names, so "x.bh " is the file
// x.bh, whose header name is x.bh again; a link or another spelling of the header
// name can also reach the archive. None of them may be written over.
TEST(GenbhnhlCli, NeverWritesOverTheArchiveWhateverItsSpelling) {
  TempDir dir;
  const Bytes archive = MakeArchive(40, 100);
#ifdef _WIN32
  const std::vector<std::string> stored = {"x.bh"};  // what the system makes of "x.bh " and "X.BH  "
#else
  const std::vector<std::string> stored = {"x.bh ", "x.bh  "};
#endif
  for (const std::string& name : stored) ASSERT_TRUE(platform::WriteWholeFile(dir.File(name), archive));
  std::vector<std::string> arguments = {"x.bh ", "X.BH  "};
#ifndef _WIN32
  // A header name that is a link to the archive: only the files can tell.
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("linked.viv"), archive));
  std::filesystem::create_symlink(dir.path() / "linked.viv", dir.path() / "linked.bh");
  arguments.push_back("linked.viv");
#endif
  for (const std::string& argument : arguments) {
    Cli r = RunInDir(dir, {argument});
    EXPECT_EQ(r.exit_code, 1) << argument;
    EXPECT_EQ(r.output, kBanner + ("Will not write the header over the archive itself: " + argument + "\n"));
  }
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    Bytes after;
    ASSERT_TRUE(platform::ReadWholeFile(item.path().string(), after));
    EXPECT_EQ(after, archive) << item.path();
  }
}

}  // namespace
