// Opening archives: the header in either byte order, every validation, lookups.

#include <gtest/gtest.h>

#include <filesystem>

#include "big_builder.h"
#include "codec/packed_stream.h"
#include "impbig/eabig.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "recorder.h"
#include "test_support.h"

namespace {

using big_test::Build;
using big_test::Bytes;
using big_test::Entry;
using big_test::Layout;
using big_test::Recorder;
using big_test::Text;
using testing_support::TempDir;
namespace big = formats::big;

// Takes the archive by value, so one built archive can serve several cases. The field is given as
// raw bytes in file order, leaving the byte order for Open to work out, and must hold four bytes
// to cover the length and nothing after it.
Bytes WithLengthField(Bytes archive, std::initializer_list<uint8_t> field) {
  std::copy(field.begin(), field.end(), archive.begin() + big::kArchiveLengthOffset);
  return archive;
}

TEST(EABigOpen, ReadsTheArchiveLengthInEitherByteOrder) {
  TempDir dir;
  const Bytes le = Build({{"cz.bh", Text("data")}});
  const Bytes be = Build({{"cz.bh", Text("data")}}, Layout{.big_endian_length = true});
  // The table takes 16 + 10 + 3 = 29 bytes, so the data runs from 32 to 132 and zeros fill the
  // file up to 200. The entry thus ends past a recorded length of 100, yet within the file.
  Bytes two_hundred = Build({{"x", Bytes(100, 1)}});
  two_hundred.resize(200, 0);
  // The field still says 52, where the only entry ends, while the file has 1052 bytes. In the
  // refused case below, the entry ends at 132, past its little-endian 100.
  Bytes past_end = le;
  past_end.resize(le.size() + 1000, 0x5A);
  struct Case {
    const char* what;
    Bytes bytes;
    bool opens;
  } const cases[] = {
      {"little-endian length", le, true},
      {"big-endian length", be, true},
      // Little-endian 1,677,721,600 is not the length; big-endian 100 is not more than it.
      {"big-endian value below the length", WithLengthField(two_hundred, {0x00, 0x00, 0x00, 0x64}), true},
      // Little-endian 100 is not the length; big-endian 1,677,721,600 is more than it.
      {"big-endian value above the length", WithLengthField(two_hundred, {0x64, 0x00, 0x00, 0x00}), false},
      // Bytes appended past a little-endian length whose table lies within it.
      {"bytes past the recorded length", past_end, true},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("a.big");
    ASSERT_TRUE(platform::WriteWholeFile(path, c.bytes));
    impbig::EABig archive;
    Recorder log(archive);
    EXPECT_EQ(archive.Open(path), c.opens) << c.what;
    if (!c.opens) {
      EXPECT_EQ(log.Last(), "error: " + path + " has a invalid header") << c.what;
    }
  }
}

TEST(EABigOpen, LargeArchiveWithBigEndianLengthKeepsItLittleEndianAfterAChange) {
  TempDir dir;
  const std::string path = dir.File("big.viv");
  // The table for "fill" takes 16 + 13 + 3 = 32 bytes, already a multiple of 16, so the data
  // starts at 32 and the file has exactly 2015419 = 0x1EC0BB bytes. Read little-endian, the same
  // four bytes give 0xBBC01E00, more than an int32_t holds.
  Bytes archive = Build({{"fill", Bytes(2015419 - 32, 0x5A)}}, Layout{.big_endian_length = true});
  ASSERT_EQ(archive.size(), 2015419u);
  EXPECT_EQ(archive[big::kArchiveLengthOffset + 0], 0x00);
  EXPECT_EQ(archive[big::kArchiveLengthOffset + 1], 0x1E);
  EXPECT_EQ(archive[big::kArchiveLengthOffset + 2], 0xC0);
  EXPECT_EQ(archive[big::kArchiveLengthOffset + 3], 0xBB);
  ASSERT_TRUE(platform::WriteWholeFile(path, archive));
  {
    impbig::EABig big;
    ASSERT_TRUE(big.Open(path));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("n.bh"), Text("new")));
    // The second record takes the table from 32 to 45 bytes, over the data that starts at 32, so
    // that block has to move. This is why the length is compared below with the size found on
    // disk, not with a fixed number.
    ASSERT_TRUE(big.Import("n.bh", dir.File("n.bh"), false));
  }
  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(path, after));
  EXPECT_EQ(platform::LoadLE32(&after[big::kArchiveLengthOffset]), after.size());
}

TEST(EABigOpen, RefusesDamagedArchivesWithTheirMessage) {
  TempDir dir;
  const std::string p = dir.File("bad.viv");
  Bytes long_name_ok = Build({{std::string(258, 'n'), Text("x")}});
  // A good entry comes first, so the message has to name entry 1 and the entry already read has to
  // be dropped again.
  Bytes long_name_bad = Build({{"ok", Text("y")}, {std::string(259, 'n'), Text("x")}});
  Bytes offset_zero = Build({{"a", Text("abc")}});
  platform::StoreBE32(&offset_zero[big::kHeaderSize + big::kRecordDataOffsetField], 0);
  Bytes past_end = Build({{"a", Text("abc")}});
  platform::StoreBE32(&past_end[big::kHeaderSize + big::kRecordDataLengthField], 4);  // length 4 from an offset 3 before the end
  // Read as signed, this length is -1. The data starts at 32 in a file of 35 bytes, so 32 - 1 = 31
  // would pass a check of the end alone; the sign has to be checked too.
  Bytes negative = Build({{"a", Text("abc")}});
  platform::StoreBE32(&negative[big::kHeaderSize + big::kRecordDataLengthField], 0xFFFFFFFF);
  Bytes header_too_long = Build({{"a", Text("abc")}}, Layout{.header_length = 5000});
  Bytes magic = Build({{"a", Text("abc")}});
  magic[3] = '4';
  // Offset 1 with no data is a range inside the file, so the offset check passes and the name is
  // the only thing left to refuse. It starts at 16 + 8 = 24, so a cut at 27 leaves "abc" without
  // its closing zero.
  Bytes cut_in_name = Build({{"abcdef", Text(""), 1}});
  cut_in_name.resize(27);  // ends inside the name
  // Both header fields are made to fit the shorter file. The header length as built, 16 + 15 + 3 =
  // 34, would lie past byte 27 and be refused before any name was read.
  platform::StoreLE32(&cut_in_name[big::kArchiveLengthOffset], 27);
  platform::StoreBE32(&cut_in_name[big::kHeaderLengthOffset], 16);
  // The one real record ends at 26, so the second is read from the zero bytes behind the table and
  // gets offset 0, which is refused as in the case above.
  Bytes count_beyond = Build({{"a", Text("abc")}}, Layout{.count = 3});

  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;  // empty: opens
  } const cases[] = {
      {"15 bytes", Bytes(15, 0), "error: " + p + " is an invalid BIG file"},
      {"name of 258 characters", long_name_ok, ""},
      {"name of 259 characters", long_name_bad, "error: Entry 1 has a too long filename - can't process file " + p},
      {"offset 0", offset_zero, "error: Entry 0 has a invalid offset/length description in " + p},
      {"ends past the file", past_end, "error: Entry 0 has a invalid offset/length description in " + p},
      {"negative length", negative, "error: Entry 0 has a invalid offset/length description in " + p},
      {"header length past the file", header_too_long, "error: " + p + " has a invalid header"},
      {"other magic", magic, "error: " + p + " has a invalid header"},
      {"file ends inside a name", cut_in_name, "error: Entry 0 has a too long filename - can't process file " + p},
      {"more records than the file holds", count_beyond,
       "error: Entry 1 has a invalid offset/length description in " + p},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::WriteWholeFile(p, c.bytes));
    impbig::EABig archive;
    Recorder log(archive);
    EXPECT_EQ(archive.Open(p), c.message.empty()) << c.what;
    // For the case that opens, the empty message also means that nothing was logged.
    EXPECT_EQ(log.Last(), c.message) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(archive.EntryCount(), 0) << c.what;
    }
  }

  // One object takes both calls: a failed Open leaves it fit for another.
  impbig::EABig archive;
  Recorder log(archive);
  EXPECT_FALSE(archive.Open(dir.File("missing.viv")));
  EXPECT_EQ(log.Last(), "error: Can't open " + dir.File("missing.viv") + " for reading");
  EXPECT_FALSE(archive.Open(""));
  EXPECT_EQ(log.Last(), "error: Nullpointer error or no name specified");
}

TEST(EABigOpen, EdgesOfValidArchives) {
  TempDir dir;
  const std::string p = dir.File("ok.viv");
  // The smallest archive: a header and nothing else.
  Bytes empty = {'B', 'I', 'G', 'F', 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
  // The length 16 is little-endian, the header length 16 at the end big-endian. The three zero
  // bytes that usually follow the records are not required.
  ASSERT_TRUE(platform::WriteWholeFile(p, empty));
  impbig::EABig archive;
  ASSERT_TRUE(archive.Open(p));
  EXPECT_EQ(archive.EntryCount(), 0);
  EXPECT_FALSE(archive.readOnly());

  // Length 0 is fine, an entry may end exactly at the end of the file, and an
  // entry of 7 bytes counts as not packed even when it starts like a packed one.
  Bytes packed = Text("hello hello hello hello");
  ASSERT_TRUE(codec::Pack(packed));
  ASSERT_TRUE(platform::WriteWholeFile(
      p, Build({{"empty", {}}, {"seven", {0x10, 0xFB, 0, 0, 9, 0xFC, 0}}, {"packed", packed}})));
  // The same object is opened again without a Close, and the new table replaces the old one.
  ASSERT_TRUE(archive.Open(p));
  ASSERT_EQ(archive.EntryCount(), 3);
  EXPECT_EQ(archive.EntryAt(0).size, 0);
  // An unpackedSize of 0 means not packed. These bytes carry the 10 FB mark and a stated size of
  // 9, but are too few to count.
  EXPECT_EQ(archive.EntryAt(1).unpackedSize, 0);
  EXPECT_EQ(archive.EntryAt(2).unpackedSize, 23);
  // tableOffset is where the entry's record starts: 16 for the header, then two records of 8 bytes
  // and a 5-letter name with its zero, which makes 44.
  EXPECT_EQ(archive.EntryAt(2).tableOffset, 16 + 8 + 6 + 8 + 6);
  // Widened first, so that the sum cannot overflow 32 bits.
  EXPECT_EQ(int64_t{archive.EntryAt(2).offset} + archive.EntryAt(2).size, archive.fileLength());
}

// Opened for reading, an archive that cannot be written opens read-only and
// refuses imports; a packed one too, its working copy being writable but the
// packed file not, and the working copy goes at the close.
TEST(EABigOpen, ArchiveThatCannotBeWrittenOpensReadOnly) {
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    TempDir dir;
    const std::string p = dir.File("locked.viv");
    Bytes bytes = Build({{"cz.bh", Text("abc")}});
    if (packed) {
      ASSERT_TRUE(codec::Pack(bytes));
    }
    ASSERT_TRUE(platform::WriteWholeFile(p, bytes));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("new.bh"), Text("new")));
    ASSERT_TRUE(platform::SetReadOnly(p));
    {
      impbig::EABig archive;
      Recorder log(archive);
      ASSERT_TRUE(archive.Open(p));
      EXPECT_TRUE(archive.readOnly());
      EXPECT_FALSE(archive.Import("new.bh", dir.File("new.bh"), false));
      // The message names the archive as given, also when the open file is the unpacked working
      // copy.
      EXPECT_EQ(log.Last(), "error: " + p + " is readonly and can't be modified");
    }
    ASSERT_TRUE(platform::ClearReadOnly(p));
    // The block above has ended, so the archive object is gone and a working copy beside the
    // archive would show up here.
    EXPECT_EQ(testing_support::NamesIn(dir.path()), (std::vector<std::string>{"locked.viv", "new.bh"}));
    Bytes after;
    ASSERT_TRUE(platform::ReadWholeFile(p, after));
    EXPECT_EQ(after, bytes);
  }
}

TEST(EABigLookup, FindsNamesWhateverTheirCaseAndReportsMisses) {
  TempDir dir;
  const std::string p = dir.File("look.viv");
  ASSERT_TRUE(platform::WriteWholeFile(
      p, Build({{"cz.bh", Text("1")}, {"dir\\file.bin", Text("2")}, {"Twin", Text("3")}, {"TWIN", Text("4")}})));
  impbig::EABig archive;
  Recorder log(archive);

  // Nothing open yet.
  EXPECT_EQ(archive.GetEntry("cz.bh"), -1);
  // GetEntry logs one line and IsValidIndex two, which makes the three lines counted below.
  EXPECT_EQ(log.Last(), "error: Bigfile not open");
  EXPECT_FALSE(archive.IsValidIndex(0));
  EXPECT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[1], "error: Bigfile not open");
  EXPECT_EQ(log.lines[2], "error: No bigfile is open");

  ASSERT_TRUE(archive.Open(p));
  // Cleared so that the check for no lines covers the next three lookups. One of them misses:
  // GetEntry reports a miss by -1 alone, while LookupEntry also logs it, with the action it was
  // given.
  log.lines.clear();
  EXPECT_EQ(archive.GetEntry("CZ.BH"), 0);
  EXPECT_EQ(archive.GetEntry("dir/file.bin"), -1);  // separators are not folded
  EXPECT_EQ(archive.GetEntry("twin"), 2);            // the first in table order
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(archive.GetEntry(""), -1);
  EXPECT_EQ(log.Last(), "error: Invalid name for GetEntry specified");
  EXPECT_EQ(archive.LookupEntry("nothere.bh", "export"), -1);
  EXPECT_EQ(log.Last(), "error: Can't export file, nothere.bh is not in " + p);
  EXPECT_EQ(archive.LookupEntry("", "export"), -1);
  EXPECT_EQ(log.Last(), "error: Can't export - invalid name specified");
  EXPECT_FALSE(archive.IsValidIndex(4));
  EXPECT_EQ(log.Last(), "error: 4 is an illegal index. File has 4 entries");
  EXPECT_FALSE(archive.IsValidIndex(-1));
  EXPECT_EQ(log.Last(), "error: -1 is an illegal index. File has 4 entries");
  // An index out of range yields an empty entry instead of a failure, so callers can read its
  // fields; no damaged or stale row shows through.
  const impbig::BigEntry& none = archive.EntryAt(9);
  EXPECT_EQ(none.offset, 0);
  EXPECT_EQ(none.size, 0);
  EXPECT_TRUE(none.name.empty());
}

}  // namespace
