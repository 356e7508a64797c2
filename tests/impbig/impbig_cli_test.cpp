// The ImpBIG program as the scripts run it: exact output bytes and exit status.

#include <gtest/gtest.h>

#include <filesystem>

#include "big_builder.h"
#include "codec/packed_stream.h"
#include "impbig/eabig.h"
#include "platform/file.h"
#include "run_program.h"
#include "test_support.h"

namespace {

using big_test::Build;
using big_test::Bytes;
using big_test::Entry;
using big_test::Layout;
using big_test::Pattern;
using big_test::Text;
using testing_support::TempDir;

const std::string kUsage =
    "ImportBIG version 0.62 - EABig class version: 0.42\n"
    "-----------------\n"
    "Usage:\n"
    "Listing   : impbig /l [bigfile]\n"
    "Importing : impbig /i [bigfile] [internalfile] [sourcefile] {/c}\n"
    "Importing : impbig /il [bigfile] [listfile]\n"
    "Exporting : impbig /e [bigfile] [internalfile] [destfile]\n"
    "Exporting : impbig /el [bigfile] [listfile]\n"
    "Rebuilding: impbig /r [bigfile]\n"
    "-----------------\n";

testing_support::ProgramResult Impbig(const TempDir& dir, const std::vector<std::string>& args) {
  auto r = testing_support::RunProgram(IMPBIG_EXE, args, dir.Str());
  EXPECT_TRUE(r.started);
  return r;
}

// Like the game database archive: 21 packed entries, the length field big-endian,
// header length 473 (no three zero bytes counted), first data at 512.
Bytes DatabaseLike() {
  const char* const names[] = {"nhl2009.tdb", "nhl2009PC.tdb", "nhl_ahl.tdb", "nhlawards.tdb"};
  std::vector<Entry> entries;
  for (int i = 0; i < 21; ++i) {
    std::string name = i < 4 ? names[i] : "table" + std::to_string(i) + ".tdb";
    Bytes data = Pattern(static_cast<std::size_t>(200 + i * 50), static_cast<uint8_t>(i));
    EXPECT_TRUE(codec::Pack(data));
    entries.push_back({name, data});
  }
  int32_t header_length = big_test::TableLength(entries) - static_cast<int32_t>(formats::big::kTableTrailerSize);
  return Build(entries, Layout{.big_endian_length = true, .header_length = header_length, .first_data = 512});
}

TEST(ImpbigCli, UsageForMissingOrWrongCommands) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("db.viv"), DatabaseLike()));
  const std::vector<std::vector<std::string>> cases = {
      {}, {"/l"}, {"/x", "db.viv"}, {"/L", "db.viv"}, {"/i", "db.viv", "name"}, {"/e", "db.viv", "n"}, {"/il", "db.viv"},
  };
  for (const auto& args : cases) {
    auto r = Impbig(dir, args);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.output, kUsage);
  }
}

TEST(ImpbigCli, ListsTheDatabaseArchive) {
  TempDir dir;
  const Bytes archive = DatabaseLike();
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("db.viv"), archive));
  auto r = Impbig(dir, {"/l", "preload\\czone.viv"});
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.output, "error: Can't open preload\\czone.viv for reading\r\n");

  r = Impbig(dir, {"/l", "DB.VIV", "extra", "ignored"});
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = r.output.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(r.output.substr(start, nl - start));
  }
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(start, r.output.size());
  impbig::EABig big;
  ASSERT_TRUE(big.Open(dir.File("db.viv")));
  char first[128];
  std::snprintf(first, sizeof first, "nhl2009.tdb%40s - 00000200 - %10d (c)", "", big.EntryAt(0).size);
  EXPECT_EQ(lines[0], first);
  for (int i = 0; i < 21; ++i) {
    char expected[160];
    std::snprintf(expected, sizeof expected, "%-51s - %.8X - %10d (c)", big.EntryAt(i).name.c_str(),
                  static_cast<unsigned>(big.EntryAt(i).offset), big.EntryAt(i).size);
    EXPECT_EQ(lines[static_cast<std::size_t>(i)], expected);
  }
  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("db.viv"), after));
  EXPECT_EQ(after, archive);
}

TEST(ImpbigCli, ImportExportAndRebuildLikeTheScripts) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "preload");
  std::filesystem::create_directories(dir.path() / "gamedata");
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("preload/czone.viv"), Build({{"x.bh", Pattern(10, 1)}})));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("gamedata/goalies.bh"), Pattern(500, 2)));

  auto r = Impbig(dir, {"/i", "preload\\czone.viv", "goalies.bh", "gamedata\\goalies.bh", "/C"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "Successfully imported goalies.bh to gamedata\\goalies.bh\n");
  r = Impbig(dir, {"/i", "preload\\czone.viv", "GOALIES.BH", "gamedata\\goalies.bh", "/c"});
  EXPECT_EQ(r.output, "info: Compressing gamedata\\goalies.bh\r\nSuccessfully imported GOALIES.BH to gamedata\\goalies.bh\n");
  r = Impbig(dir, {"/l", "preload\\czone.viv"});
  EXPECT_NE(r.output.find("goalies.bh"), std::string::npos);
  EXPECT_NE(r.output.find(" (c)\n"), std::string::npos);
  EXPECT_NE(r.output.find("x.bh"), std::string::npos);

  r = Impbig(dir, {"/e", "preload\\czone.viv", "goalies.bh", "out.bh"});
  EXPECT_EQ(r.output, "info: goalies.bh was compressed and will be written uncompressed\r\n"
                      "Successfully exported goalies.bh to out.bh\n");
  Bytes out;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("out.bh"), out));
  EXPECT_EQ(out, Pattern(500, 2));

  r = Impbig(dir, {"/i", "preload\\czone.viv", "audpbpe.idx", "audio\\missing.idx"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "error: Can't open audio\\missing.idx for reading\r\n");

  r = Impbig(dir, {"/r", "preload\\czone.viv"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "");
  r = Impbig(dir, {"/l", "preload\\czone.viv"});
  EXPECT_EQ(r.output.substr(0, 10), "goalies.bh");
}

TEST(ImpbigCli, ListFiles) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("a.viv"), Build({{"base", Pattern(10, 1)}})));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("one.bh"), Pattern(40, 1)));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("my file.bh"), Pattern(300, 2)));
  const std::string list =
      "# imports\r\n"
      "one.bh one.bh\r\n"
      "   // skipped\n"
      "\n"
      "audpbpe.idx\n"
      "\"spaced name.bh\" \"my file.bh\" /c\n"
      "two.bh one.bh /C\n"
      "bad.bh missing.bh\n"
      "last.bh one.bh";  // no line end after the last line
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("list.txt"), Text(list)));
  auto r = Impbig(dir, {"/il", "a.viv", "list.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output,
            "Successfully imported one.bh to one.bh\n"
            "Error in line 5: Not enought arguments\n"
            "info: Compressing my file.bh\r\n"
            "Successfully imported spaced name.bh to my file.bh\n"
            "Successfully imported two.bh to one.bh\n"
            "error: Can't open missing.bh for reading\r\n"
            "Successfully imported last.bh to one.bh\n"
            "Processed 5 files (4 sucessful, 1 failed)\n");

  ASSERT_TRUE(platform::WriteWholeFile(dir.File("out.txt"), Text("\"spaced NAME.bh\" exported.bh\nnope x\n")));
  r = Impbig(dir, {"/el", "a.viv", "out.txt"});
  EXPECT_EQ(r.output,
            "info: spaced name.bh was compressed and will be written uncompressed\r\n"
            "Successfully exported spaced NAME.bh to exported.bh\n"
            "error: Can't export file, nope is not in a.viv\r\n"
            "Processed 2 files (1 sucessful, 1 failed)\n");

  r = Impbig(dir, {"/il", "a.viv", "nolist.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "Error opening listfile nolist.txt");
}

}  // namespace
