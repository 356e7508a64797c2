// "-makepatch" as a user runs it: the information file, what counts as a
// difference, the partial SHPI files, the per-pack archives and the patch file
// byte for byte, the packs it skips, and the files it must leave alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/big/big_reader.h"
#include "formats/big/big_writer.h"
#include "gfxpak/patch_file.h"
#include "gfxpak/shpi_writer.h"
#include "gfxpak_test_support.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;
namespace big = formats::big;

// Each test works in its own temporary folder: Folder writes the current packs and their copies
// under "ref", MakePatch writes the information file and runs the command, and the returned
// console text is compared whole. The resulting patch file is then opened with Entries, once for
// the outer archive and again for each archive nested in it, or compared with bytes put together
// by hand. ParsePatchInfo and PartialShpi are also called directly, where the layout or the kind
// of result matters more than the console text.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A BIG archive as the game's tools leave them; every pack also holds a filler
// entry that never changes, so that it is large enough to be compared.
Bytes Pack(const std::vector<std::pair<std::string, Bytes>>& items) {
  static const Bytes filler(64, 'f');
  std::vector<big::Piece> pieces;
  // The filler is the same in the current pack and in the reference, so it must never show up in a
  // patch; a test that found it there would have caught a false difference.
  pieces.emplace_back("filler.bin", filler);
  for (const auto& [name, data] : items) pieces.emplace_back(name, data);
  return big::BuildTidyArchive(pieces);
}

// An image record: a type byte, then `fill`.
Bytes Record(uint8_t fill, std::size_t size) {
  // The size must be at least 1, because the first byte is overwritten below. Record(9, 20) is
  // 0x7D followed by nineteen bytes of 9, so two records of one size differ by their fill only
  // from the second byte on.
  Bytes record(size, fill);
  record[0] = 0x7D;
  return record;
}

// Callers give the name first, while ShpiItem takes the data first. The directory ID "GIMX" is
// fixed here so that tests can check that a partial file carries it over.
Bytes Shpi(const std::vector<std::pair<std::string, Bytes>>& images) {
  std::vector<gfxpak::ShpiItem> items;
  for (const auto& [name, data] : images) items.push_back({data, name});
  return gfxpak::BuildShpi(items, "GIMX");
}

// The current folder of a run, with the reference copies in "ref".
class Folder {
 public:
  // The "ref" folder has to exist before Packs writes the first reference copy into it.
  Folder() { std::filesystem::create_directories(dir_.path() / "ref"); }
  void Write(const std::string& name, const Bytes& bytes) const {
    // A failed ASSERT leaves only this function, not the calling test, so the test runs on with
    // the file missing and the name printed here tells where the trouble began.
    ASSERT_TRUE(platform::WriteWholeFile(dir_.File(name), bytes)) << name;
  }
  // The pack in the current folder and its reference copy.
  void Packs(const std::string& name, const Bytes& current, const Bytes& reference) const {
    Write(name, current);
    Write("ref/" + name, reference);
  }
  // A file that can't be read is recorded as a failure and the test goes on with whatever is in
  // the buffer, so a second failure in the comparison usually follows from this one.
  Bytes Read(const std::string& name) const {
    Bytes bytes;
    EXPECT_TRUE(platform::ReadWholeFile(dir_.File(name), bytes)) << name;
    return bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.File(name)); }
  std::string Run(const std::vector<std::string>& args, int exit_code = 0) const {
    return gfxpak_test::RunGfxpak(dir_.path(), args, exit_code).output;
  }
  // "-makepatch" with the information file listing `packs` under the message "Hello world".
  std::string MakePatch(const std::vector<std::string>& packs, int exit_code = 0) const {
    // For the single pack "p.viv" the file reads "!message", "Hello world", "!message", "p.viv",
    // one to a line. The message is 11 bytes long, a number that comes back in the directory of
    // the patch file.
    std::string info = "!message\nHello world\n!message\n";
    for (const std::string& pack : packs) info += pack + "\n";
    // The information file is replaced on each call, so one Folder can serve several runs with
    // different pack lists.
    Write("patch.txt", B(info));
    // The reference operand ends in a backslash, and the messages show it directly in front of the
    // pack name, as in 'ref\orphan.viv'.
    return Run({"-makepatch", "patch.txt", "patch.big", "ref\\"}, exit_code);
  }
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    // This looks at the current folder only, not at "ref", and in no particular order, so a test
    // that expects more than one name has to sort them.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  TempDir dir_;
};

// The entries of a BIG archive by name, read by the shared reader.
std::vector<std::pair<std::string, Bytes>> Entries(const Bytes& archive) {
  big::Archive read;
  const big::Problem problem = big::ReadArchive(archive, read);
  EXPECT_TRUE(problem.ok()) << big::Describe(problem.error);
  std::vector<std::pair<std::string, Bytes>> entries;
  // The entries stay in the order of the archive's directory and their data is cut out by the
  // recorded size. Comparing with a list therefore checks order and length too, including padding
  // where the size counts it.
  for (const big::Record& r : read.records)
    entries.emplace_back(r.name, Bytes(archive.begin() + r.offset, archive.begin() + r.offset + r.size));
  return entries;
}

// The first two cases show that message lines are joined with nothing between them: "New faces "
// brings its own space, while "one" and "two" become "onetwo". The last pack name counts even
// without a line end, and a valid file may name no packs at all.
TEST(PatchInfo, ReadsTheMessageAndThePackNames) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<gfxpak::PatchInfo> expected;
  };
  const Case cases[] = {
      {"two lines joined, comments and empty lines skipped",
       "; made for the roster update\r\nignored before the message\r\n!message\r\nNew faces \r\n# not shown\r\n\r\n"
       "and logos\r\n!message\r\n;packs\r\ngamedata\\faces.viv\r\n\r\nfe.viv",
       gfxpak::PatchInfo{"New faces and logos", {"gamedata\\faces.viv", "fe.viv"}}},
      {"bare carriage returns and line feeds", "!message\rone\n\n\rtwo\n!message", gfxpak::PatchInfo{"onetwo", {}}},
      {"an empty message", "!message\n!message\na.viv\n", gfxpak::PatchInfo{"", {"a.viv"}}},
      {"no marker", "a.viv\nb.viv\n", std::nullopt},
      {"one marker only", "!message\nHello\na.viv\n", std::nullopt},
      {"a marker as a comment does not count", "!message\nHello\n#!message\na.viv\n", std::nullopt},
      {"a marker needs a line of its own", "!message\nHello !message\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<gfxpak::PatchInfo> info = gfxpak::ParsePatchInfo(B(c.text));
    // Once both sides are known to agree, an empty result was the expected one, so the loop can go
    // on without touching either value.
    ASSERT_EQ(info.has_value(), c.expected.has_value());
    if (!info) continue;
    EXPECT_EQ(info->message, c.expected->message);
    EXPECT_EQ(info->packs, c.expected->packs);
  }
}

TEST(MakePatch, InformationFileAndOperandFailures) {
  Folder folder;
  folder.Write("broken.txt", B("!message\nHello\nno second marker\n"));
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // Each output is the whole console text. The third case names the broken file but leaves out the
  // reference operand, and gets the parameter message rather than the syntax error, so the operand
  // count is looked at first.
  const Case cases[] = {
      {{"-makepatch", "none.txt", "patch.big", "ref\\"},
       gfxpak_test::FatalBanner("couldn't open patch-infofile 'none.txt'")},
      {{"-makepatch", "broken.txt", "patch.big", "ref\\"}, gfxpak_test::FatalBanner("patch-infofile syntax error")},
      {{"-makepatch", "broken.txt", "patch.big"}, "\nunknown command or not enough parameters\n"},
      {{"-patch", "patch.big"}, "not implemented yet\n"},
  };
  // The second argument is different enough from case to case to serve as the label, except that
  // "broken.txt" stands for two of them.
  for (const Case& c : cases) EXPECT_EQ(folder.Run(c.args, 1), c.output) << c.args[1];
  EXPECT_FALSE(folder.Exists("patch.big"));
}

TEST(MakePatch, OneChangedImageGivesAPartialShpiOfThatImageAlone) {
  Folder folder;
  // Names compare without regard to case, in the pack and in the SHPI file.
  folder.Packs("p.viv", Pack({{"pic.fsh", Shpi({{"aaaa", Record(9, 20)}, {"bbbb", Record(2, 24)}})}}),
               Pack({{"PIC.FSH", Shpi({{"aaaa", Record(1, 20)}, {"BBBB", Record(2, 24)}})}}));
  // Size 44 is a header of 16, one directory entry of 8 and the record of 20. The image "bbbb" is
  // equal to "BBBB" in the reference; if case mattered it would count as new and make the file
  // larger. The 2 entries are the archive for p.viv and the message.
  EXPECT_EQ(folder.MakePatch({"p.viv"}),
            "scanning original file '.\\p.viv'\n"
            "'.\\p.viv\\pic.fsh' size 44 added\n"
            "1 different files/images\n"
            "creating patch file 'patch.big' (2 entries)\n"
            "patch file created successfully\n");
  const auto patch = Entries(folder.Read("patch.big"));
  // The size checks are ASSERTs because the lines after them index into the vectors.
  ASSERT_EQ(patch.size(), 2u);
  EXPECT_EQ(patch[0].first, "p.viv");
  // The entry for a pack is itself a BIG archive, so the same reader opens it.
  const auto archive = Entries(patch[0].second);
  ASSERT_EQ(archive.size(), 1u);
  EXPECT_EQ(archive[0].first, "pic.fsh");
  EXPECT_EQ(archive[0].second, Cat(B({'S', 'H', 'P', 'I', 44, 0, 0, 0,   // total length updated
                                      1, 0, 0, 0, 'G', 'I', 'M', 'X',    // one image, the directory ID kept
                                      'a', 'a', 'a', 'a', 24, 0, 0, 0}),  // right behind the directory
                                   Record(9, 20)));
  EXPECT_EQ(patch[1], std::make_pair(std::string("#README.TXT"), B("Hello world")));
}

TEST(PartialShpi, ImagesNewOrChangedFollowEachOtherUnpadded) {
  // "keep" is unchanged, "new" has no counterpart and "chg" differs from "CHG". "gone" exists only
  // in the reference and leaves no trace in the result, which also follows the order of the
  // current file.
  const Bytes current = Shpi({{"keep", Record(1, 20)}, {"new", Record(2, 18)}, {"chg", Record(3, 22)}});
  const Bytes reference = Shpi({{"CHG", Record(4, 22)}, {"keep", Record(1, 20)}, {"gone", Record(5, 8)}});
  // Record sizes run to the next record, so the padding BuildShpi put behind
  // "new" belongs to it.
  const Bytes expected = Cat(Cat(B({'S', 'H', 'P', 'I', 74, 0, 0, 0, 2, 0, 0, 0, 'G', 'I', 'M', 'X',  //
                                    'n', 'e', 'w', 0, 32, 0, 0, 0,                               //
                                    'c', 'h', 'g', 0, 52, 0, 0, 0}),
                                 Cat(Record(2, 18), B({0, 0}))),
                             Record(3, 22));
  // The offsets run 16 + 2 * 8 = 32 for "new", 32 + 18 + 2 = 52 for "chg", and 52 + 22 = 74 for
  // the total length.
  EXPECT_EQ(gfxpak::PartialShpi(current, reference), expected);
  // An empty buffer means that nothing differs, while no value at all means that the two can't be
  // compared. Callers must keep these apart, since the command ends with an error on the second.
  EXPECT_EQ(gfxpak::PartialShpi(current, current), Bytes());
  EXPECT_EQ(gfxpak::PartialShpi(current, B("SHPI")), std::nullopt);
}

TEST(MakePatch, ChangedAndNewEntriesWithThePatchFileFieldByField) {
  Folder folder;
  // "B.BIN" matches "b.bin" without regard to case and is left out, and "gone.bin", found only in
  // the reference, isn't reported: a patch adds or replaces entries but records no removal.
  folder.Packs("p.viv", Pack({{"a.bin", B("new a!")}, {"B.BIN", B("same")}, {"c.bin", B("c")}}),
               Pack({{"a.bin", B("old")}, {"b.bin", B("same")}, {"gone.bin", B("only here")}}));
  const Bytes same = Pack({{"x.bin", B("x")}});
  folder.Packs("same.viv", same, same);
  // The sizes printed are the true ones, 6 and 1, although the archive stores them as 8 and 4. The
  // unchanged same.viv gets no entry, so the count is one pack plus the message.
  EXPECT_EQ(folder.MakePatch({"p.viv", "same.viv"}),
            "scanning original file '.\\p.viv'\n"
            "'.\\p.viv\\a.bin' size 6 added\n"
            "'.\\p.viv\\c.bin' size 1 added\n"
            "2 different files/images\n"
            "scanning original file '.\\same.viv'\n"
            "no differences found\n"
            "creating patch file 'patch.big' (2 entries)\n"
            "patch file created successfully\n");

  // The per-pack archive: header 16 + 14 + 14 = 44, lengths rounded up to 4.
  const Bytes per_pack = Cat(B({'B', 'I', 'G', 'F', 0, 0, 0, 56, 0, 0, 0, 2, 0, 0, 0, 44,  //
                                0, 0, 0, 44, 0, 0, 0, 8, 'a', '.', 'b', 'i', 'n', 0,         //
                                0, 0, 0, 52, 0, 0, 0, 4, 'c', '.', 'b', 'i', 'n', 0}),
                             B({'n', 'e', 'w', ' ', 'a', '!', 0, 0, 'c', 0, 0, 0}));
  // The patch file: header 16 + 14 + 20 = 50, rounded to 52; the message keeps
  // its exact length and is padded all the same.
  const Bytes expected = Cat(Cat(B({'B', 'I', 'G', 'F', 0, 0, 0, 120, 0, 0, 0, 2, 0, 0, 0, 52,  //
                                    0, 0, 0, 52, 0, 0, 0, 56, 'p', '.', 'v', 'i', 'v', 0,          //
                                    0, 0, 0, 108, 0, 0, 0, 11, '#', 'R', 'E', 'A', 'D', 'M', 'E', '.', 'T', 'X', 'T', 0,
                                    0, 0}),
                                 per_pack),
                             B({'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', 0}));
  const Bytes patch = folder.Read("patch.big");
  EXPECT_EQ(testing_support::Hex(patch, 200), testing_support::Hex(expected, 200));
  // Read back through the directory, the message is 11 bytes without its padding, whereas the
  // pack's archive fills its 56 bytes exactly.
  EXPECT_EQ(Entries(patch), (std::vector<std::pair<std::string, Bytes>>{{"p.viv", per_pack},
                                                                         {"#README.TXT", B("Hello world")}}));
  // The listing puts "#README.TXT" first although it is stored last, so the order here says
  // nothing about the order in the file.
  EXPECT_EQ(folder.Run({"-l", "patch.big"}),
            "pack file 'patch.big' opened\nDirectory 'patch.big'\n      11 #README.TXT\n      56 p.viv\n");
  // The path leads through the patch file into the nested archive, which shows that it can be
  // opened in place; the sizes are the rounded ones.
  EXPECT_EQ(folder.Run({"-l", "patch.big\\p.viv"}),
            "pack file 'patch.big' opened\nDirectory 'patch.big\\p.viv'\n       8 a.bin\n       4 c.bin\n");
  EXPECT_EQ(folder.TemporaryFiles(), std::vector<std::string>());
}

TEST(MakePatch, SkippedPacksAndNothingDifferentWriteNoPatchFile) {
  Folder folder;
  const Bytes good = Pack({{"x.bin", B("x")}});
  const Bytes text(120, 't');
  struct Case {
    const char* name;
    // Without a value the file isn't written at all, which is how the cases of a missing pack and
    // a missing reference come about.
    std::optional<Bytes> current;
    std::optional<Bytes> reference;
    std::string message;
    int exit_code;  // 1: a pack that should have been compared was not; 0: one rightly passed over
  };
  const Case cases[] = {
      {"missing.viv", std::nullopt, good, "Couldn't open '.\\missing.viv'\n", 1},
      {"small.viv", B("BIGF but far too short"), good, "too small, ignored\n", 0},
      {"text.viv", text, good, "not BIGF or C0FB pack file or compressed file, ignored\n", 0},
      {"bad.viv", Cat(B({'B', 'I', 'G', 'F', 0, 0, 0, 0, 0, 0, 0, 9}), text), good,
       "Couldn't load directory '.\\bad.viv'\n", 1},
      {"orphan.viv", good, std::nullopt, "Couldn't load 'ref\\orphan.viv'\n", 1},
      {"odd.viv", good, text, "Couldn't load directory 'ref\\odd.viv'\n", 1},
      {"same.viv", good, good, "", 0},
  };
  std::vector<std::string> packs;
  std::string expected;
  // Each case first runs by itself, then all run together. The joined text shows that a pack that
  // can't be compared doesn't stop those after it.
  for (const Case& c : cases) {
    if (c.current) folder.Write(c.name, *c.current);
    if (c.reference) folder.Write(std::string("ref/") + c.name, *c.reference);
    packs.push_back(c.name);
    const std::string lines =
        std::string("scanning original file '.\\") + c.name + "'\n" + c.message + "no differences found\n";
    EXPECT_EQ(folder.MakePatch({c.name}, c.exit_code), lines) << c.name;
    expected += lines;
  }
  // One failed pack is enough for exit code 1, even though the last pack in the list compares
  // without trouble.
  EXPECT_EQ(folder.MakePatch(packs, 1), expected);
  EXPECT_FALSE(folder.Exists("patch.big"));
  EXPECT_EQ(folder.TemporaryFiles(), std::vector<std::string>());
}

TEST(MakePatch, ShpiMismatchIsFatalAndLeavesThePatchFileAndNoTemporaries) {
  Folder folder;
  // The first pack does have a difference, so the run already has something to put in a patch when
  // the second pack ends it.
  folder.Packs("first.viv", Pack({{"a.bin", B("new")}}), Pack({{"a.bin", B("old")}}));
  folder.Packs("p.viv", Pack({{"pic.fsh", Shpi({{"aaaa", Record(1, 20)}})}}),
               Pack({{"pic.fsh", B("no image file here")}}));
  const Bytes earlier = B("an earlier patch");
  // The old file must survive byte for byte, so the output may not be opened for writing until
  // every pack has been compared.
  folder.Write("patch.big", earlier);
  EXPECT_EQ(folder.MakePatch({"first.viv", "p.viv"}, 1),
            "scanning original file '.\\first.viv'\n"
            "'.\\first.viv\\a.bin' size 3 added\n"
            "1 different files/images\n"
            "scanning original file '.\\p.viv'\n" +
                gfxpak_test::FatalBanner("SHPI-file mismatch .\\p.viv\\pic.fsh and ref\\p.viv\\pic.fsh"));
  EXPECT_EQ(folder.Read("patch.big"), earlier);
  EXPECT_EQ(folder.TemporaryFiles(), std::vector<std::string>());
}

TEST(MakePatch, FilesOfTheUserUnderTemporaryNamesAreLeftAlone) {
  Folder folder;
  folder.Packs("p.viv", Pack({{"dir\\a.bin", B("new")}, {"con.bin", B("c")}}),
               Pack({{"dir\\a.bin", B("old")}, {"con.bin", B("d")}}));
  // Temporary files stay in the current folder as files: a separator in the
  // entry's name is replaced, a device name ("con.bin#0000.tmp" opens the
  // console on Windows) gets a character in front. The second entry's counter
  // goes on past the name the user's file has.
  const std::vector<std::string> taken = {"dir_a.bin#0001.tmp", "p.viv#1001.tmp"};
  // Each file holds its own name in its text, so swapped or overwritten contents would be noticed.
  for (const std::string& name : taken) folder.Write(name, B("the user's own " + name));
  // con.bin is reported first although the pack was given dir\a.bin first.
  EXPECT_EQ(folder.MakePatch({"p.viv"}),
            "scanning original file '.\\p.viv'\n"
            "'.\\p.viv\\con.bin' size 1 added\n"
            "'.\\p.viv\\dir\\a.bin' size 3 added\n"
            "2 different files/images\n"
            "creating patch file 'patch.big' (2 entries)\n"
            "patch file created successfully\n");
  for (const std::string& name : taken) EXPECT_EQ(folder.Read(name), B("the user's own " + name));
  std::vector<std::string> left = folder.TemporaryFiles();
  // The folder is listed in no fixed order, and `taken` is written in sorted order to match.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, taken);
  const auto patch = Entries(folder.Read("patch.big"));
  ASSERT_EQ(patch.size(), 2u);
  // Only the temporary file's name is altered: in the archive the entry keeps its backslash. The
  // data is 4 bytes long in both because the stored lengths are rounded up.
  EXPECT_EQ(Entries(patch[0].second), (std::vector<std::pair<std::string, Bytes>>{
                                          {"con.bin", B({'c', 0, 0, 0})}, {"dir\\a.bin", B({'n', 'e', 'w', 0})}}));
}

}  // namespace
