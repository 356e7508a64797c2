// The BIG reader: the length field in either byte order, every validation rule with
// the entry it names, and the same records however the bytes arrive.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/big/big_reader.h"
#include "formats/big/big_writer.h"
#include "platform/bytes.h"
#include "test_support.h"

namespace {

namespace big = formats::big;
using testing_support::B;
using testing_support::Bytes;

// "a" (3 bytes) at 48 and "bb" (4 bytes) at 64: header 16 + records 10 + 11 + 3 =
// 40, data from 48, 68 bytes in all.
Bytes TwoEntries() {
  const Bytes a = B("abc"), bb = B("defg");
  return big::BuildArchive(std::vector<big::Piece>{{"a", a}, {"bb", bb}});
}

// The first record starts at 16, straight after the header. It takes 10 bytes: two 4-byte fields,
// the name "a" and its zero byte, which puts the second record at 26.
constexpr std::size_t kFirstRecord = big::kHeaderSize;
constexpr std::size_t kSecondRecord = big::kHeaderSize + 10;

// Takes the archive by value, so the caller's copy stays intact and calls can be nested to change
// two fields at once. It stores big-endian, the order of the entry count, the header length and
// both record fields; a little-endian archive length has to be patched with StoreLE32 instead.
Bytes With32(Bytes bytes, std::size_t at, uint32_t value) {
  platform::StoreBE32(&bytes[at], value);
  return bytes;
}

TEST(BigReader, TakesTheLengthFieldInEitherByteOrder) {
  const Bytes le = TwoEntries();
  Bytes be = le;
  // The size 68 is stored as 00 00 00 44. Read little-endian that is 0x44000000, which does not
  // equal the file size, so the reader has to settle on big-endian.
  platform::StoreBE32(&be[big::kArchiveLengthOffset], static_cast<uint32_t>(be.size()));
  // Little-endian 0x64000000 is not the length; big-endian 100 is not more than 200.
  Bytes below(200, 0);
  // The header alone is copied into 200 zero bytes, so its stated length of 100 is well short of
  // the file. The count is set to 0 because no records follow it here.
  std::copy(le.begin(), le.begin() + big::kHeaderSize, below.begin());
  platform::StoreBE32(&below[big::kEntryCountOffset], 0);
  platform::StoreBE32(&below[big::kArchiveLengthOffset], 100);
  // A length that matches neither way round but reads negative big-endian is not
  // beyond the file either: the game takes it, so do we.
  Bytes negative = le;
  // The stored bytes 80 00 00 00 read as 128 little-endian, which is not 68, and as INT32_MIN
  // big-endian.
  platform::StoreBE32(&negative[big::kArchiveLengthOffset], 0x80000000u);
  const struct {
    const char* what;
    Bytes bytes;
    big::ByteOrder order;
    int32_t length;
  } cases[] = {
      {"little-endian", le, big::ByteOrder::kLittle, 68},
      {"big-endian", be, big::ByteOrder::kBig, 68},
      {"big-endian below the length", below, big::ByteOrder::kBig, 100},
      {"negative", negative, big::ByteOrder::kBig, INT32_MIN},
  };
  for (const auto& c : cases) {
    big::Header header;
    // The file size is passed separately from the bytes; it is what the length field is compared
    // with when the byte order is chosen.
    EXPECT_TRUE(big::ReadHeader(c.bytes, static_cast<int64_t>(c.bytes.size()), header).ok()) << c.what;
    EXPECT_EQ(header.length_order, c.order) << c.what;
    EXPECT_EQ(header.archive_length, c.length) << c.what;
  }
}

TEST(BigReader, BytesPastTheRecordedLengthAreAcceptedOnlyWhenTheTableFitsIt) {
  const Bytes good = TwoEntries();  // 68 bytes, header length 40
  big::Archive expected;
  ASSERT_TRUE(big::ReadArchive(good, expected).ok());
  Bytes tail = good;
  // The file grows to 78 bytes while the header still says 68. That matches in neither order, so
  // acceptance now depends on whether the table and its data stay within 68.
  tail.resize(good.size() + 10, 0xEE);  // as an append cut short leaves it
  // The second entry's data runs into the appended bytes.
  const Bytes into_tail = With32(tail, kSecondRecord + big::kRecordDataLengthField, 5);
  // The second entry starts at 64, so a length of 5 ends it at 69: inside the 78-byte file but one
  // byte past the recorded 68.
  Bytes below_table = tail;
  // A length of 20 ends inside the first record, which spans 16 to 26, so the table cannot fit in
  // it.
  platform::StoreLE32(&below_table[big::kArchiveLengthOffset], 20);
  const struct {
    const char* what;
    Bytes bytes;
    big::Error error;
  } cases[] = {
      {"appended bytes", tail, big::Error::kNone},
      {"a record in the appended bytes", into_tail, big::Error::kArchiveLengthPastEnd},
      {"length shorter than the table", below_table, big::Error::kArchiveLengthPastEnd},
  };
  for (const auto& c : cases) {
    big::Archive archive;
    const big::Problem problem = big::ReadArchive(c.bytes, archive);
    EXPECT_EQ(problem.error, c.error) << c.what << ": " << big::Describe(problem.error);
    // Even when a single record breaks the fit, the problem is reported against the archive as a
    // whole, hence -1 rather than the record's index.
    EXPECT_EQ(problem.entry, -1) << c.what;
    // A refused archive has no records to compare, so the checks below apply to the accepted case.
    if (!problem.ok()) continue;
    EXPECT_TRUE(archive.header.past_recorded_length) << c.what;
    EXPECT_EQ(archive.header.archive_length, 68) << c.what;
    ASSERT_EQ(archive.records.size(), expected.records.size()) << c.what;
    for (std::size_t i = 0; i < expected.records.size(); ++i) {
      EXPECT_EQ(archive.records[i].offset, expected.records[i].offset) << c.what;
      EXPECT_EQ(archive.records[i].size, expected.records[i].size) << c.what;
      EXPECT_EQ(archive.records[i].name, expected.records[i].name) << c.what;
    }
  }
  // An archive whose length matches is not marked.
  big::Archive plain;
  ASSERT_TRUE(big::ReadArchive(good, plain).ok());
  EXPECT_FALSE(plain.header.past_recorded_length);
}

TEST(BigReader, NamesEachBrokenRuleAndTheEntry) {
  const Bytes good = TwoEntries();
  Bytes magic = good;
  // The last letter of the magic changes from 'F' to '4'; everything else stays valid, so no other
  // rule can be the one that fires.
  magic[big::kMagicOffset + 3] = '4';
  // Little-endian 0x00100000 is not the length, big-endian 4096 is beyond it.
  Bytes length_past = good;
  std::copy_n(B({0x00, 0x00, 0x10, 0x00}).begin(), 4, length_past.begin() + big::kArchiveLengthOffset);
  // One record whose fields end 4 bytes into the file's last 8.
  Bytes record_cut = big::BuildArchive(std::vector<big::Piece>{{"a", B("x"), 16}});
  // The file now ends at 20, after the record's offset field and before its length field.
  record_cut.resize(big::kHeaderSize + 4);
  // The recorded length must agree with the shortened file, or the archive length rule would fire
  // before the record is looked at.
  platform::StoreLE32(&record_cut[big::kArchiveLengthOffset], 20);
  // The built header length, 16 + 10 + 3 = 29, would lie past the 20 bytes left and break a
  // different rule, so it is lowered to 16.
  platform::StoreBE32(&record_cut[big::kHeaderLengthOffset], 16);
  Bytes name_cut = good;
  // The cut falls at 26 + 8 + 1 = 35. As above, the archive length and header length are then
  // brought into line with the smaller file.
  name_cut.resize(kSecondRecord + big::kRecordNameField + 1);  // "b" of "bb", no zero byte
  platform::StoreLE32(&name_cut[big::kArchiveLengthOffset], static_cast<uint32_t>(name_cut.size()));
  platform::StoreBE32(&name_cut[big::kHeaderLengthOffset], 16);
  // The built offsets 48 and 64 lie past byte 35 and would be refused first. Offset 1 is in range,
  // whereas 0 is refused, so the missing zero byte is the one fault left.
  platform::StoreBE32(&name_cut[kFirstRecord + big::kRecordDataOffsetField], 1);
  platform::StoreBE32(&name_cut[kSecondRecord + big::kRecordDataOffsetField], 1);
  platform::StoreBE32(&name_cut[kSecondRecord + big::kRecordDataLengthField], 0);
  // 258 characters is the longest name accepted, and 259 the shortest refused. The "ok" entry in
  // front of the long name shows that the reported index is that of the faulty record, 1, and not
  // merely the first.
  const Bytes name_258 = big::BuildArchive(std::vector<big::Piece>{{std::string(258, 'n'), B("x")}});
  const Bytes name_259 =
      big::BuildArchive(std::vector<big::Piece>{{"ok", B("y")}, {std::string(259, 'n'), B("x")}});
  big::Layout three;
  three.entry_count = 3;  // the third record would be the trailer and padding: offset 0
  // The two records end at 37 and data starts at 48, so the 11 zero bytes between them are enough
  // to parse as a third record with an empty name. Its offset of 0 is what gives it away, as entry
  // 2.
  const Bytes count_beyond = big::BuildArchive(std::vector<big::Piece>{{"a", B("abc")}, {"bb", B("defg")}}, three);

  const struct {
    const char* what;
    Bytes bytes;
    big::Error error;
    // Zero-based index of the record at fault, or -1 when the problem concerns the whole file or
    // there is none.
    int32_t entry;
  } cases[] = {
      {"the archive", good, big::Error::kNone, -1},
      {"name of 258 characters", name_258, big::Error::kNone, -1},
      {"15 bytes", Bytes(15, 0), big::Error::kTooShort, -1},
      {"magic", magic, big::Error::kBadMagic, -1},
      {"archive length", length_past, big::Error::kArchiveLengthPastEnd, -1},
      {"header length", With32(good, big::kHeaderLengthOffset, 69), big::Error::kHeaderLengthPastEnd, -1},
      {"record cut", record_cut, big::Error::kRecordCut, 0},
      {"offset 0", With32(good, kSecondRecord + big::kRecordDataOffsetField, 0), big::Error::kOffsetOutOfRange, 1},
      {"offset negative", With32(good, kFirstRecord + big::kRecordDataOffsetField, 0xFFFFFFF0u),
       big::Error::kOffsetOutOfRange, 0},
      {"offset past the end", With32(good, kFirstRecord + big::kRecordDataOffsetField, 69),
       big::Error::kOffsetOutOfRange, 0},
      {"offset at the end, length 0", With32(With32(good, kSecondRecord + big::kRecordDataOffsetField, 68),
                                             kSecondRecord + big::kRecordDataLengthField, 0),
       big::Error::kNone, -1},
      {"length negative", With32(good, kFirstRecord + big::kRecordDataLengthField, 0xFFFFFFFFu),
       big::Error::kLengthOutOfRange, 0},
      {"data past the end", With32(good, kSecondRecord + big::kRecordDataLengthField, 5),
       big::Error::kLengthOutOfRange, 1},
      {"name of 259 characters", name_259, big::Error::kNameTooLong, 1},
      {"name cut", name_cut, big::Error::kNameCut, 1},
      {"count beyond the records", count_beyond, big::Error::kOffsetOutOfRange, 2},
      {"negative count: no records", With32(good, big::kEntryCountOffset, 0xFFFFFFFFu), big::Error::kNone, -1},
  };
  for (const auto& c : cases) {
    big::Archive archive;
    const big::Problem problem = big::ReadArchive(c.bytes, archive);
    EXPECT_EQ(problem.error, c.error) << c.what << ": " << big::Describe(problem.error);
    EXPECT_EQ(problem.entry, c.entry) << c.what;
  }
}

TEST(BigReader, ReadsRecordsWithWhereTheyLie) {
  big::Archive archive;
  ASSERT_TRUE(big::ReadArchive(TwoEntries(), archive).ok());
  EXPECT_EQ(archive.header.entry_count, 2);
  EXPECT_EQ(archive.header.header_length, 40);
  ASSERT_EQ(archive.records.size(), 2u);
  // Position is where the record itself lies in the file, counted from the archive's start; offset
  // is where its data lies.
  EXPECT_EQ(archive.records[0].position, 16);
  EXPECT_EQ(archive.records[0].offset, 48);
  EXPECT_EQ(archive.records[0].size, 3);
  EXPECT_EQ(archive.records[0].name, "a");
  EXPECT_EQ(archive.records[1].position, 26);
  EXPECT_EQ(archive.records[1].offset, 64);
  EXPECT_EQ(archive.records[1].size, 4);
  EXPECT_EQ(archive.records[1].name, "bb");
}

// Gives at most `step` bytes a call, as a file read might.
class Trickle final : public big::ByteSource {
 public:
  // Keeps a view of the bytes, not a copy, so the buffer must outlive the source. The step must be
  // above 0, or the first read would look like the end.
  Trickle(std::span<const uint8_t> bytes, std::size_t step) : bytes_(bytes), step_(step) {}
  std::size_t Read(uint8_t* out, std::size_t capacity) override {
    // The smallest of the three limits wins: with a step of 7 and 3 bytes left, a call gives 3.
    // Once nothing is left it gives 0, which marks the end.
    const std::size_t n = std::min({capacity, step_, bytes_.size()});
    std::copy_n(bytes_.begin(), n, out);
    bytes_ = bytes_.subspan(n);
    return n;
  }

 private:
  // The part not yet read; its front moves forward with each call.
  std::span<const uint8_t> bytes_;
  std::size_t step_;
};

TEST(BigReader, TableReaderGivesTheSameRecordsHoweverTheBytesArrive) {
  // About 150 KB of table: records cross the reader's 64 KiB blocks.
  std::vector<std::string> names;
  // The numbers run from one digit to eight, so records differ in length and block boundaries do
  // not keep falling on the same field.
  for (int i = 0; i < 3000; ++i) names.push_back("folder\\sub\\entry" + std::to_string(i * 7919) + ".dat");
  // The longest accepted name sits in the middle of the table, making one record of 8 + 258 + 1 =
  // 267 bytes.
  names[1234] = std::string(258, 'z');
  std::vector<big::Piece> pieces;
  const Bytes data = B("0123456789");
  for (const std::string& name : names) pieces.push_back({name, data});
  Bytes bytes = big::BuildArchive(pieces);
  big::Archive whole;
  ASSERT_TRUE(big::ReadArchive(bytes, whole).ok());
  ASSERT_EQ(whole.records.size(), names.size());

  // The same with the last record's name cut off at the file's end.
  const std::size_t last = static_cast<std::size_t>(whole.records.back().position);
  // Keeps the last record's two fields and three characters of its name, with no zero byte after
  // them.
  Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(last + big::kRecordNameField + 3));

  // One byte at a time; 7, less than a record's 8 bytes of fields; 300, more than the longest
  // record; and 1 MiB, more than the whole archive.
  for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{300}, std::size_t{1} << 20}) {
    // The source starts at the first record because the table reader does not read the header, yet
    // the positions it gives must still count from the file's start.
    Trickle source(std::span<const uint8_t>(bytes).subspan(big::kHeaderSize), step);
    big::TableReader reader(source, static_cast<int64_t>(bytes.size()));
    for (const big::Record& expected : whole.records) {
      big::Record record;
      ASSERT_TRUE(reader.Next(record).ok()) << step;
      ASSERT_EQ(record.name, expected.name) << step;
      ASSERT_EQ(record.position, expected.position) << step;
      ASSERT_EQ(record.offset, expected.offset) << step;
    }
    Trickle cut_source(std::span<const uint8_t>(cut).subspan(big::kHeaderSize), step);
    // The full size is stated although the source ends early. The records' offsets lie past the
    // cut, so stating the shorter size would make them out of range before the cut name is
    // reached.
    big::TableReader cut_reader(cut_source, static_cast<int64_t>(bytes.size()));
    big::Problem problem;
    big::Record record;
    // The reader is not told an entry count, so the loop bounds the calls itself and stops at the
    // first problem, leaving it in place for the checks below.
    for (std::size_t i = 0; i < names.size() && problem.ok(); ++i) problem = cut_reader.Next(record);
    EXPECT_EQ(problem.error, big::Error::kNameCut) << step;
    EXPECT_EQ(problem.entry, 2999) << step;
  }
}

}  // namespace
