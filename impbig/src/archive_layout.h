#pragma once
// The archive's layout rules, shared by the operations that write a table.

#include <cstdint>
#include <cstring>
#include <vector>

#include "impbig/eabig.h"
#include "platform/bytes.h"

namespace impbig {

inline constexpr int32_t kArchiveHeaderSize = 16;

inline int64_t RoundUp16(int64_t n) { return (n + 15) & ~int64_t{15}; }

// "BIGF", the archive length (little-endian), the entry count and the header
// length, then one record per entry; each entry's tableOffset is set to where its
// record begins. Nothing follows the last record.
inline std::vector<uint8_t> EncodeTable(std::vector<BigEntry>& entries, uint32_t archive_length, int header_length) {
  std::vector<uint8_t> table(kArchiveHeaderSize);
  table.reserve(static_cast<std::size_t>(RoundUp16(header_length)));
  std::memcpy(table.data(), "BIGF", 4);
  platform::StoreLE32(&table[4], archive_length);
  platform::StoreBE32(&table[8], static_cast<uint32_t>(entries.size()));
  platform::StoreBE32(&table[12], static_cast<uint32_t>(header_length));
  for (BigEntry& entry : entries) {
    entry.tableOffset = static_cast<int32_t>(table.size());
    uint8_t record[8];
    platform::StoreBE32(record, static_cast<uint32_t>(entry.offset));
    platform::StoreBE32(record + 4, static_cast<uint32_t>(entry.size));
    table.insert(table.end(), record, record + 8);
    table.insert(table.end(), entry.name.begin(), entry.name.end());
    table.push_back(0);
  }
  return table;
}

}  // namespace impbig
