#pragma once
// Reading a BIG archive's header and table, treating every byte as hostile.
//
// The header is checked against the file's length; the table is read record by
// record from a byte source, so that a caller with the archive on disk reads it
// in blocks and never needs the whole file. Every failure is an `Error` value
// naming the rule that was broken and, for the table, the entry's index.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/big/big_layout.h"
#include "platform/file.h"

namespace formats::big {

enum class Error {
  kNone,
  kTooShort,              // fewer bytes than the header
  kBadMagic,              // the first bytes are not kMagic
  kArchiveLengthPastEnd,  // the length field, in either byte order, beyond the file
  kHeaderLengthPastEnd,   // the header length beyond the file
  kRecordCut,             // the file ends inside a record's two fields
  kOffsetOutOfRange,      // data offset 0 or negative, or beyond the file
  kLengthOutOfRange,      // data length negative, or the data running past the file
  kNameTooLong,           // no zero byte within the longest name plus one
  kNameCut,               // the file ends inside a name
};

// A short English description, for tests and diagnostics.
const char* Describe(Error error);

struct Problem {
  Error error = Error::kNone;
  int32_t entry = -1;  // the record's index for table errors, -1 for the header
  bool ok() const { return error == Error::kNone; }
};

// The header's fields as stored, before any check. The fields are signed as
// the game reads them: a value with the top bit set is negative.
struct RawHeader {
  bool magic_ok = false;
  int32_t length_le = 0;
  int32_t length_be = 0;
  int32_t entry_count = 0;
  int32_t header_length = 0;
};

// `bytes` holds at least kHeaderSize bytes.
RawHeader DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes);

struct Header {
  int32_t archive_length = 0;
  ByteOrder length_order = ByteOrder::kLittle;
  int32_t entry_count = 0;
  int32_t header_length = 0;
  // The file runs on past a little-endian length that is otherwise whole: the
  // table must lie within archive_length, or the header is refused.
  bool past_recorded_length = false;
};

// Archives beyond 2 GB cannot be described by the format's signed fields: longer
// files are taken as INT32_MAX long.
int32_t ClampedLength(int64_t file_length);

// Checks the first bytes of a file `file_length` bytes long. The archive length
// is taken little-endian when that matches the file length exactly, else
// big-endian; either way it must not lie beyond the file, nor may the header
// length. One exception: when the big-endian reading lies beyond the file but the
// little-endian one lies within it (no shorter than the header nor the header
// length), bytes were appended by a write that did not finish; the little-endian
// reading is taken and `past_recorded_length` set. Only archives refused
// otherwise are read this way. A negative entry count means an empty table.
Problem ReadHeader(std::span<const uint8_t> bytes, int64_t file_length, Header& header);

struct Record {
  int64_t position = 0;  // where the record begins in the archive
  int32_t offset = 0;
  int32_t size = 0;
  std::string name;
};

struct RecordParse {
  Error error = Error::kNone;
  // The record is not complete in the bytes given and more may follow.
  bool need_more = false;
  std::size_t used = 0;  // bytes the record took, when it was read
};

// Parses the record at the front of `bytes` of an archive `file_length` bytes long
// (as ClampedLength gives). `at_end` says that no byte follows those given.
// `record.position` is left to the caller.
RecordParse ParseRecord(std::span<const uint8_t> bytes, bool at_end, int32_t file_length, Record& record);

// Where the table's bytes come from: each call gives the next bytes, 0 at the end
// (or on an error, which reads the same as a file cut short).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(uint8_t* out, std::size_t capacity) = 0;
};

class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(uint8_t* out, std::size_t capacity) override;

 private:
  std::span<const uint8_t> bytes_;
};

// Reads an open file from `start` on; the position is set before every block, so
// the file may be used for other things between reads.
class FileSource final : public ByteSource {
 public:
  FileSource(platform::File& file, int64_t start) : file_(file), position_(start) {}
  std::size_t Read(uint8_t* out, std::size_t capacity) override;

 private:
  platform::File& file_;
  int64_t position_;
};

// Reads records one after another from a source that starts right after the
// header, in blocks of 64 KiB: a table of thousands of records costs a few reads.
class TableReader {
 public:
  TableReader(ByteSource& source, int64_t file_length);

  // The next record into `record`; entry indexes count from 0 in the order read.
  Problem Next(Record& record);

 private:
  bool Refill();

  ByteSource& source_;
  int32_t file_length_;
  std::vector<uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  int64_t position_ = static_cast<int64_t>(kHeaderSize);
  int32_t index_ = 0;
};

// A whole archive in memory: header and every record, checked as above; with
// past_recorded_length, a record outside the recorded length refuses the header.
struct Archive {
  Header header;
  std::vector<Record> records;
};
Problem ReadArchive(std::span<const uint8_t> bytes, Archive& archive);

// True when `bytes` begin as an archive and its own header or table says it is
// longer than they are: the bytes end inside the header or a record, or the
// archive length (in both byte orders), the header length or a record's data
// lie past their end. That is what a write stopped part way leaves. An archive
// whose fields are wrong in other ways (a negative length, a name too long) is
// no file cut short and gives false, as does every archive ReadArchive reads.
bool IsCutShort(std::span<const uint8_t> bytes);

}  // namespace formats::big
