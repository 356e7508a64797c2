#pragma once
// Builds BIG archives for the tests, in the layouts real files have: tidy, or
// with the length field big-endian, a stated header length, first data offset or
// entry count, entries at given offsets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/big/big_writer.h"

namespace big_test {

using Bytes = std::vector<uint8_t>;

struct Entry {
  std::string name;
  Bytes data;
  int32_t offset = -1;  // -1: next free place, aligned as the layout says
};

struct Layout {
  bool big_endian_length = false;
  int32_t header_length = -1;  // -1: 16 + records + 3
  int32_t first_data = -1;     // -1: header length raised to a multiple of 16
  int align = 16;
  int32_t count = -1;  // -1: the number of entries
};

// What a tidy table for these entries takes: header, records and trailer.
inline int32_t TableLength(const std::vector<Entry>& entries) {
  int64_t n = formats::big::kEmptyTableLength;
  for (const Entry& e : entries) n += formats::big::RecordSize(e.name.size());
  return static_cast<int32_t>(n);
}

inline std::optional<int64_t> Given(int32_t value) {
  return value >= 0 ? std::optional<int64_t>(value) : std::nullopt;
}

inline Bytes Build(const std::vector<Entry>& entries, Layout layout = {}) {
  std::vector<formats::big::Piece> pieces;
  for (const Entry& e : entries) pieces.push_back({e.name, e.data, Given(e.offset)});
  formats::big::Layout big;
  big.length_order = layout.big_endian_length ? formats::big::ByteOrder::kBig : formats::big::ByteOrder::kLittle;
  big.header_length = Given(layout.header_length);
  big.first_data = Given(layout.first_data);
  big.alignment = layout.align;
  big.entry_count = Given(layout.count);
  return formats::big::BuildArchive(pieces, big);
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Pattern(std::size_t n, uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 5));
  return b;
}

}  // namespace big_test
