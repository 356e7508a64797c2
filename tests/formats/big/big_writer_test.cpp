// The BIG writer: header fields, the tidy order and layout, untidy layouts, and
// read-back through the reader of everything it writes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/big/big_reader.h"
#include "formats/big/big_writer.h"
#include "test_support.h"

namespace {

namespace big = formats::big;
using testing_support::B;
using testing_support::Bytes;

TEST(BigWriter, EncodesTheHeaderFieldByField) {
  // The four bytes of the length all differ, so any wrong order shows. 473 is 0x1D9, which
  // likewise fills two bytes of the header length.
  const auto le = big::EncodeHeader(0x01020304, 21, 473);
  EXPECT_EQ(Bytes(le.begin(), le.end()), B({'B', 'I', 'G', 'F',  //
                                            0x04, 0x03, 0x02, 0x01,   // archive length, little-endian
                                            0x00, 0x00, 0x00, 0x15,   // entry count
                                            0x00, 0x00, 0x01, 0xD9}));  // header length
  // The byte order applies to the archive length alone; the count and header length stay
  // big-endian. Negative values are written as given, in two's complement, without being checked.
  const auto be = big::EncodeHeader(0x01020304, -1, -4, big::ByteOrder::kBig);
  EXPECT_EQ(Bytes(be.begin(), be.end()), B({'B', 'I', 'G', 'F',  //
                                            0x01, 0x02, 0x03, 0x04,   // archive length, big-endian
                                            0xFF, 0xFF, 0xFF, 0xFF,   // -1 as stated
                                            0xFF, 0xFF, 0xFF, 0xFC}));
}

TEST(BigWriter, TidyArchiveByteForByte) {
  const Bytes b = B("bbbbb"), a = B("A");
  // The pieces are passed as "b", "A" and come out as "A", "b". "A" takes the first multiple of 16
  // after the 39-byte table, 48, and ends at 49; "b" moves up to 64 and ends at 69, with no
  // padding after the last piece.
  const Bytes archive = big::BuildTidyArchive(std::vector<big::Piece>{{"b", b}, {"A", a}});
  EXPECT_EQ(archive, B({'B', 'I', 'G', 'F', 69, 0, 0, 0,  // length 69, little-endian
                        0, 0, 0, 2, 0, 0, 0, 39,          // 2 entries; 16 + 10 + 10 + 3
                        0, 0, 0, 48, 0, 0, 0, 1, 'A', 0,  // sorted with case folded
                        0, 0, 0, 64, 0, 0, 0, 5, 'b', 0,  // at the next multiple of 16
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // trailer, zeros up to 48
                        'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                        'b', 'b', 'b', 'b', 'b'}));
}

TEST(BigWriter, TidyOrderFoldsCaseAndKeepsTheRebuildsOrderOfEqualNames) {
  const struct {
    std::vector<std::string_view> names;
    // Holds input indices by final place: 4 in front means that the fifth name given comes first.
    // For "X.bin", "x.bin", "a.bin" the sort swaps index 2 with index 0, giving 2, 1, 0, and the
    // equal pair then stays put. A stable sort would give 2, 0, 1, so replacing the algorithm
    // would change the archives.
    std::vector<std::size_t> order;
  } cases[] = {
      {{}, {}},
      // '.' and digits before '_', '_' before every letter, letters without case.
      {{"b", "_", "B_", "1", ".", "a"}, {4, 3, 1, 5, 0, 2}},
      {{"aa", "a", "AB"}, {1, 0, 2}},
      // Equal names: where the selection sort's swaps leave them, not as found.
      {{"X.bin", "x.bin", "a.bin"}, {2, 1, 0}},
      {{"b", "A", "_", "a"}, {2, 1, 3, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(big::TidyOrder(c.names), c.order) << c.names.size();
}

TEST(BigWriter, PlansTidyOffsets) {
  // With no entries the table is the 16-byte header and 3-byte trailer. The archive still runs to
  // the aligned data start, 32, rather than ending at 19.
  const big::TidyLayout none = big::PlanTidy({});
  EXPECT_EQ(none.header_length, 19);
  EXPECT_EQ(none.data_start, 32);
  EXPECT_EQ(none.archive_length, 32);

  const std::vector<big::TidyEntry> entries = {{"b", 5}, {"a", 20}, {"c", 0}, {"d", 16}};
  const big::TidyLayout plan = big::PlanTidy(entries);
  EXPECT_EQ(plan.header_length, 19 + 4 * 10);
  EXPECT_EQ(plan.data_start, 64);
  EXPECT_EQ(plan.order, (std::vector<std::size_t>{1, 0, 2, 3}));
  // Offsets follow the sorted order, not the input: "a" has 64 to 84, "b" 96 to 101, and the empty
  // "c" takes 112 without using room, so "d" shares that offset and ends at 128. To find an input
  // entry's offset, go through the order.
  EXPECT_EQ(plan.offsets, (std::vector<int64_t>{64, 96, 112, 112}));
  EXPECT_EQ(plan.archive_length, 128);
}

TEST(BigWriter, UntidyLayoutsReadBackAsWritten) {
  const Bytes one = B("first"), two = B("second entry"), three = B("3");
  // An empty optional leaves the offset to the writer, while a number places the piece exactly
  // there. The table is 16 + 13 + 14 + 12 + 3 = 58 bytes for these three names.
  auto pieces = [&](std::optional<int64_t> a, std::optional<int64_t> b, std::optional<int64_t> c) {
    return std::vector<big::Piece>{{"zeta", one, a}, {"Alpha", two, b}, {"mid", three, c}};
  };
  big::Layout plain;
  big::Layout be_tight;
  be_tight.length_order = big::ByteOrder::kBig;
  be_tight.header_length = 55;  // without the trailer, as the game's database archive
  be_tight.first_data = 512;
  big::Layout odd;
  // Neither 101 nor the alignment of 3 suits the other, so the start is rounded up to 102. The
  // next pieces follow from 107 to 108 and from 120, already a multiple of 3, to 120.
  odd.first_data = 101;
  odd.alignment = 3;
  const struct {
    const char* what;
    std::vector<big::Piece> pieces;
    big::Layout layout;
    big::ByteOrder order;
    int32_t header_length;
    // In the last case the third piece lands at 80, the next multiple of 16 after the first one's
    // end at 69: a piece placed by hand at 300 does not move the point from which the others
    // continue.
    std::vector<int32_t> offsets;
    // The file ends with the furthest data, not the last piece listed: 200 + 5 = 205 and 300 + 12
    // = 312.
    std::size_t size;
  } cases[] = {
      {"in the order given", pieces({}, {}, {}), plain, big::ByteOrder::kLittle, 58, {64, 80, 96}, 97},
      {"big-endian, stated header length", pieces({}, {}, {}), be_tight, big::ByteOrder::kBig, 55, {512, 528, 544},
       545},
      {"unaligned", pieces({}, {}, {}), odd, big::ByteOrder::kLittle, 58, {102, 108, 120}, 121},
      {"out of order with holes", pieces(200, 70, 150), plain, big::ByteOrder::kLittle, 58, {200, 70, 150}, 205},
      {"some placed", pieces({}, 300, {}), plain, big::ByteOrder::kLittle, 58, {64, 300, 80}, 312},
  };
  for (const auto& c : cases) {
    const Bytes bytes = big::BuildArchive(c.pieces, c.layout);
    EXPECT_EQ(bytes.size(), c.size) << c.what;
    big::Archive archive;
    ASSERT_TRUE(big::ReadArchive(bytes, archive).ok()) << c.what;
    EXPECT_EQ(archive.header.length_order, c.order) << c.what;
    EXPECT_EQ(archive.header.archive_length, static_cast<int32_t>(bytes.size())) << c.what;
    EXPECT_EQ(archive.header.header_length, c.header_length) << c.what;
    ASSERT_EQ(archive.records.size(), c.pieces.size()) << c.what;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      const big::Record& r = archive.records[i];
      EXPECT_EQ(r.name, c.pieces[i].name) << c.what;
      EXPECT_EQ(r.offset, c.offsets[i]) << c.what << " " << r.name;
      // The bytes are taken from where the record read back says they are, so a wrong offset or
      // size in the table shows up even if the data was written correctly.
      const Bytes stored(bytes.begin() + r.offset, bytes.begin() + r.offset + r.size);
      EXPECT_EQ(stored, Bytes(c.pieces[i].data.begin(), c.pieces[i].data.end())) << c.what << " " << r.name;
    }
  }
}

TEST(BigWriter, StatedCountAndRecordPositions) {
  big::TableWriter writer;
  // Add returns the position of the record it appends. "ab" takes 8 + 3 = 11 bytes, so the next
  // record is at 27; an empty name still needs its zero byte and takes 9.
  EXPECT_EQ(writer.Add("ab", 100, 7), 16);
  EXPECT_EQ(writer.Add("", 107, 0), 27);
  EXPECT_EQ(writer.length(), 16 + 11 + 9 + 3);
  big::TableOptions options;
  // The stated count replaces the real one, 2, and adds no records: the table stays 39 bytes long.
  options.entry_count = 5;
  // The archive length is the caller's to give, as the table writer holds no data and writes 1000
  // as told.
  const Bytes table = writer.Finish(1000, options);
  ASSERT_EQ(table.size(), 39u);
  const big::RawHeader raw = big::DecodeHeader(std::span<const uint8_t, big::kHeaderSize>(table.data(), 16));
  EXPECT_TRUE(raw.magic_ok);
  EXPECT_EQ(raw.length_le, 1000);
  EXPECT_EQ(raw.entry_count, 5);
  EXPECT_EQ(raw.header_length, 39);
  EXPECT_EQ(Bytes(table.end() - 3, table.end()), Bytes(3, 0));
  const auto fields = big::EncodeRecordFields(107, 0);
  // The comparison covers the 8 bytes of the two fields and stops before the name, at the position
  // Add returned for the second record.
  EXPECT_TRUE(std::equal(fields.begin(), fields.end(), table.begin() + 27));
}

TEST(BigWriter, WordAlignedArchiveByteForByte) {
  const Bytes five = B("xyzzy"), two = B("hi"), none;
  // The table's 37 bytes are rounded up to 40, which is both the header length and the first
  // offset. Five bytes are stored and recorded as 8; the exact-length piece records 2 but still
  // takes 4, so the archive ends at 40 + 8 + 4 = 52.
  const Bytes archive = big::BuildWordAlignedArchive(
      std::vector<big::WordPiece>{{"ab", five}, {"m", two, /*exact_length=*/true}});
  EXPECT_EQ(archive, B({'B', 'I', 'G', 'F', 0, 0, 0, 52,   // length 52, big-endian
                        0, 0, 0, 2, 0, 0, 0, 40,           // 2 entries; 16 + 11 + 10 rounded up to 4
                        0, 0, 0, 40, 0, 0, 0, 8, 'a', 'b', 0,  // in the order given, length rounded up
                        0, 0, 0, 48, 0, 0, 0, 2, 'm', 0,   // the exact length
                        0, 0, 0,                           // zeros up to the header length
                        'x', 'y', 'z', 'z', 'y', 0, 0, 0,  //
                        'h', 'i', 0, 0}));                 // padded all the same
  // The length worked out from the pieces has to equal the size of the archive built from them, so
  // the two calculations must change together.
  EXPECT_EQ(big::WordAlignedLength(std::vector<big::WordPiece>{{"ab", five}, {"m", two, true}}), 52);
  big::Archive read;
  ASSERT_TRUE(big::ReadArchive(archive, read).ok());
  EXPECT_EQ(read.header.length_order, big::ByteOrder::kBig);
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[1].name, "m");
  EXPECT_EQ(read.records[1].size, 2);

  // A table that ends on a multiple of 4 has no trailer: the archive ends with it.
  const Bytes bare = big::BuildWordAlignedArchive(std::vector<big::WordPiece>{{"abc", none}});
  EXPECT_EQ(bare, B({'B', 'I', 'G', 'F', 0, 0, 0, 28, 0, 0, 0, 1, 0, 0, 0, 28,  //
                     0, 0, 0, 28, 0, 0, 0, 0, 'a', 'b', 'c', 0}));
}

}  // namespace
