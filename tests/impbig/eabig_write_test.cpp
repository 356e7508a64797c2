// Changing archives: the header area, where imported data goes, export, rebuild.

#include <gtest/gtest.h>

#include <filesystem>

#include "big_builder.h"
#include "codec/packed_stream.h"
#include "impbig/eabig.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/path.h"
#include "recorder.h"
#include "test_support.h"

namespace {

using big_test::Build;
using big_test::Bytes;
using big_test::Entry;
using big_test::Layout;
using big_test::Pattern;
using big_test::Recorder;
using big_test::Text;
using testing_support::TempDir;
namespace big = formats::big;

// Checks the bytes and offsets that result from changing an archive: the header table, the place
// given to new or replaced data, exports and rebuilds. Tests lay out an archive by hand, change it
// through the archive class and read it back with ReadFile for raw bytes or Contents for unpacked
// entries. Closing can still rewrite the table and move data, so the changing object is closed
// before the file is read back. Expected offsets rest on one sum: 16 header bytes, 9 bytes plus
// the name for each record and 3 more, rounded up to a multiple of 16.
Bytes ReadFile(const std::string& path) {
  Bytes b;
  EXPECT_TRUE(platform::ReadWholeFile(path, b)) << path;
  return b;
}

// Every entry's content, unpacked, read back through a fresh open.
std::vector<std::pair<std::string, Bytes>> Contents(const TempDir& dir, const std::string& path) {
  std::vector<std::pair<std::string, Bytes>> out;
  impbig::EABig archive;
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that has a result.
  EXPECT_TRUE(archive.Open(path));
  for (int i = 0; i < archive.EntryCount(); ++i) {
    // One target serves all entries, so each export has to replace the last one and is read before
    // the next.
    const std::string target = dir.File("export.tmp");
    EXPECT_TRUE(archive.ExportEntry(i, target));
    out.emplace_back(archive.EntryAt(i).name, ReadFile(target));
  }
  return out;
}

TEST(EABigHeader, WritesTheTableIntoItsPaddedArea) {
  TempDir dir;
  const std::string p = dir.File("cz.viv");
  ASSERT_TRUE(platform::WriteWholeFile(p, Build({{"cz.bh", Pattern(40, 1)}}, Layout{.first_data = 64})));
  impbig::EABig archive;
  ASSERT_TRUE(archive.Open(p));
  // One record of 8 + 5 + 1 bytes makes 16 + 14 + 3 = 33, so the area ends at 48 and the data at
  // 64 can stay.
  EXPECT_EQ(archive.HeaderLength(), 33);
  ASSERT_TRUE(archive.UpdateFileHeader());
  archive.Close();
  const Bytes b = ReadFile(p);
  // 16 header bytes, a 14-byte record, 3 zero bytes, then zeros up to 48.
  EXPECT_EQ(platform::LoadLE32(&b[big::kArchiveLengthOffset]), b.size());
  // The count, the header length and the record fields are big-endian, unlike the archive length
  // above, which is little-endian.
  EXPECT_EQ(platform::LoadBE32(&b[big::kEntryCountOffset]), 1u);
  EXPECT_EQ(platform::LoadBE32(&b[big::kHeaderLengthOffset]), 33u);
  EXPECT_EQ(platform::LoadBE32(&b[big::kHeaderSize + big::kRecordDataOffsetField]), 64u);
  // The name follows the record's two 4-byte fields, at 16 + 8 = 24.
  EXPECT_EQ(std::string(b.begin() + 24, b.begin() + 29), "cz.bh");
  // These 19 bytes are the name's closing zero, the 3 bytes after the table and 15 bytes of
  // padding.
  EXPECT_EQ(Bytes(b.begin() + 29, b.begin() + 48), Bytes(19, 0));
  EXPECT_EQ(Bytes(b.begin() + 64, b.end()), Pattern(40, 1));
}

TEST(EABigHeader, MovesOnlyDataThatTheAreaReaches) {
  TempDir dir;
  // 21 names of 10 characters give a header length of 16 + 21 * 19 + 3 = 418,
  // an area of 432.
  std::vector<Entry> entries;
  // Adding 100000 and dropping the first digit pads the number to five digits, so every name has
  // 10 characters and the sum above holds.
  for (int i = 0; i < 21; ++i) entries.push_back({"entry" + std::to_string(100000 + i).substr(1), Pattern(30, static_cast<uint8_t>(i))});
  // 448 lies one step of 16 beyond the area and 432 exactly at its end. The second case fixes that
  // data starting right at the end is moved as well.
  for (int32_t first : {448, 432}) {
    const std::string p = dir.File("area.viv");
    ASSERT_TRUE(platform::WriteWholeFile(p, Build(entries, Layout{.first_data = first})));
    const auto before = Contents(dir, p);
    {
      impbig::EABig archive;
      ASSERT_TRUE(archive.Open(p));
      ASSERT_EQ(archive.HeaderLength(), 418);
      ASSERT_TRUE(archive.UpdateFileHeader());
      // Read after the update, so it includes the 30 bytes that a move appends.
      const int32_t length = archive.fileLength();
      if (first == 448) {
        EXPECT_EQ(archive.EntryAt(0).offset, 448);  // beyond the area: stays
      } else {
        // Exactly at the area's end: moved to the end of the file, old place zeroed.
        EXPECT_EQ(archive.EntryAt(0).offset, length - 30);
      }
    }
    const Bytes b = ReadFile(p);
    if (first == 432) {
      EXPECT_EQ(Bytes(b.begin() + 432, b.begin() + 462), Bytes(30, 0));
    }
    EXPECT_EQ(Contents(dir, p), before);
  }
}

TEST(EABigHeader, RowsSharingABlockKeepItWhenTheTableGrows) {
  TempDir dir;
  // Two rows point at one block right after the table (53 bytes, area 64), a
  // third row lies beyond; a new record (area 80) makes the table cover the block.
  const Bytes shared = Pattern(40, 3);
  // The third value places an entry's data at a fixed offset, which lets two rows share 64.
  const Bytes archive = Build({{"s1", shared, 64}, {"s2", shared, 64}, {"far", Pattern(20, 4), 160}});
  const std::string p = dir.File("shared.viv");
  ASSERT_TRUE(platform::WriteWholeFile(p, archive));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("n.bin"), Pattern(10, 5)));
  {
    impbig::EABig big;
    ASSERT_TRUE(big.Open(p));
    // The record for n.bin takes 8 + 5 + 1 = 14 bytes, so the length goes from 53 to 67 and the
    // area from 64 to 80.
    ASSERT_TRUE(big.Import("n.bin", dir.File("n.bin"), false));
    // Moved once: both rows point at the one new place.
    EXPECT_EQ(big.EntryAt(0).offset, big.EntryAt(1).offset);
    // 160 is beyond the new area of 80, so this row keeps its place.
    EXPECT_EQ(big.EntryAt(2).offset, 160);
  }
  const auto contents = Contents(dir, p);
  ASSERT_EQ(contents.size(), 4u);
  EXPECT_EQ(contents[0].second, shared);
  // The old place of moved data is zeroed. If the rows were moved one after the other, the second
  // would pick up zeros.
  EXPECT_EQ(contents[1].second, shared);
  EXPECT_EQ(contents[2].second, Pattern(20, 4));
  EXPECT_EQ(contents[3].second, Pattern(10, 5));
}

TEST(EABigImport, ReplacingARowThatSharesItsBlockLeavesTheOtherRow) {
  TempDir dir;
  // The shared block lies last in the file, where a replacement is written in place.
  const Bytes shared = Pattern(40, 3);
  const std::string p = dir.File("shared.viv");
  ASSERT_TRUE(platform::WriteWholeFile(p, Build({{"first", Pattern(20, 4)}, {"s1", shared, 96}, {"s2", shared, 96}})));
  {
    impbig::EABig big;
    ASSERT_TRUE(big.Open(p));
    // The 30 new bytes would fit into the shared 40. Written there, they would overwrite the start
    // of what s2 still points at.
    ASSERT_TRUE(big.WriteEntryData(1, Pattern(30, 6)));
  }
  const auto contents = Contents(dir, p);
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents[0].second, Pattern(20, 4));
  EXPECT_EQ(contents[1].second, Pattern(30, 6));
  // The untouched row must read back all 40 of its old bytes.
  EXPECT_EQ(contents[2].second, shared);
}

TEST(EABigImport, PlacesReplacedDataInTheFirstFittingHole) {
  TempDir dir;
  // Rows A (48, 100), B (148, 50), C (198, 30); the file ends at 228.
  const Bytes archive =
      Build({{"A", Pattern(100, 1), 48}, {"B", Pattern(50, 2), 148}, {"C", Pattern(30, 3), 198}});
  // The last row starts at 198 and has 30 bytes, so the file ends at 228. Appended data starts
  // there.
  ASSERT_EQ(archive.size(), 228u);
  // Each case replaces one row's data with the given number of bytes and names the offset and file
  // length that must result.
  struct Case {
    int row;
    std::size_t length;
    int32_t offset;
    int32_t file_length;
  } const cases[] = {
      {1, 60, 228, 288},  // the hole after A (50 bytes, up to C) is too small
      {1, 40, 148, 228},  // fits after A again
      {2, 100, 198, 298}, // C lies last: rewritten in place, the file grows
      {2, 10, 198, 228},  // shrinking in place keeps the file's length
  };
  for (const Case& c : cases) {
    const std::string p = dir.File("abc.viv");
    // Every case starts from the original layout, so no case depends on the one before.
    ASSERT_TRUE(platform::WriteWholeFile(p, archive));
    impbig::EABig big;
    ASSERT_TRUE(big.Open(p));
    const Bytes data = Pattern(c.length, 9);
    ASSERT_TRUE(big.WriteEntryData(c.row, data));
    EXPECT_EQ(big.EntryAt(c.row).offset, c.offset) << c.row << " " << c.length;
    EXPECT_EQ(big.EntryAt(c.row).size, static_cast<int32_t>(c.length));
    // Has to be checked before Close, which moves A to another place and can change the file's
    // length.
    EXPECT_EQ(big.fileLength(), c.file_length) << c.row << " " << c.length;
    big.Close();
    // Close rewrote the three-row table (area 64), moving A out of its way.
    auto contents = Contents(dir, p);
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(contents[static_cast<std::size_t>(c.row)].second, data);
    // A starts at 48, inside the area of 64 that three records need (16 + 30 + 3 = 49). Its
    // content must survive the move at Close.
    EXPECT_EQ(contents[0].second, Pattern(100, 1));
  }
}

TEST(EABigImport, NewEntriesGrowTheTableAndExistingNamesAreReplaced) {
  TempDir dir;
  const std::string p = dir.File("preload.viv");
  // The first name differs from the import below in letter case alone, so that import has to find
  // this row and not add a second one.
  ASSERT_TRUE(platform::WriteWholeFile(p, Build({{"JERSEYS.BH", Pattern(20, 1)}, {"other", Pattern(64, 2)}})));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("jerseys.bh"), Pattern(33, 5)));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("long.bin"), Pattern(5000, 6)));
  {
    impbig::EABig big;
    Recorder log(big);
    ASSERT_TRUE(big.Open(p));
    ASSERT_TRUE(big.Import("jerseys.bh", dir.File("jerseys.bh"), false));
    EXPECT_EQ(big.EntryAt(0).name, "JERSEYS.BH");  // the stored name stays
    // The row was replaced: its data grows from 20 to 33 bytes and the number of entries stays.
    EXPECT_EQ(big.EntryCount(), 2);
    // A long name makes the table reach into the first entry's data.
    ASSERT_TRUE(big.Import(std::string(300, 'L'), dir.File("long.bin"), true));
    // Of 300 characters 258 are stored. The records then take 19 + 14 + 267 bytes, the header
    // length goes from 52 to 319 and the area from 64 to 320.
    EXPECT_EQ(big.EntryAt(2).name, std::string(258, 'L'));  // the longest that reads back
    // The last argument of Import asked for packing, so the entry also reports the size it had
    // before.
    EXPECT_EQ(big.EntryAt(2).unpackedSize, 5000);
    // The first import was not packed and said nothing, so this is the single line.
    EXPECT_EQ(log.lines, std::vector<std::string>{"info: Compressing " + dir.File("long.bin")});
  }
  auto contents = Contents(dir, p);
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents[0].second, Pattern(33, 5));
  EXPECT_EQ(contents[1].second, Pattern(64, 2));
  // Contents exports the entries, and export unpacks, so the source bytes come back even though
  // the entry is stored packed.
  EXPECT_EQ(contents[2].second, Pattern(5000, 6));
}

TEST(EABigImport, PackingRefusalsAndTheSizeLimit) {
  TempDir dir;
  const std::string p = dir.File("pack.viv");
  ASSERT_TRUE(platform::WriteWholeFile(p, Build({{"base", Pattern(16, 1)}})));
  const std::string empty = dir.File("empty.bin");
  const std::string packed = dir.File("packed.bin");
  ASSERT_TRUE(platform::WriteWholeFile(empty, Bytes{}));
  // A stream that is packed already and unpacks to three bytes.
  ASSERT_TRUE(platform::WriteWholeFile(packed, Bytes{0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}));
  const std::string limit = dir.File("limit.bin");
  const std::string below = dir.File("below.bin");
  // These two files lie on both sides of the limit of 15 * 1024 * 1024 = 15728640 bytes. Zeros
  // make the smaller one pack well.
  ASSERT_TRUE(platform::WriteWholeFile(limit, Bytes(15728640, 0)));
  ASSERT_TRUE(platform::WriteWholeFile(below, Bytes(15728639, 0)));

  impbig::EABig big;
  Recorder log(big);
  ASSERT_TRUE(big.Open(p));
  for (const std::string& source : {empty, packed}) {
    EXPECT_FALSE(big.Import("x", source, true));
    EXPECT_EQ(log.Last(), "error: Error while compressing " + source);
    // A refused import must not leave a half-made row in the table.
    EXPECT_EQ(big.EntryCount(), 1);
  }
  // The same two files are accepted when no packing is asked for, so the refusals above come from
  // packing and not from the files.
  ASSERT_TRUE(big.Import("empty", empty, false));
  EXPECT_EQ(big.EntryAt(1).size, 0);
  ASSERT_TRUE(big.Import("packed", packed, false));
  // Nothing was packed by this import. The size is found from the data itself, which is already a
  // packed stream.
  EXPECT_EQ(big.EntryAt(2).unpackedSize, 3);

  // Cleared so that the whole list can be compared with the one warning.
  log.lines.clear();
  ASSERT_TRUE(big.Import("limit", limit, true));
  EXPECT_EQ(log.lines, std::vector<std::string>{"warning: Can't compress files which are greater than 15 MB (" + limit + ")"});
  // A file of exactly the limit already counts as too large. That is a warning and no failure: the
  // import succeeds and stores the data as it is.
  EXPECT_EQ(big.EntryAt(3).size, 15728640);
  ASSERT_TRUE(big.Import("below", below, true));
  // One byte less is packed, and the stored size falls far below the original.
  EXPECT_EQ(big.EntryAt(4).unpackedSize, 15728639);
  EXPECT_LT(big.EntryAt(4).size, 100000);

  EXPECT_FALSE(big.Import("none", dir.File("missing.bin"), false));
  EXPECT_EQ(log.Last(), "error: Can't open " + dir.File("missing.bin") + " for reading");
  // The source file is readable here, so the missing name alone causes the refusal.
  EXPECT_FALSE(big.Import("", packed, false));
  EXPECT_EQ(log.Last(), "error: Nullpointer error or no name specified");
}

TEST(EABigExport, WritesEntriesUnpacked) {
  TempDir dir;
  const std::string p = dir.File("ex.viv");
  Bytes packed = Pattern(3000, 4);
  ASSERT_TRUE(codec::Pack(packed));
  // Starts like a packed stream, so export tries to unpack it, and that fails.
  Bytes broken = {0x10, 0xFB, 0, 0x10, 0, 0xFC, 0, 0, 0};
  ASSERT_TRUE(platform::WriteWholeFile(
      p, Build({{"plain", Text("plain bytes")}, {"empty", {}}, {"pk", packed}, {"broken", broken}})));
  impbig::EABig big;
  Recorder log(big);
  ASSERT_TRUE(big.Open(p));
  const std::string out = dir.File("out.bin");

  // The entry is stored as "plain": names are looked up without regard to letter case.
  ASSERT_TRUE(big.Export("PLAIN", out));
  EXPECT_EQ(ReadFile(out), Text("plain bytes"));
  ASSERT_TRUE(big.Export("pk", out));
  EXPECT_EQ(log.Last(), "info: pk was compressed and will be written uncompressed");
  EXPECT_EQ(ReadFile(out), Pattern(3000, 4));
  // The target still holds 3000 bytes from the export before, so an empty entry has to empty the
  // file and not skip the write.
  ASSERT_TRUE(big.Export("empty", out));
  EXPECT_EQ(log.Last(), "warning: empty is an empty file");
  EXPECT_TRUE(ReadFile(out).empty());
  EXPECT_FALSE(big.Export("broken", out));
  EXPECT_EQ(log.Last(), "error: Error while decompressing broken");
  EXPECT_FALSE(big.Export("nothing", out));
  EXPECT_EQ(log.Last(), "error: Can't export file, nothing is not in " + p);
  EXPECT_FALSE(big.Export("plain", dir.File("no/such/dir.bin")));
  EXPECT_EQ(log.Last(), "error: Can't open " + dir.File("no/such/dir.bin") + " for writing");
  // A destination that exists but cannot be replaced says the same and stays.
  const std::string folder = dir.File("a folder");
  ASSERT_TRUE(platform::MakeDirectory(folder));
  // A folder already stands at the target path, so the file cannot be put there.
  EXPECT_FALSE(big.Export("plain", folder));
  EXPECT_EQ(log.Last(), "error: Can't open " + folder + " for writing");
  EXPECT_TRUE(platform::DirectoryExists(folder));
}

TEST(EABigRebuild, SortsAlignsAndRemovesHoles) {
  TempDir dir;
  const std::string p = dir.File("r.viv");
  // Out of order, a hole between entries, unaligned data.
  ASSERT_TRUE(platform::WriteWholeFile(
      p, Build({{"nhlawards.tdb", Pattern(37, 1)}, {"c", Pattern(5, 2)}, {"nhl_ahl.tdb", Pattern(16, 3)},
                {"D", Pattern(1, 4)}, {"nhl2009PC.tdb", Pattern(100, 5)}, {"a", {}}, {"B", Pattern(17, 6)}},
               Layout{.first_data = 400, .align = 3})));
  // Taken before the rebuild, as the reference for what has to survive it.
  const auto before = Contents(dir, p);
  {
    impbig::EABig big;
    Recorder log(big);
    ASSERT_TRUE(big.Open(p));
    ASSERT_TRUE(big.Rebuild());
    EXPECT_TRUE(log.lines.empty());
    // Rebuild leaves a finished file behind, so no change is pending when the object is destroyed.
    EXPECT_FALSE(big.modified());
  }
  // Letter case is ignored by folding to lower case. That shows in the underscore, which sorts
  // after '2' and before 'a'; folded to upper case, nhlawards.tdb would come before nhl_ahl.tdb.
  const std::vector<std::string> order = {"a", "B", "c", "D", "nhl2009PC.tdb", "nhl_ahl.tdb", "nhlawards.tdb"};
  impbig::EABig big;
  ASSERT_TRUE(big.Open(p));
  ASSERT_EQ(big.EntryCount(), 7);
  // Seven names with 41 characters in all make 16 + 63 + 41 + 3 = 123, so the first entry starts
  // at 128.
  const int32_t area = (big.HeaderLength() + 15) / 16 * 16;
  int64_t expected = area;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(big.EntryAt(i).name, order[static_cast<std::size_t>(i)]);
    EXPECT_EQ(big.EntryAt(i).offset, expected) << order[static_cast<std::size_t>(i)];
    // The empty entry a takes no room, so B also starts at 128. Its 17 bytes end at 145, which
    // puts c at 160.
    expected = (expected + big.EntryAt(i).size + 15) / 16 * 16;
  }
  const Bytes b = ReadFile(p);
  // The file stops at the last data byte, with no padding after it: 320 + 37 = 357.
  EXPECT_EQ(b.size(), static_cast<std::size_t>(big.EntryAt(6).offset + big.EntryAt(6).size));
  EXPECT_EQ(platform::LoadLE32(&b[big::kArchiveLengthOffset]), b.size());
  // Closed first because Contents opens the same path again.
  big.Close();
  auto after = Contents(dir, p);
  // The rebuild changed the order of the entries, so both lists are sorted the same way before
  // they are compared.
  std::sort(after.begin(), after.end());
  auto sorted_before = before;
  std::sort(sorted_before.begin(), sorted_before.end());
  EXPECT_EQ(after, sorted_before);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "~r.viv"));
}

TEST(EABigRebuild, EqualNamesKeepTheSelectionOrder) {
  TempDir dir;
  const std::string p = dir.File("same.viv");
  // Equal under case folding, so the order among them is the selection sort's.
  ASSERT_TRUE(platform::WriteWholeFile(
      p, Build({{"b", Text("1")}, {"a", Text("2")}, {"B", Text("3")}, {"A", Text("4")}})));
  impbig::EABig big;
  ASSERT_TRUE(big.Open(p));
  ASSERT_TRUE(big.Rebuild());
  // i=0: smallest of b,a,B,A is a (first strictly smaller): swap -> a,b,B,A
  // i=1: smallest of b,B,A is A: swap -> a,A,B,b; i=2: B vs b equal: stays.
  std::vector<std::string> names;
  // Read from the same object: after a successful rebuild it stays open and shows the new table.
  for (int i = 0; i < big.EntryCount(); ++i) names.push_back(big.EntryAt(i).name);
  // A stable sort would end with b before B, as in the original table. The swap at i=1 carries b
  // behind B, and this order has to be kept.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "A", "B", "b"}));
}

// A rebuild that cannot replace the archive is refused before the rebuilt copy
// is made, or, when the archive became read-only only after it was opened, once
// that copy exists, which then goes. Either way the archive stays open as it
// was, and nothing is left beside it.
TEST(EABigRebuild, ReadOnlyArchiveStaysAsItWas) {
  for (const bool before_open : {true, false}) {
    SCOPED_TRACE(before_open ? "read-only when opened" : "made read-only after it was opened");
    TempDir dir;
    const std::string p = dir.File("ro.viv");
    const Bytes archive = Build({{"z", Pattern(20, 1)}, {"y", Pattern(20, 2)}});
    ASSERT_TRUE(platform::WriteWholeFile(p, archive));
    if (before_open) {
      ASSERT_TRUE(platform::SetReadOnly(p));
    }
    {
      impbig::EABig big;
      Recorder log(big);
      ASSERT_TRUE(big.Open(p));
      EXPECT_EQ(big.readOnly(), before_open);
      if (!before_open) {
        ASSERT_TRUE(platform::SetReadOnly(p));
      }
      EXPECT_FALSE(big.Rebuild());
      EXPECT_EQ(log.lines, std::vector<std::string>{"error: " + p + " is readonly and can't be modified"});
      EXPECT_EQ(big.EntryCount(), 2);
      EXPECT_EQ(big.EntryAt(0).name, "z");
      EXPECT_TRUE(big.readOnly());
    }
    ASSERT_TRUE(platform::ClearReadOnly(p));
    EXPECT_EQ(ReadFile(p), archive);
    EXPECT_EQ(testing_support::NamesIn(dir.path()), std::vector<std::string>{"ro.viv"});
  }
}

}  // namespace
