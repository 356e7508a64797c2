#pragma once
// Where everything lies in a BIG archive:
//
//   0  4  kMagic, the archive's signature
//   4  4  archive length: little-endian as this project and the tools write it,
//         big-endian in some of the game's own archives
//   8  4  entry count, big-endian
//  12  4  header length, big-endian: the header, the table and its 3 zero bytes
//  16     one record per entry: data offset (4, big-endian), data length (4,
//         big-endian), the name (at most 258 characters) and a zero byte
//         then 3 zero bytes; data starts at multiples of 16 in a tidy archive.
//
// Nothing else in the project spells these numbers.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace formats::big {

inline constexpr char kMagic[4] = {'B', 'I', 'G', 'F'};
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kMagicSize = 4;
inline constexpr std::size_t kArchiveLengthOffset = 4;
inline constexpr std::size_t kEntryCountOffset = 8;
inline constexpr std::size_t kHeaderLengthOffset = 12;
inline constexpr std::size_t kHeaderSize = 16;

// Within a record, from where the record begins.
inline constexpr std::size_t kRecordDataOffsetField = 0;
inline constexpr std::size_t kRecordDataLengthField = 4;
inline constexpr std::size_t kRecordNameField = 8;
inline constexpr std::size_t kRecordFixedSize = 8;

// Longest entry name that a reader accepts; the zero byte comes on top.
inline constexpr std::size_t kMaxNameLength = 258;
// The zero bytes after the last record, counted in the header length.
inline constexpr std::size_t kTableTrailerSize = 3;
// Tidy archives start every entry's data, and the data area, at a multiple of this.
inline constexpr int64_t kAlignment = 16;

// Which way round the archive-length field is stored.
enum class ByteOrder { kLittle, kBig };

constexpr int64_t AlignUp(int64_t n, int64_t alignment = kAlignment) {
  return (n + alignment - 1) / alignment * alignment;
}

// The bytes one record takes: the two fields, the name and its zero byte.
constexpr int64_t RecordSize(std::size_t name_length) {
  return static_cast<int64_t>(kRecordFixedSize + name_length + 1);
}

// The header length of an archive without entries.
inline constexpr int64_t kEmptyTableLength = static_cast<int64_t>(kHeaderSize + kTableTrailerSize);

// Header, records and trailer for entries with these names: what a tidy archive
// states as its header length.
template <typename Names>
int64_t TableLength(const Names& names) {
  int64_t length = kEmptyTableLength;
  for (const auto& name : names) length += RecordSize(std::string_view(name).size());
  return length;
}

}  // namespace formats::big
