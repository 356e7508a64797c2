// "-p", "-p1" and "-d" as a user runs them: the packs they write, byte for byte
// where the layout is fixed, their messages, and the pack left as it was when
// they fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "codec/packed_stream.h"
#include "formats/big/big_writer.h"
#include "gfxpak/pack_kinds.h"
#include "gfxpak/pack_leftovers.h"
#include "gfxpak/pack_update.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "run_program.h"
#include "gfxpak_test_support.h"
#include "symbolic_link.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;

// Runs the program on the folder of dir and gives back the text it printed. The exit code goes to
// the runner with the arguments; it is 0 except in the failure cases, which pass 1.
std::string Gfxpak(const TempDir& dir, const std::vector<std::string>& args, int exit_code = 0) {
  return gfxpak_test::RunGfxpak(dir.path(), args, exit_code).output;
}

// A failed read is recorded but does not stop the test, which goes on to its comparison with
// whatever bytes came back. ASSERT could not be used here, as it cannot leave a function that
// returns a value.
Bytes Read(const TempDir& dir, const std::string& name) {
  Bytes bytes;
  EXPECT_TRUE(platform::ReadWholeFile(dir.File(name), bytes)) << name;
  return bytes;
}

// When the write fails, ASSERT leaves only this helper: the calling test is marked as failed but
// carries on with its next line.
void Write(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  ASSERT_TRUE(platform::WriteWholeFile(dir.File(name), bytes)) << name;
}

// The items are handed over in the order given. The tests compare the result of Contents() entry
// by entry, so the order is part of what they check.
Bytes Big(const std::vector<std::pair<std::string, Bytes>>& items) {
  std::vector<formats::big::Piece> pieces;
  for (const auto& [name, data] : items) pieces.emplace_back(name, data);
  return formats::big::BuildArchive(pieces);
}

// Name and bytes of each entry, as the kind's reader sees them.
std::vector<std::pair<std::string, Bytes>> Contents(const Bytes& pack) {
  std::vector<std::pair<std::string, Bytes>> contents;
  const auto entries = gfxpak::ScanPack(pack, "pack", "pack");
  EXPECT_TRUE(entries.has_value());
  // Without a list of entries there is nothing to walk, and reading the empty optional would be
  // undefined. The failure is already recorded above.
  if (!entries) return contents;
  // Offsets count from the start of the pack, so an entry is the slice from offset to offset +
  // size; padding behind it stays out.
  for (const auto& e : *entries)
    contents.emplace_back(e.name, Bytes(pack.begin() + e.offset, pack.begin() + e.offset + e.size));
  return contents;
}

TEST(PackUpdate, AnEmptyArchiveTakesOneFile) {
  TempDir dir;
  // An archive of nothing but its header: the four letters, the total size 16, a count of 0, and
  // 16 again as the end of the header, all in big-endian order.
  Write(dir, "empty.viv", B({'B', 'I', 'G', 'F', 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 16}));
  Write(dir, "a", B("12345"));
  // The total is the number of entries before the update, so an empty archive that gains one file
  // reports 0 and not 1.
  EXPECT_EQ(Gfxpak(dir, {"-p", "empty.viv", "a"}),
            "updating packfile 'empty.viv'\nadded 'a'\ntotal 0, replaced 0, added 1\ncreating header\nwriting data\n"
            "packfile 'empty.viv' updated successfully\n");
  // The table record takes 4 + 4 + 2 = 10 bytes and is padded to 12, so the data starts at 16 + 12
  // = 28. Its 5 bytes end at 33 and are padded to 36, the total in the header, while the record
  // keeps the true size 5.
  EXPECT_EQ(Read(dir, "empty.viv"), B({'B', 'I', 'G', 'F', 0, 0, 0, 36, 0, 0, 0, 1, 0, 0, 0, 28,  // header
                                       0, 0, 0, 28, 0, 0, 0, 5, 'a', 0, 0, 0,                   // table
                                       '1', '2', '3', '4', '5', 0, 0, 0}));
}

TEST(PackUpdate, ReplacesAddsAndDeletesInEveryKind) {
  struct Case {
    const char* what;
    Bytes pack;
  };
  // Made by the rebuild itself from a BIG archive, so each kind starts from its own layout.
  const Bytes big = Big({{"one.bin", B("first")}, {"TWO.bin", B("second")}, {"three.bin", B("third!")}});
  // The C0FB and FST packs are built from this one table, taken from the BIG archive, so all three
  // hold the same entries and one set of expectations serves them.
  std::vector<gfxpak::PackTableEntry> table;
  for (const auto& [name, data] : Contents(big)) table.push_back({name, -1, static_cast<int64_t>(data.size()), data});
  gfxpak::SilentReporter quiet;
  const Case cases[] = {
      {"BIG", big},
      {"C0FB", gfxpak::BuildPack(gfxpak::PackKind::kC0fb, table, {}, quiet)},
      {"FST", gfxpak::BuildPack(gfxpak::PackKind::kFst, table, {}, quiet)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Write(dir, "pack.dat", c.pack);
    // The entry is spelled "TWO.bin" in the pack and the file "two.bin" on disk. Names are matched
    // without regard to case, so the entry is replaced instead of getting a second one beside it.
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("two.bin"), B("new second")));
    std::filesystem::create_directories(dir.path() / "sub");
    Write(dir, "sub/four.bin", B("4"));
    // The messages name the file as the user typed it, but without its folder: "sub/four.bin" goes
    // in as "four.bin". The total of 3 again leaves out the new entry.
    const std::string output = Gfxpak(dir, {"-p", "pack.dat", "two.bin", "sub/four.bin"});
    EXPECT_NE(output.find("replaced 'two.bin'\nadded 'four.bin'\ntotal 3, replaced 1, added 1\n"), std::string::npos)
        << output;
    // The replaced entry keeps its place and its old spelling, and the new one goes to the end.
    EXPECT_EQ(Contents(Read(dir, "pack.dat")),
              (std::vector<std::pair<std::string, Bytes>>{{"one.bin", B("first")},
                                                          {"TWO.bin", B("new second")},
                                                          {"three.bin", B("third!")},
                                                          {"four.bin", B("4")}}));
    // Deleting ignores case too, so "ONE.BIN" finds "one.bin". The total of 4 is counted before
    // the two entries go.
    const std::string deleted = Gfxpak(dir, {"-d", "pack.dat", "ONE.BIN", "four.bin"});
    EXPECT_NE(deleted.find("deletes files from packfile 'pack.dat'\ntotal 4, deleted 2\n"), std::string::npos)
        << deleted;
    EXPECT_EQ(Contents(Read(dir, "pack.dat")), (std::vector<std::pair<std::string, Bytes>>{
                                                   {"TWO.bin", B("new second")}, {"three.bin", B("third!")}}));
    // This is the first temporary name for "pack.dat", and a finished run must not leave it
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("pack.tmp")));
  }
}

TEST(PackUpdate, APackedPackIsWrittenBackPacked) {
  TempDir dir;
  // The archive is packed as a whole, in place, around an entry that is itself plain.
  Bytes packed = Big({{"x", B("xxxx")}});
  ASSERT_TRUE(codec::Pack(packed));
  Write(dir, "packed.viv", packed);
  Write(dir, "y", B("yyyy"));  // the literal packer takes multiples of 4
  // The update would take this name first for its temporary file. Since somebody's file has it,
  // the run must write under another name, and the last check shows that this one was not touched.
  Bytes tmp_of_user = B("the user's own file");
  Write(dir, "packed.tmp", tmp_of_user);
  Gfxpak(dir, {"-p1", "packed.viv", "y"});
  Bytes after = Read(dir, "packed.viv");
  // The outer packing has to be there again after the rewrite, and it has to come off before
  // Contents() can read the archive inside.
  ASSERT_TRUE(codec::IsPacked(after));
  ASSERT_TRUE(codec::Unpack(after));
  const auto contents = Contents(after);
  // The checks below index contents[1], so a wrong count must end the test here.
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents[1].first, "y");
  EXPECT_TRUE(codec::IsPacked(contents[1].second));  // "-p1" packs new entries
  EXPECT_EQ(Read(dir, "packed.tmp"), tmp_of_user);
}

TEST(PackUpdate, FailuresLeaveThePackAsItWas) {
  TempDir dir;
  const Bytes big = Big({{"x", B("xxxx")}});
  Write(dir, "pack.viv", big);
  Write(dir, "shpi.fsh", B("SHPI\0\0\0\0"));
  Write(dir, "text.txt", B("just some text"));
  Write(dir, "f", B("f"));
  // A file of this name does exist, so the refusal can only come from the length and not from a
  // failed open.
  const std::string long_name(100, 'n');
  Write(dir, long_name, B("n"));
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // The first case names "x", which is in the pack, before the missing entry: one bad name must
  // stop the whole deletion. The "updating" line is printed once the pack has been opened, so
  // "missing.viv" gives the banner alone, while files of the wrong kind give both. A command with
  // no files to add gets only the usage message.
  const Case cases[] = {
      {{"-d", "pack.viv", "x", "missing"},
       "deletes files from packfile 'pack.viv'\n" + gfxpak_test::FatalBanner("can't find 'missing'")},
      {{"-p", "pack.viv", "nothere"}, "updating packfile 'pack.viv'\n" + gfxpak_test::FatalBanner("couldn't open 'nothere' for reading\n")},
      {{"-p", "pack.viv", long_name}, "updating packfile 'pack.viv'\n" + gfxpak_test::FatalBanner("filename '" + long_name + "' is too long\n")},
      {{"-p", "missing.viv", "f"}, gfxpak_test::FatalBanner("couldn't open packfile 'missing.viv'\n")},
      {{"-p", "shpi.fsh", "f"}, "updating packfile 'shpi.fsh'\n" + gfxpak_test::FatalBanner("'shpi.fsh' is SHPI file, use -r/-rp to replace images")},
      {{"-p", "text.txt", "f"}, "updating packfile 'text.txt'\n" + gfxpak_test::FatalBanner("'text.txt' is not supported packfile")},
      {{"-p", "pack.viv"}, "\nunknown command or not enough parameters\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gfxpak(dir, c.args, 1), c.output) << c.args[1];
    // All cases share one folder, so the pack is compared after each of them, also after those
    // aimed at another file.
    EXPECT_EQ(Read(dir, "pack.viv"), big);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("pack.tmp")));
}

TEST(PackUpdate, TemporaryNames) {
  // A dot with three letters behind a name is swapped for ".tmp". In ".viv" nothing stands before
  // the dot, and ".fs" is too short, so there ".tmp" is appended, as it is for a name with no
  // ending.
  EXPECT_EQ(gfxpak::PackTemporaryName("data.viv"), "data.tmp");
  EXPECT_EQ(gfxpak::PackTemporaryName("a.viv"), "a.tmp");
  EXPECT_EQ(gfxpak::PackTemporaryName(".viv"), ".viv.tmp");
  EXPECT_EQ(gfxpak::PackTemporaryName("pack"), "pack.tmp");
  EXPECT_EQ(gfxpak::PackTemporaryName("pack.fs"), "pack.fs.tmp");
}

// Lists one level only, so a subfolder needs a call of its own. A set is used because the order of
// a directory listing is not fixed.
std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A pack reached through a symbolic link is rewritten where the link leads: the
// link stays a link, its target has the new content, and nothing is left beside
// either.
TEST(PackUpdate, APackThroughALinkIsUpdatedAtItsTarget) {
  Bytes packed = Big({{"x", B("xxxx")}});
  ASSERT_TRUE(codec::Pack(packed));
  // The first two cases run the same command and differ only in whether the pack is a packed
  // stream.
  const struct {
    std::vector<std::string> args;
    Bytes pack;
    std::vector<std::pair<std::string, Bytes>> after;
  } kCases[] = {
      {{"-p", "link.viv", "y"}, Big({{"x", B("xxxx")}}), {{"x", B("xxxx")}, {"y", B("yyyy")}}},
      {{"-p", "link.viv", "y"}, packed, {{"x", B("xxxx")}, {"y", B("yyyy")}}},
      {{"-d", "link.viv", "x"}, Big({{"x", B("xxxx")}, {"z", B("zzzz")}}), {{"z", B("zzzz")}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0] + (codec::IsPacked(c.pack) ? " packed" : ""));
    TempDir dir;
    ASSERT_TRUE(platform::MakeDirectory(dir.File("real")));
    Write(dir, "real/pack.viv", c.pack);
    Write(dir, "y", B("yyyy"));
    std::string why;
    // The link's target is relative to the folder that holds the link. Where the system refuses to
    // make links, the whole test is skipped with the reason.
    if (!testing_support::MakeSymbolicLink("real/pack.viv", dir.File("link.viv"), why)) GTEST_SKIP() << why;
    // Taken once the link exists, so the comparison after the run notices a leftover file as well
    // as a lost one.
    const std::set<std::string> before = Names(dir.path());

    const std::string output = Gfxpak(dir, c.args);
    EXPECT_NE(output.find("packfile 'link.viv' updated successfully\n"), std::string::npos) << output;
    // Moving the new pack onto the link's own name would turn the link into a plain file, which
    // the content checks alone would not show.
    EXPECT_TRUE(platform::IsSymbolicLink(dir.File("link.viv"))) << output;
    Bytes after = Read(dir, "real/pack.viv");
    EXPECT_EQ(codec::IsPacked(after), codec::IsPacked(c.pack));
    if (codec::IsPacked(after)) {
      ASSERT_TRUE(codec::Unpack(after));
    }
    EXPECT_EQ(Contents(after), c.after);
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_EQ(Names(dir.path() / "real"), std::set<std::string>{"pack.viv"});
  }
}

// The count must not exceed the size: the subtraction is unsigned and would wrap to a huge length.
Bytes CutBy(Bytes bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

// Works on its own copy because codec::Pack changes its argument, so the caller's bytes stay
// plain.
Bytes Packed(Bytes bytes) {
  EXPECT_TRUE(codec::Pack(bytes));
  return bytes;
}

// What a rewrite stopped part way leaves is a pack of ours cut short, in every
// kind and packed; whole files of every kind, and files of no kind of ours,
// are somebody's.
TEST(PackUpdate, TellsAPackCutShortFromAWholeFile) {
  const Bytes big = Big({{"one.bin", B("first")}, {"two.bin", B("second")}, {"three.bin", B("third!")}});
  std::vector<gfxpak::PackTableEntry> table;
  for (const auto& [name, data] : Contents(big)) table.push_back({name, -1, static_cast<int64_t>(data.size()), data});
  gfxpak::SilentReporter quiet;
  const Bytes c0fb = gfxpak::BuildPack(gfxpak::PackKind::kC0fb, table, {}, quiet);
  const Bytes fst = gfxpak::BuildPack(gfxpak::PackKind::kFst, table, {}, quiet);
  // An empty file counts as cut short. The 20 bytes of "BIG inside its table" are the 16-byte
  // header and just the first field of the first record.
  const struct {
    const char* what;
    Bytes bytes;
    bool cut;
  } kCases[] = {
      {"empty", {}, true},
      {"BIG without its last byte", CutBy(big, 1), true},
      {"BIG inside its table", Bytes(big.begin(), big.begin() + 20), true},
      {"BIG inside its header", B("BIGF\x01"), true},
      {"C0FB without its last entry", CutBy(c0fb, 8), true},
      {"C0FB inside its table", Bytes(c0fb.begin(), c0fb.begin() + 9), true},
      {"FST without its last byte", CutBy(fst, 1), true},
      {"FST inside its table", Bytes(fst.begin(), fst.begin() + 40), true},
      {"packed BIG cut short", CutBy(Packed(big), 3), true},
      {"BIG", big, false},
      {"C0FB", c0fb, false},
      {"FST", fst, false},
      {"packed BIG", Packed(big), false},
      {"BIG with a negative data length", [&] {
         Bytes b = big;
         // Offset 20 is the size field of the first record, behind the header and the record's
         // 4-byte offset; the new value is -1 as a signed number. The archive is as long as
         // before, so it is damaged but not cut short, and must count as somebody's.
         platform::StoreBE32(&b[20], 0xFFFFFFFF);
         return b;
       }(), false},
      {"text", B("my own notes\n"), false},
      {"zero bytes", Bytes(300, 0), false},
  };
  for (const auto& c : kCases) EXPECT_EQ(gfxpak::IsCutShortPack(c.bytes), c.cut) << c.what;
}

// Files under a pack's temporary names beside the pack when "-p" runs: the
// run holds the pack's lock, under which alone those names are made, so what
// is there was left by a run that was killed. Only what holds nothing anybody
// could want goes; the pack is updated either way.
TEST(PackUpdate, RemovesTheTemporaryFilesKilledRunsLeft) {
  const Bytes big = Big({{"a.bin", B("aaaaaaaa")}, {"b.bin", B("bbbb")}});
  // The planted files are put beside the pack before the run; the names in removed are those that
  // must go, in the order the messages list them.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> planted;
    std::vector<std::string> removed;
  } kCases[] = {
      {"an empty file", {{"pk.tmp", {}}}, {"pk.tmp"}},
      {"a BIG archive cut short", {{"pk.tmp1", CutBy(big, 2)}}, {"pk.tmp1"}},
      {"a packed stream cut short", {{"pk.tmp2", CutBy(Packed(big), 5)}}, {"pk.tmp2"}},
      {"a whole pack", {{"pk.tmp", big}}, {}},
      {"a text", {{"pk.tmp3", B("my own notes\n")}}, {}},
      {"all of them",
       {{"pk.tmp", {}}, {"pk.tmp1", CutBy(big, 2)}, {"pk.tmp2", CutBy(Packed(big), 5)}, {"pk.tmp3", B("notes\n")}},
       {"pk.tmp", "pk.tmp1", "pk.tmp2"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Write(dir, "pk.viv", Big({{"x", B("xxxx")}}));
    Write(dir, "y", B("yyyy"));
    for (const auto& [name, bytes] : c.planted) Write(dir, name, bytes);

    const std::string output = Gfxpak(dir, {"-p", "pk.viv", "y"});
    // The removal lines stand together between "writing data" and the final message. When nothing
    // is to go, the string is empty and those two lines must follow each other directly.
    std::string lines;
    for (const std::string& name : c.removed) lines += "removed '" + name + "', left behind by an earlier run\n";
    EXPECT_NE(output.find("writing data\n" + lines + "packfile 'pk.viv' updated successfully\n"), std::string::npos)
        << output;
    EXPECT_EQ(Contents(Read(dir, "pk.viv")),
              (std::vector<std::pair<std::string, Bytes>>{{"x", B("xxxx")}, {"y", B("yyyy")}}));
    std::set<std::string> expected = {"pk.viv", "y"};
    for (const auto& [name, bytes] : c.planted) {
      // A planted file that stays must keep its bytes too, not just its name.
      if (std::find(c.removed.begin(), c.removed.end(), name) != c.removed.end()) continue;
      expected.insert(name);
      EXPECT_EQ(Read(dir, name), bytes) << name;
    }
    // Comparing the whole listing also catches a temporary file left by this run itself.
    EXPECT_EQ(Names(dir.path()), expected);
  }
}

// With every numbered name taken by a file of somebody's, the run goes on only
// when the freed first name is the one it writes the new pack under.
TEST(PackUpdate, TheNewPackTakesTheNameAKilledRunFreed) {
  TempDir dir;
  Write(dir, "pk.viv", Big({{"x", B("xxxx")}}));
  Write(dir, "y", B("yyyy"));
  Write(dir, "pk.tmp", {});
  // These are no packs, cut short or whole, so all 999 must stay and only the empty "pk.tmp" can
  // make room.
  for (int n = 1; n <= 999; ++n) Write(dir, "pk.tmp" + std::to_string(n), B("mine"));

  const std::string output = Gfxpak(dir, {"-p", "pk.viv", "y"});
  EXPECT_NE(output.find("removed 'pk.tmp', left behind by an earlier run\n"), std::string::npos) << output;
  EXPECT_EQ(Contents(Read(dir, "pk.viv")),
            (std::vector<std::pair<std::string, Bytes>>{{"x", B("xxxx")}, {"y", B("yyyy")}}));
  EXPECT_FALSE(platform::NameExists(dir.File("pk.tmp")));
  // The 999 numbered files, the pack and "y" make 1001; "pk.tmp" is gone.
  EXPECT_EQ(Names(dir.path()).size(), 1001u);
}

}  // namespace
