// The ImpBIG program as the scripts run it: exact output bytes and exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

#include "big_builder.h"
#include "codec/packed_stream.h"
#include "impbig/eabig.h"
#include "impbig/impbig_cli.h"
#include "platform/file.h"
#include "run_program.h"
#include "test_support.h"
#include "../platform/write_limit.h"

namespace {

using big_test::Build;
using big_test::Bytes;
using big_test::Entry;
using big_test::Layout;
using big_test::Pattern;
using big_test::Text;
using testing_support::TempDir;

// Every test compares output byte for byte, so this text changes together with the program's own.
// Its lines end in a bare line feed, while the program's "info:" and "error:" reports end in
// "\r\n"; the expected strings below keep that difference.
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

// Runs the built program with the temporary folder as its working directory, which is why the
// tests can pass bare names such as "a.viv" and get the same bare names back in the messages. A
// failed start is only recorded, and the caller goes on to compare the result.
testing_support::ProgramResult Impbig(const TempDir& dir, const std::vector<std::string>& args) {
  auto r = testing_support::RunProgram(IMPBIG_EXE, args, dir.Str());
  EXPECT_TRUE(r.started);
  return r;
}

// Like the game database archive: 21 packed entries, the length field big-endian,
// header length 473 (no three zero bytes counted), first data at 512.
Bytes DatabaseLike() {
  // Only the first four entries take these names; the other seventeen are numbered, "table4.tdb"
  // to "table20.tdb".
  const char* const names[] = {"nhl2009.tdb", "nhl2009PC.tdb", "nhl_ahl.tdb", "nhlawards.tdb"};
  std::vector<Entry> entries;
  for (int i = 0; i < 21; ++i) {
    std::string name = i < 4 ? names[i] : "table" + std::to_string(i) + ".tdb";
    // Contents run from 200 bytes for the first entry to 1200 for the last, and the pattern's
    // second argument differs each time, so a listing with entries mixed up would not match. Pack
    // works in place, so what goes into the archive is the packed form, which the listing marks
    // with "(c)".
    Bytes data = Pattern(static_cast<std::size_t>(200 + i * 50), static_cast<uint8_t>(i));
    EXPECT_TRUE(codec::Pack(data));
    entries.push_back({name, data});
  }
  // Worked out from the names instead of written as a number, so it follows the entry list: the
  // full table length less the trailer. If the names change, only the fixed data start of 512
  // needs to be checked against the new table.
  int32_t header_length = big_test::TableLength(entries) - static_cast<int32_t>(formats::big::kTableTrailerSize);
  return Build(entries, Layout{.big_endian_length = true, .header_length = header_length, .first_data = 512});
}

// Covers no command at all, commands short of an argument, an unknown letter and a capital "/L",
// so command letters are matched by exact case. The archive really exists here, so none of these
// results can come from a file that failed to open.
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

// Checks the listing in two ways: the first line against a partly literal text, then every line
// against what the EABig class reads from the same file. A missing archive is tried first, with
// its path repeated in the error as typed, backslash included.
TEST(ImpbigCli, ListsTheDatabaseArchive) {
  TempDir dir;
  const Bytes archive = DatabaseLike();
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("db.viv"), archive));
  auto r = Impbig(dir, {"/l", "preload\\czone.viv"});
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.output, "error: Can't open preload\\czone.viv for reading\r\n");

  // The file on disk is "db.viv", so the capitals show that archive names are found without regard
  // to case on Linux too. The two surplus arguments must change nothing.
  r = Impbig(dir, {"/l", "DB.VIV", "extra", "ignored"});
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Cuts the output at each line feed. Afterwards start lies just past the last one, so comparing
  // it with the output's size below shows that no unfinished line follows.
  for (std::size_t nl; (nl = r.output.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(r.output.substr(start, nl - start));
  }
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(start, r.output.size());
  impbig::EABig big;
  ASSERT_TRUE(big.Open(dir.File("db.viv")));
  char first[128];
  // "nhl2009.tdb" has 11 characters and 40 spaces follow, which fills the 51-character name
  // column. The offset is literal: the first data lies at 512, hexadecimal 200. Only the size is
  // taken from the class, because it depends on how well the data packed.
  std::snprintf(first, sizeof first, "nhl2009.tdb%40s - 00000200 - %10d (c)", "", big.EntryAt(0).size);
  EXPECT_EQ(lines[0], first);
  for (int i = 0; i < 21; ++i) {
    char expected[160];
    std::snprintf(expected, sizeof expected, "%-51s - %.8X - %10d (c)", big.EntryAt(i).name.c_str(),
                  static_cast<unsigned>(big.EntryAt(i).offset), big.EntryAt(i).size);
    EXPECT_EQ(lines[static_cast<std::size_t>(i)], expected);
  }
  // Listing must leave the archive's bytes alone.
  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("db.viv"), after));
  EXPECT_EQ(after, archive);
}

// One archive goes through the whole sequence, so the order of the steps matters: the second
// import replaces the entry made by the first, the export reads that packed entry, and the rebuild
// works on the result. Paths carry backslashes on every platform, as in the scripts.
TEST(ImpbigCli, ImportExportAndRebuildLikeTheScripts) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "preload");
  std::filesystem::create_directories(dir.path() / "gamedata");
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("preload/czone.viv"), Build({{"x.bh", Pattern(10, 1)}})));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("gamedata/goalies.bh"), Pattern(500, 2)));

  // With a capital "/C" the import succeeds but no "Compressing" line is expected: only the
  // lower-case switch packs the entry.
  auto r = Impbig(dir, {"/i", "preload\\czone.viv", "goalies.bh", "gamedata\\goalies.bh", "/C"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "Successfully imported goalies.bh to gamedata\\goalies.bh\n");
  // The capitals name the entry that is already there. The listing that follows still has to
  // contain "goalies.bh" in small letters, so a replacement keeps the stored spelling even though
  // the success line repeats the typed one.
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
  // The entry was stored packed, so equal bytes here show that packing on import and unpacking on
  // export cancel out.
  EXPECT_EQ(out, Pattern(500, 2));

  // The missing file is the source and not the archive, hence status 1 instead of the -1 given
  // when an archive can't be opened.
  r = Impbig(dir, {"/i", "preload\\czone.viv", "audpbpe.idx", "audio\\missing.idx"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "error: Can't open audio\\missing.idx for reading\r\n");

  r = Impbig(dir, {"/r", "preload\\czone.viv"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "");
  r = Impbig(dir, {"/l", "preload\\czone.viv"});
  // Ten characters are the length of "goalies.bh". After the rebuild it is listed ahead of "x.bh",
  // although "x.bh" was in the archive first.
  EXPECT_EQ(r.output.substr(0, 10), "goalies.bh");
}

// Mixes the forms a list line can take: comments, a blank line, both kinds of line end, quoted
// names with spaces, either case of the switch, and a last line with no end. Imports come first
// because the export list then reads what they stored.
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
  EXPECT_EQ(r.exit_code, 1);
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
  // The lookup ignores case. The "info:" line shows the name as stored, the success line the name
  // as the list spells it. A missing entry does not stop the run, and it is counted as failed.
  EXPECT_EQ(r.output,
            "info: spaced name.bh was compressed and will be written uncompressed\r\n"
            "Successfully exported spaced NAME.bh to exported.bh\n"
            "error: Can't export file, nope is not in a.viv\r\n"
            "Processed 2 files (1 sucessful, 1 failed)\n");

  r = Impbig(dir, {"/il", "a.viv", "nolist.txt"});
  EXPECT_EQ(r.exit_code, 1);
  // This message has no line end at all, unlike the other reports.
  EXPECT_EQ(r.output, "Error opening listfile nolist.txt");
}

// A script tells from the status alone whether the whole run succeeded: 0 when it
// did, 1 when any operation failed, -1 when nothing was tried. Warnings and
// information do not count; the final close's reports do.
TEST(ImpbigCli, ExitStatusTellsWhetherEveryOperationSucceeded) {
  TempDir dir;
  const Bytes plain = Build({{"base", Pattern(10, 1)}});
  Bytes packed = plain;
  ASSERT_TRUE(codec::Pack(packed));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("src.bh"), Pattern(300, 4)));
  // These two are written once, outside the loop, because the commands aimed at them are all
  // refused and leave them as they are. The archives that the cases do change are written anew
  // each time.
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("ro.viv"), plain));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("ropacked.viv"), packed));
  ASSERT_TRUE(platform::SetReadOnly(dir.File("ro.viv")));
  ASSERT_TRUE(platform::SetReadOnly(dir.File("ropacked.viv")));
  // In the lists with a missing file, the bad line of "one_missing.txt" is the second of four, so
  // the expected output also shows that the later lines are still carried out after a failure.
  const struct {
    const char* name;
    const char* text;
  } lists[] = {
      {"good.txt", "one.bh src.bh\ntwo.bh src.bh /c\n"},
      {"one_missing.txt", "a.bh src.bh\nb.bh missing.bh\nc.bh src.bh\nd.bh src.bh /c\n"},
      {"one_word.txt", "lonely\n"},
      {"el_good.txt", "base out1.bin\n"},
      {"el_missing.txt", "base out2.bin\nnope out3.bin\n"},
  };
  for (const auto& list : lists) ASSERT_TRUE(platform::WriteWholeFile(dir.File(list.name), Text(list.text)));
  // One character above the limit of 258 that the expected message names.
  const std::string too_long(259, 'n');

  // In the "/l" case, "base" and 47 spaces fill the 51-character name column, 00000020 is the
  // offset in hexadecimal, and the size 10 is right-aligned in ten places. An entry that is not
  // packed has a single space after its size where a packed one has " (c)".
  const struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
  } cases[] = {
      {{"/l", "a.viv"}, 0, "base" + std::string(47, ' ') + " - 00000020 - " + std::string(8, ' ') + "10 \n"},
      {{"/l", "missing.viv"}, -1, "error: Can't open missing.viv for reading\r\n"},
      {{"/i", "a.viv", "new.bh", "src.bh"}, 0, "Successfully imported new.bh to src.bh\n"},
      {{"/i", "a.viv", "new.bh", "missing.bh"}, 1, "error: Can't open missing.bh for reading\r\n"},
      {{"/i", "a.viv", too_long, "src.bh"}, 1,
       "Can't import " + too_long + ": the entry name is longer than 258 characters\n"},
      {{"/i", "packed.viv", "new.bh", "src.bh"}, 0,
       "info: packed.viv is packed and will be unpacked to .\\~packed.viv\r\n"
       "Successfully imported new.bh to src.bh\n"
       "info: Compressing...\r\n"
       "info: Compressed file .\\~packed.viv to packed.viv\r\n"},
      // Refused before it is unpacked: its changes could never be packed back.
      {{"/i", "ropacked.viv", "new.bh", "src.bh"}, -1, "error: ropacked.viv is readonly and can't be modified\r\n"},
      {{"/e", "a.viv", "base", "out.bin"}, 0, "Successfully exported base to out.bin\n"},
      {{"/e", "a.viv", "nope", "out.bin"}, 1, "error: Can't export file, nope is not in a.viv\r\n"},
      {{"/r", "a.viv"}, 0, ""},
      {{"/r", "ro.viv"}, -1, "error: ro.viv is readonly and can't be modified\r\n"},
      {{"/il", "a.viv", "good.txt"}, 0,
       "Successfully imported one.bh to src.bh\n"
       "info: Compressing src.bh\r\n"
       "Successfully imported two.bh to src.bh\n"
       "Processed 2 files (2 sucessful, 0 failed)\n"},
      {{"/il", "a.viv", "one_missing.txt"}, 1,
       "Successfully imported a.bh to src.bh\n"
       "error: Can't open missing.bh for reading\r\n"
       "Successfully imported c.bh to src.bh\n"
       "info: Compressing src.bh\r\n"
       "Successfully imported d.bh to src.bh\n"
       "Processed 4 files (3 sucessful, 1 failed)\n"},
      // Nothing counted as failed in the summary, yet the line was not done.
      {{"/il", "a.viv", "one_word.txt"}, 1,
       "Error in line 1: Not enought arguments\n"
       "Processed 0 files (0 sucessful, 0 failed)\n"},
      {{"/il", "a.viv", "nolist.txt"}, 1, "Error opening listfile nolist.txt"},
      {{"/el", "a.viv", "el_good.txt"}, 0,
       "Successfully exported base to out1.bin\n"
       "Processed 1 files (1 sucessful, 0 failed)\n"},
      {{"/el", "a.viv", "el_missing.txt"}, 1,
       "Successfully exported base to out2.bin\n"
       "error: Can't export file, nope is not in a.viv\r\n"
       "Processed 2 files (1 sucessful, 1 failed)\n"},
      {{"/el", "a.viv", "one_word.txt"}, 1,
       "Error in line 1: Not enought arguments\n"
       "Processed 0 files (0 sucessful, 0 failed)\n"},
      {{"/el", "a.viv", "nolist.txt"}, 1, "Error opening listfile nolist.txt"},
  };
  for (const Case& c : cases) {
    std::string command;
    // Takes at most 20 characters of each argument, which keeps the 259-character name from
    // swamping the trace.
    for (const std::string& arg : c.args) command.append(" ").append(arg, 0, 20);
    SCOPED_TRACE(command);
    // Both archives go back to their first state before each case, so no case depends on what an
    // earlier one imported and the order of the table is free.
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("a.viv"), plain));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("packed.viv"), packed));
    auto r = Impbig(dir, c.args);
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.output, c.output);
  }
  // The attribute comes off before the temporary folder goes out of scope, because Windows does
  // not delete read-only files in the ordinary way.
  EXPECT_TRUE(platform::ClearReadOnly(dir.File("ro.viv")));
  EXPECT_TRUE(platform::ClearReadOnly(dir.File("ropacked.viv")));
}

// A game folder copied from a disc keeps its files read-only. Every command that
// would change such an archive is refused before anything is made beside it (a
// working copy, a rebuilt copy, a staged file); the commands that only read it
// work as ever, a packed one's working copy going again at the end.
TEST(ImpbigCli, ReadOnlyArchivesAreRefusedBeforeAnythingIsMadeBesideThem) {
  const Bytes plain = Build({{"base", Pattern(10, 1)}});
  Bytes packed = plain;
  ASSERT_TRUE(codec::Pack(packed));
  const std::string listed = "base" + std::string(47, ' ') + " - 00000020 - " + std::string(8, ' ') + "10 \n";
  // Comes ahead of the normal output when a packed archive is only read. No "Compressing..." line
  // is expected after it, since nothing changed and nothing has to be packed back.
  const std::string unpacked = "info: ro.viv is packed and will be unpacked to .\\~ro.viv\r\n";
  const std::string refused = "error: ro.viv is readonly and can't be modified\r\n";
  const struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;            // for either archive
    std::string packed_output;     // when it differs for the packed one
  } cases[] = {
      {{"/i", "ro.viv", "new.bh", "src.bh"}, -1, refused, refused},
      {{"/i", "ro.viv", "base", "src.bh", "/c"}, -1, refused, refused},
      {{"/il", "ro.viv", "list.txt"}, -1, refused, refused},
      {{"/r", "ro.viv"}, -1, refused, refused},
      {{"/l", "ro.viv"}, 0, listed, unpacked + listed},
      {{"/e", "ro.viv", "base", "out.bin"}, 0, "Successfully exported base to out.bin\n",
       unpacked + "Successfully exported base to out.bin\n"},
      {{"/el", "ro.viv", "exports.txt"}, 0,
       "Successfully exported base to out.bin\nProcessed 1 files (1 sucessful, 0 failed)\n",
       unpacked + "Successfully exported base to out.bin\nProcessed 1 files (1 sucessful, 0 failed)\n"},
  };
  // Each command runs against both forms. The refusals are the same text for both, without the
  // unpacking line, which shows that a packed archive is turned down before its working copy is
  // made.
  for (const bool is_packed : {false, true}) {
    const Bytes& archive = is_packed ? packed : plain;
    for (const Case& c : cases) {
      std::string command;
      for (const std::string& arg : c.args) command.append(" ").append(arg);
      SCOPED_TRACE((is_packed ? "packed:" : "plain:") + command);
      TempDir dir;
      ASSERT_TRUE(platform::WriteWholeFile(dir.File("ro.viv"), archive));
      ASSERT_TRUE(platform::WriteWholeFile(dir.File("src.bh"), Pattern(300, 4)));
      ASSERT_TRUE(platform::WriteWholeFile(dir.File("list.txt"), Text("a.bh src.bh\nb.bh src.bh /c\n")));
      ASSERT_TRUE(platform::WriteWholeFile(dir.File("exports.txt"), Text("base out.bin\n")));
      ASSERT_TRUE(platform::SetReadOnly(dir.File("ro.viv")));
      // Taken after all the inputs are written and just before the run, so any later difference in
      // names was made by the program.
      const std::vector<std::string> before = testing_support::NamesIn(dir.path());
      auto r = Impbig(dir, c.args);
      EXPECT_EQ(r.exit_code, c.status);
      EXPECT_EQ(r.output, is_packed ? c.packed_output : c.output);
      // Done before the checks that can leave the test early, so that the folder is not left
      // holding a read-only file when one of them fails.
      EXPECT_TRUE(platform::ClearReadOnly(dir.File("ro.viv")));
      Bytes after;
      ASSERT_TRUE(platform::ReadWholeFile(dir.File("ro.viv"), after));
      EXPECT_EQ(after, archive);
      // The export cases create this file as their proper result, so it is taken away before the
      // names are compared. For the other cases it does not exist, and remove then just returns
      // false.
      std::filesystem::remove(dir.path() / "out.bin");
      EXPECT_EQ(testing_support::NamesIn(dir.path()), before);
    }
  }
}

// Keeps a file open as another program would: on Windows sharing only what
// `others_may_write` allows (the game shares reading alone), never its deletion.
class Holder {
 public:
  // Failures to open are recorded with EXPECT because the ASSERT macros return from the function,
  // which a constructor does not allow. The object may therefore exist without an open file, and
  // the destructor checks for that.
  Holder(const std::string& path, bool others_may_write) {
#ifdef _WIN32
    // FILE_SHARE_DELETE is left out in both settings. With others_may_write set, another program
    // can still open the file for writing but can't delete it or rename another over it, so a
    // change that ends by replacing the file is blocked as well.
    const DWORD share = FILE_SHARE_READ | (others_may_write ? FILE_SHARE_WRITE : 0);
    handle_ = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
#else
    (void)others_may_write;
    // An ordinary open on Linux puts no lock on the file, so the sharing choice has no meaning
    // there and the parameter is unused.
    stream_ = std::fopen(path.c_str(), "rb");
    EXPECT_NE(stream_, nullptr) << path;
#endif
  }
  ~Holder() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#else
    if (stream_ != nullptr) std::fclose(stream_);
#endif
  }
  // A copy would close the same handle or stream a second time.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  std::FILE* stream_ = nullptr;
#endif
};

// An archive that another program holds open, letting nobody write to it or
// replace it meanwhile, is refused for a change with that reason, not as
// read-only, and before anything is made beside it; it can still be read. Only
// Windows holds files so: on Linux a file that others have open is changed as
// any other, and they go on reading what they opened.
TEST(ImpbigCli, AnArchiveHeldByAnotherProgramIsRefusedForThatReason) {
  const Bytes plain = Build({{"base", Pattern(10, 1)}});
  Bytes packed = plain;
  ASSERT_TRUE(codec::Pack(packed));
  const std::string listed = "base" + std::string(47, ' ') + " - 00000020 - " + std::string(8, ' ') + "10 \n";
#ifdef _WIN32
  // Picks the expected output and status below, so one table of cases serves both platforms.
  constexpr bool kHeldHere = true;
#else
  constexpr bool kHeldHere = false;
#endif
  const std::string refused = "error: held.viv is open in another program and can't be modified\r\n";
  const struct Case {
    bool packed;
    // Passed to Holder. The "/r" case sets it: the archive could then be opened for writing, yet
    // the refusal is still expected because it could not be replaced.
    bool others_may_write;
    std::vector<std::string> args;
    std::string output_when_held;
    std::string output_otherwise;  // Linux
  } cases[] = {
      {false, false, {"/i", "held.viv", "new.bh", "src.bh"}, refused, "Successfully imported new.bh to src.bh\n"},
      {false, true, {"/r", "held.viv"}, refused, ""},
      {true, false, {"/i", "held.viv", "new.bh", "src.bh", "/c"}, refused,
       "info: held.viv is packed and will be unpacked to .\\~held.viv\r\n"
       "info: Compressing src.bh\r\n"
       "Successfully imported new.bh to src.bh\n"
       "info: Compressing...\r\n"
       "info: Compressed file .\\~held.viv to held.viv\r\n"},
      {false, false, {"/l", "held.viv"}, listed, listed},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& arg : c.args) command.append(" ").append(arg);
    SCOPED_TRACE((c.packed ? "packed:" : "plain:") + command);
    TempDir dir;
    const Bytes& archive = c.packed ? packed : plain;
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("held.viv"), archive));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("src.bh"), Pattern(300, 4)));
    const bool reads = c.args[0] == "/l";
    // A refusal is expected only on Windows and only for commands that change the archive; "/l"
    // must succeed even while the file is held.
    const bool refuses = kHeldHere && !reads;
    {
      // Lives only for this block. The file has to be released before it is read back and before
      // the temporary folder is removed.
      const Holder holder(dir.File("held.viv"), c.others_may_write);
      auto r = Impbig(dir, c.args);
      EXPECT_EQ(r.exit_code, refuses ? -1 : 0);
      EXPECT_EQ(r.output, kHeldHere ? c.output_when_held : c.output_otherwise);
    }
    Bytes after;
    ASSERT_TRUE(platform::ReadWholeFile(dir.File("held.viv"), after));
    // On Linux the import and rebuild cases really do change the archive, so the byte comparison
    // applies only to refused and reading commands.
    if (refuses || reads) {
      EXPECT_EQ(after, archive);
    }
    // Holds for every case, refused or carried out: no "~held.viv" or other helper file may remain
    // beside the archive.
    EXPECT_EQ(testing_support::NamesIn(dir.path()), (std::vector<std::string>{"held.viv", "src.bh"}));
  }
}

// Returns the whole file. A failed read is recorded with the path but does not stop the test,
// since ASSERT can't be used in a function that returns a value.
Bytes ReadBytes(const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// Files left in the folder whose names begin with `prefix`.
int CountStartingWith(const TempDir& dir, const std::string& prefix) {
  int count = 0;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix. Callers pass "~", the first character of the working copies' names.
    count += item.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
  }
  return count;
}

// A folder is a case of its own because on Linux opening one for reading can succeed and only the
// read then fails. The error must still be the usual one for a source that can't be opened, and
// the archive must not change.
TEST(ImpbigCli, AFolderAsImportSourceFailsThatImportOnly) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "somefolder");
  const Bytes plain = Build({{"base", Pattern(10, 1)}});
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("plain.viv"), plain));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("one.bh"), Pattern(40, 2)));
  auto r = Impbig(dir, {"/i", "plain.viv", "new.bin", "somefolder"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "error: Can't open somefolder for reading\r\n");
  EXPECT_EQ(ReadBytes(dir.File("plain.viv")), plain);

  // In a list, on a packed archive: the next line is imported, its success line
  // printed, and the archive packed back without a working copy left behind.
  Bytes packed = plain;
  ASSERT_TRUE(codec::Pack(packed));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("packed.viv"), packed));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("list.txt"), Text("a.bin somefolder\nb.bin one.bh\n")));
  r = Impbig(dir, {"/il", "packed.viv", "list.txt"});
  EXPECT_EQ(r.exit_code, 1);
  // Looked for inside the output instead of compared with all of it, because the reports about
  // unpacking and packing the archive surround these lines.
  EXPECT_NE(r.output.find("error: Can't open somefolder for reading\r\n"
                          "Successfully imported b.bin to one.bh\n"
                          "Processed 2 files (1 sucessful, 1 failed)\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(CountStartingWith(dir, "~"), 0);
  // Opens the packed archive afresh, which shows that the import reached the packed file and not
  // just the working copy, and that the failed line left no entry behind.
  r = Impbig(dir, {"/l", "packed.viv"});
  EXPECT_NE(r.output.find("b.bin"), std::string::npos);
  EXPECT_EQ(r.output.find("a.bin"), std::string::npos);
}

TEST(ImpbigCli, NamesThatCannotBeStoredAreRefusedBeforeTheTable) {
  TempDir dir;
  const Bytes archive = Build({{"base", Pattern(10, 1)}});
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("a.viv"), archive));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("src"), Pattern(20, 3)));
  const std::string too_long(259, 'n');
  const std::string longest(258, 'm');

  // The whole line is refused when it holds a zero byte, whichever word has it.
  const uint8_t zero_list[] = {0x6e, 0x00, 0x78, 0x20, 0x73, 0x72, 0x63, 0x0a, 0x6d, 0x20, 0x73, 0x72, 0x63, 0x0a};
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("zero.txt"), zero_list));
  // A line refused for its zero byte counts as processed and failed, unlike a line with too few
  // words, which is left out of the totals. The line after it is still imported.
  auto r = Impbig(dir, {"/il", "a.viv", "zero.txt"});
  EXPECT_EQ(r.output,
            "Error in line 1: zero byte in the line\n"
            "Successfully imported m to src\n"
            "Processed 2 files (1 sucessful, 1 failed)\n");
  // Built in pieces because a zero inside a literal would end the string there. This time the zero
  // is in the source name. The next two lines lie on either side of the length limit: 259
  // characters are refused and 258 are accepted, giving three processed, one imported and two
  // failed.
  std::string list = "z.bin sr";
  list += '\0';
  list += "c\n" + too_long + " src\n" + longest + " src\n";
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("list.txt"), Text(list)));
  r = Impbig(dir, {"/il", "a.viv", "list.txt"});
  EXPECT_EQ(r.output,
            "Error in line 1: zero byte in the line\n"
            "Error in line 2: the entry name is longer than 258 characters\n"
            "Successfully imported " + longest + " to src\n"
            "Processed 3 files (1 sucessful, 2 failed)\n");

  r = Impbig(dir, {"/i", "a.viv", too_long, "src"});
  EXPECT_EQ(r.output, "Can't import " + too_long + ": the entry name is longer than 258 characters\n");
  // An empty name is refused with a different message from one that is too long.
  r = Impbig(dir, {"/i", "a.viv", "", "src"});
  EXPECT_EQ(r.output, "error: Nullpointer error or no name specified\r\n");

  r = Impbig(dir, {"/l", "a.viv"});
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> names;
  for (std::size_t at = 0; at < r.output.size();) {
    const std::size_t end = r.output.find('\n', at);
    const std::string line = r.output.substr(at, end - at);
    // The name is whatever comes before the first space. That also works for the 258-character
    // name, which overruns the 51-character column, because the listing still puts a space after
    // it.
    names.push_back(line.substr(0, std::min(line.find(' '), line.size())));
    at = end + 1;
  }
  // Only the names that were accepted are there: "m" from the first list and the 258-character one
  // from the second. None of the refused lines left an entry.
  EXPECT_EQ(names, (std::vector<std::string>{"base", "m", longest}));
}

// Exporting onto the archive would destroy the data being read, so the destination has to be
// recognised as the same file however it is written: other letter case, a leading dot, a
// backslash, a detour through a folder, or an absolute path.
TEST(ImpbigCli, ExportNeverWritesOntoTheArchive) {
  TempDir dir;
  // Has to exist for "sub/../Arch.viv" to resolve on Linux.
  std::filesystem::create_directories(dir.path() / "sub");
  const Bytes archive = Build({{"a", Pattern(100, 1)}});
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("arch.viv"), archive));
  Bytes packed = archive;
  ASSERT_TRUE(codec::Pack(packed));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("packed.viv"), packed));
  std::vector<std::string> spellings = {"ARCH.VIV", "./arch.viv", ".\\arch.viv", "sub/../Arch.viv", dir.File("arch.viv")};
#ifndef _WIN32
  // Left out on Windows, where creating a symbolic link usually needs a special privilege.
  std::filesystem::create_symlink(dir.path() / "arch.viv", dir.path() / "link.viv");
  spellings.push_back("link.viv");
#endif
  for (const std::string& target : spellings) {
    auto r = Impbig(dir, {"/e", "arch.viv", "a", target});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "error: Can't export a onto the archive itself (" + target + ")\r\n");
    // Compared after every spelling, so a damaged archive is reported with the spelling that
    // caused it.
    EXPECT_EQ(ReadBytes(dir.File("arch.viv")), archive) << target;
  }
  // A packed archive is read through a working copy: the packed file is refused too.
  auto r = Impbig(dir, {"/e", "packed.viv", "a", "PACKED.viv"});
  EXPECT_NE(r.output.find("error: Can't export a onto the archive itself (PACKED.viv)\r\n"), std::string::npos) << r.output;
  EXPECT_EQ(ReadBytes(dir.File("packed.viv")), packed);
  EXPECT_EQ(CountStartingWith(dir, "~"), 0);
}

#ifndef _WIN32
TEST(ImpbigCli, ExportOnAFullDiskLeavesTheDestinationAsItWas) {
  TempDir dir;
  const std::string archive = dir.File("arch.viv");
  // The exported entry of 100000 bytes is far above the 4096-byte limit set below, so its write
  // must fail part way. The archive is written before the limit applies.
  ASSERT_TRUE(platform::WriteWholeFile(archive, Build({{"big", Pattern(100000, 1)}, {"small", Pattern(10, 2)}})));
  const std::string out = dir.File("out.bin");
  const std::string log = dir.File("log.txt");
  ASSERT_TRUE(platform::WriteWholeFile(out, Text("old")));
  // Calls Run directly, with its messages going to a log file, so that the limit covers the export
  // itself. Paths are absolute because no working directory is set here. The log is closed before
  // returning so that buffered text reaches the file, and the one short error line fits under the
  // limit.
  const int status = write_limit::RunLimited(4096, [&] {
    std::FILE* printed = std::fopen(log.c_str(), "wb");
    const char* const argv[] = {"impbig", "/e", archive.c_str(), "big", out.c_str()};
    const int result = impbig::Run(5, argv, printed);
    std::fclose(printed);
    return result;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ReadBytes(log), Text("error: Error while writing " + out + "\r\n"));
  // The old content surviving shows that the destination is not touched until the new content has
  // been written in full.
  EXPECT_EQ(ReadBytes(out), Text("old"));
  EXPECT_EQ(CountStartingWith(dir, "~"), 0);
  // Three items are the archive, the old destination and the log. The total would also reveal a
  // leftover partial file whose name does not begin with "~".
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 3);
}
#endif

}  // namespace
