/*
 * Checks the header and record table of a BIG archive, and tells one that stops too early from one
 * that is wrong in itself. DecodeHeader gives the raw fields and ReadHeader judges them against
 * the file's length; ParseRecord then judges one record at a time and keeps no state. TableReader
 * runs ParseRecord over a buffer that it refills from a ByteSource. ReadArchive joins these steps
 * for bytes in memory, while IsCutShort walks the table itself, because it weighs the failures
 * differently.
 */
#include "formats/big/big_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace formats::big {

namespace {

constexpr std::size_t kBlockSize = 65536;

int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

const char* Describe(Error error) {
  switch (error) {
    case Error::kNone: return "no error";
    case Error::kTooShort: return "shorter than the header";
    case Error::kBadMagic: return "not a BIG archive: wrong magic";
    case Error::kArchiveLengthPastEnd: return "archive length beyond the end of the file";
    case Error::kHeaderLengthPastEnd: return "header length beyond the end of the file";
    case Error::kRecordCut: return "the file ends inside a record";
    case Error::kOffsetOutOfRange: return "data offset outside the file";
    case Error::kLengthOutOfRange: return "data length negative or past the end of the file";
    case Error::kNameTooLong: return "name too long";
    case Error::kNameCut: return "the file ends inside a name";
  }
  return "unknown error";
}

// The length is loaded in both byte orders because nothing in the header says which one was used;
// the callers decide.
RawHeader DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes) {
  RawHeader raw;
  raw.magic_ok = std::memcmp(bytes.data() + kMagicOffset, kMagic, kMagicSize) == 0;
  raw.length_le = Signed(platform::LoadLE32(bytes.data() + kArchiveLengthOffset));
  raw.length_be = Signed(platform::LoadBE32(bytes.data() + kArchiveLengthOffset));
  raw.entry_count = Signed(platform::LoadBE32(bytes.data() + kEntryCountOffset));
  raw.header_length = Signed(platform::LoadBE32(bytes.data() + kHeaderLengthOffset));
  return raw;
}

int32_t ClampedLength(int64_t file_length) {
  return file_length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(file_length);
}

Problem ReadHeader(std::span<const uint8_t> bytes, int64_t file_length, Header& header) {
  if (bytes.size() < kHeaderSize) return {Error::kTooShort};
  const RawHeader raw = DecodeHeader(bytes.first<kHeaderSize>());
  const int32_t length = ClampedLength(file_length);
  header.entry_count = raw.entry_count;
  header.header_length = raw.header_length;
  // Our own tools write the length little-endian, some of the game's archives
  // big-endian; only an exact match tells the little-endian reading apart.
  // A write cut short after appending data leaves the file longer than its
  // little-endian length, which read big-endian lies far beyond the file. Such a
  // header, refused otherwise, is taken little-endian; the table must then lie
  // within that length (see ReadArchive).
  const bool past = raw.length_le != length && raw.length_be > length && raw.length_le < length &&
                    raw.length_le >= static_cast<int32_t>(kHeaderSize) && raw.length_le >= raw.header_length;
  // With a file of 5000 bytes and the length bytes 00 10 00 00, the little-endian reading is 4096
  // and the big-endian one 1048576, so past is true as long as the header length is at most 4096.
  header.past_recorded_length = past;
  if (raw.length_le == length || past) {
    header.archive_length = raw.length_le;
    header.length_order = ByteOrder::kLittle;
  } else {
    header.archive_length = raw.length_be;
    header.length_order = ByteOrder::kBig;
  }
  // The header is filled in before these checks, so the decoded fields are there even when one of
  // them fails.
  if (!raw.magic_ok) return {Error::kBadMagic};
  if (header.archive_length > length) return {Error::kArchiveLengthPastEnd};
  if (header.header_length > length) return {Error::kHeaderLengthPastEnd};
  return {};
}

// Writes to record only once every check has passed, so need_more or an error leaves it as it was.
// The two fields are judged before the name: a bad offset is reported even when the name is still
// incomplete.
RecordParse ParseRecord(std::span<const uint8_t> bytes, bool at_end, int32_t file_length, Record& record) {
  RecordParse parse;
  if (bytes.size() < kRecordFixedSize) {
    if (at_end) {
      parse.error = Error::kRecordCut;
    } else {
      parse.need_more = true;
    }
    return parse;
  }
  const int32_t offset = Signed(platform::LoadBE32(bytes.data() + kRecordDataOffsetField));
  const int32_t size = Signed(platform::LoadBE32(bytes.data() + kRecordDataLengthField));
  if (offset < 1 || offset > file_length) {
    parse.error = Error::kOffsetOutOfRange;
    return parse;
  }
  // The sum is taken in 64 bits, since two large int32_t values would overflow. In a file of 1000
  // bytes, offset 1000 passes with size 0 and fails with size 1.
  if (size < 0 || int64_t{offset} + size > file_length) {
    parse.error = Error::kLengthOutOfRange;
    return parse;
  }
  const std::span<const uint8_t> rest = bytes.subspan(kRecordNameField);
  // The window is the longest name plus its zero byte, 259 bytes. A full window without a zero
  // means too long a name whatever follows; a shorter one may just need more bytes.
  const std::size_t window = std::min(rest.size(), kMaxNameLength + 1);
  const void* zero = std::memchr(rest.data(), 0, window);
  if (zero == nullptr) {
    if (window == kMaxNameLength + 1) {
      parse.error = Error::kNameTooLong;
    } else if (at_end) {
      parse.error = Error::kNameCut;
    } else {
      parse.need_more = true;
    }
    return parse;
  }
  const std::size_t name_length = static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - rest.data());
  record.offset = offset;
  record.size = size;
  record.name.assign(reinterpret_cast<const char*>(rest.data()), name_length);
  parse.used = kRecordNameField + name_length + 1;
  return parse;
}

std::size_t SpanSource::Read(uint8_t* out, std::size_t capacity) {
  const std::size_t count = std::min(capacity, bytes_.size());
  if (count > 0) std::memcpy(out, bytes_.data(), count);
  bytes_ = bytes_.subspan(count);
  return count;
}

std::size_t FileSource::Read(uint8_t* out, std::size_t capacity) {
  if (!file_.Seek(position_)) return 0;
  const std::size_t count = file_.Read(out, capacity);
  position_ += static_cast<int64_t>(count);
  return count;
}

TableReader::TableReader(ByteSource& source, int64_t file_length)
    : source_(source), file_length_(ClampedLength(file_length)), buffer_(kBlockSize) {}

bool TableReader::Refill() {
  if (at_end_) return false;
  // A record is far shorter than a block, so after moving the unread rest to the
  // front there is always room for the bytes that complete it.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // At most 266 bytes are carried over, one less than the longest record, so at least 65270 are
  // free. A request for 0 bytes would return 0 and be taken as the end.
  const std::size_t count = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
  if (count == 0) at_end_ = true;
  end_ += count;
  return count > 0;
}

Problem TableReader::Next(Record& record) {
  for (;;) {
    const std::span<const uint8_t> unread(buffer_.data() + begin_, end_ - begin_);
    const RecordParse parse = ParseRecord(unread, at_end_, file_length_, record);
    if (parse.need_more) {
      // The result can be ignored: when nothing came, at_end_ is now set, and ParseRecord then
      // gives a record or an error instead of need_more, which ends the loop.
      Refill();
      continue;
    }
    // Nothing has moved on yet, so calling again after an error gives the same error and index.
    if (parse.error != Error::kNone) return {parse.error, index_};
    record.position = position_;
    position_ += static_cast<int64_t>(parse.used);
    begin_ += parse.used;
    ++index_;
    return {};
  }
}

Problem ReadArchive(std::span<const uint8_t> bytes, Archive& archive) {
  archive = {};
  const Problem header = ReadHeader(bytes, static_cast<int64_t>(bytes.size()), archive.header);
  if (!header.ok()) return header;
  const bool past = archive.header.past_recorded_length;
  SpanSource source(bytes.subspan(kHeaderSize));
  // With past_recorded_length, records are checked against the recorded length, so data that
  // reaches into the appended bytes fails.
  TableReader reader(source, past ? archive.header.archive_length : static_cast<int64_t>(bytes.size()));
  // The count is unchecked input, so no memory is reserved from it; a negative one skips the loop.
  for (int32_t i = 0; i < archive.header.entry_count; ++i) {
    Record record;
    const Problem problem = reader.Next(record);
    // A table that does not fit the recorded length does not explain the bytes
    // past it: the header is refused, as it always was.
    if (!problem.ok()) return past ? Problem{Error::kArchiveLengthPastEnd} : problem;
    archive.records.push_back(std::move(record));
  }
  return {};
}

bool IsCutShort(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMagicSize || std::memcmp(bytes.data() + kMagicOffset, kMagic, kMagicSize) != 0) return false;
  if (bytes.size() < kHeaderSize) return true;
  const int64_t size = static_cast<int64_t>(bytes.size());
  const RawHeader raw = DecodeHeader(bytes.first<kHeaderSize>());
  // Which order the length was written in is unknown; only when neither
  // reading fits does the header claim more than there is.
  if ((raw.length_le > size && raw.length_be > size) || raw.header_length > size) return true;
  const int32_t length = ClampedLength(size);
  std::size_t at = kHeaderSize;
  for (int32_t i = 0; i < raw.entry_count; ++i) {
    Record record;
    const RecordParse parse = ParseRecord(bytes.subspan(at), /*at_end=*/true, length, record);
    if (parse.error == Error::kRecordCut || parse.error == Error::kNameCut) return true;
    if (parse.error == Error::kOffsetOutOfRange || parse.error == Error::kLengthOutOfRange) {
      // Past the end, or wrong in itself (zero or negative)?
      const int32_t offset = Signed(platform::LoadBE32(bytes.data() + at + kRecordDataOffsetField));
      const int32_t data_length = Signed(platform::LoadBE32(bytes.data() + at + kRecordDataLengthField));
      // In a file of 1000 bytes, offset 900 with length 200 runs past the end and gives true,
      // while offset 0 or length -1 would stay wrong however many bytes followed and gives false.
      return offset >= 1 && data_length >= 0;
    }
    if (parse.error != Error::kNone) return false;
    at += parse.used;
  }
  return false;
}

}  // namespace formats::big
