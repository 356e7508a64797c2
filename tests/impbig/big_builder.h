#pragma once
// Builds BIG archives byte by byte for the tests, in the layouts real files have.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"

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

inline int32_t TableLength(const std::vector<Entry>& entries) {
  int32_t n = 16 + 3;
  for (const Entry& e : entries) n += 8 + static_cast<int32_t>(e.name.size()) + 1;
  return n;
}

inline Bytes Build(std::vector<Entry> entries, Layout layout = {}) {
  const int32_t header_length = layout.header_length >= 0 ? layout.header_length : TableLength(entries);
  int64_t position = layout.first_data >= 0 ? layout.first_data : (TableLength(entries) + 15) / 16 * 16;
  for (Entry& e : entries) {
    if (e.offset < 0) {
      position = (position + layout.align - 1) / layout.align * layout.align;
      e.offset = static_cast<int32_t>(position);
      position += static_cast<int64_t>(e.data.size());
    }
  }
  std::size_t total = static_cast<std::size_t>(TableLength(entries));
  for (const Entry& e : entries) total = std::max(total, static_cast<std::size_t>(e.offset) + e.data.size());
  Bytes out(total, 0);
  std::memcpy(out.data(), "BIGF", 4);
  if (layout.big_endian_length) {
    platform::StoreBE32(&out[4], static_cast<uint32_t>(total));
  } else {
    platform::StoreLE32(&out[4], static_cast<uint32_t>(total));
  }
  platform::StoreBE32(&out[8], static_cast<uint32_t>(layout.count >= 0 ? layout.count : static_cast<int32_t>(entries.size())));
  platform::StoreBE32(&out[12], static_cast<uint32_t>(header_length));
  std::size_t at = 16;
  for (const Entry& e : entries) {
    platform::StoreBE32(&out[at], static_cast<uint32_t>(e.offset));
    platform::StoreBE32(&out[at + 4], static_cast<uint32_t>(e.data.size()));
    std::memcpy(&out[at + 8], e.name.data(), e.name.size());
    at += 8 + e.name.size() + 1;
  }
  for (const Entry& e : entries) {
    if (!e.data.empty()) std::memcpy(&out[static_cast<std::size_t>(e.offset)], e.data.data(), e.data.size());
  }
  return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Pattern(std::size_t n, uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 5));
  return b;
}

}  // namespace big_test
