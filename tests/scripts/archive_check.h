#pragma once
// Reads an archive of a game folder through the project's archive object and
// checks what the scripts promise about it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "codec/packed_stream.h"
#include "formats/big/big_layout.h"
#include "impbig/eabig.h"
#include "platform/bytes.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace archive_check {

using Bytes = std::vector<uint8_t>;

// A game-folder path as the scripts write it ("preload\czone.viv") under `root`.
inline std::filesystem::path In(const std::filesystem::path& root, std::string_view relative) {
  std::string native(relative);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return root / std::filesystem::path(native).make_preferred();
}

inline Bytes ReadFile(const std::filesystem::path& path) {
  Bytes bytes;
  EXPECT_TRUE(platform::ReadWholeFile(path.string(), bytes)) << path.string();
  return bytes;
}

// For checks that report a missing file as their own result rather than a
// failure on the spot.
inline bool TryRead(const std::filesystem::path& path, Bytes& bytes) {
  return platform::ReadWholeFile(path.string(), bytes);
}

struct Archive {
  bool opened = false;
  bool packed_whole = false;
  Bytes bytes;  // unpacked when the file is packed as a whole
  std::vector<impbig::BigEntry> entries;

  const impbig::BigEntry* Find(std::string_view name) const {
    for (const impbig::BigEntry& e : entries) {
      if (impbig::NamesEqual(e.name, name)) return &e;
    }
    return nullptr;
  }
  // The entry's bytes as stored; empty when there is no such entry.
  Bytes Stored(std::string_view name) const {
    const impbig::BigEntry* e = Find(name);
    if (e == nullptr || static_cast<uint64_t>(e->offset) + e->size > bytes.size()) return {};
    return Bytes(bytes.begin() + e->offset, bytes.begin() + e->offset + e->size);
  }
};

inline Archive Load(const std::filesystem::path& path) {
  Archive a;
  impbig::EABig big;
  if (!big.Open(path.string())) return a;
  a.packed_whole = !big.packedPath().empty();
  a.entries = big.entries();
  a.opened = TryRead(big.path(), a.bytes);  // the unpacked working copy of a packed archive
  return a;
}

inline Bytes Unpacked(const Bytes& stored) {
  Bytes out;
  if (!codec::IsPacked(stored)) return stored;
  EXPECT_TRUE(codec::UnpackTo(stored, out));
  return out;
}

inline uint32_t Align16(uint64_t n) { return static_cast<uint32_t>(formats::big::AlignUp(static_cast<int64_t>(n))); }

inline std::string Lower(std::string_view s) { return platform::ToLowerAscii(s); }

// Rebuilt: entries sorted by name, letter case ignored; the header length field
// counts the table and its 3 zero bytes; the data starts after the header area,
// each entry at the next multiple of 16, zero bytes between, nothing after.
inline ::testing::AssertionResult IsRebuilt(const Archive& a) {
  if (!a.opened) return ::testing::AssertionFailure() << "does not open";
  namespace big = formats::big;
  if (a.bytes.size() < big::kHeaderSize) return ::testing::AssertionFailure() << "shorter than a header";
  uint64_t header_length = big::kEmptyTableLength;
  for (const impbig::BigEntry& e : a.entries) header_length += big::RecordSize(e.name.size());
  if (platform::LoadBE32(&a.bytes[big::kHeaderLengthOffset]) != header_length)
    return ::testing::AssertionFailure() << "header length " << platform::LoadBE32(&a.bytes[big::kHeaderLengthOffset]);
  if (platform::LoadLE32(&a.bytes[big::kArchiveLengthOffset]) != a.bytes.size())
    return ::testing::AssertionFailure() << "length field is not the little-endian file length";
  uint64_t at = Align16(header_length);
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const impbig::BigEntry& e = a.entries[i];
    if (i > 0 && Lower(a.entries[i - 1].name) > Lower(e.name))
      return ::testing::AssertionFailure() << a.entries[i - 1].name << " before " << e.name;
    if (static_cast<uint64_t>(e.offset) != at)
      return ::testing::AssertionFailure() << e.name << " at " << e.offset << ", expected " << at;
    at += static_cast<uint64_t>(e.size);
    const uint64_t next = i + 1 < a.entries.size() ? Align16(at) : at;
    if (next > a.bytes.size()) return ::testing::AssertionFailure() << e.name << " ends after the file";
    for (uint64_t p = at; p < next; ++p) {
      if (a.bytes[p] != 0) return ::testing::AssertionFailure() << "filler after " << e.name;
    }
    at = next;
  }
  if (!a.entries.empty() && at != a.bytes.size())
    return ::testing::AssertionFailure() << "bytes after the last entry";
  return ::testing::AssertionSuccess();
}

}  // namespace archive_check
