#pragma once
// What the pack kinds' table readers and builders share, inside gfxpak only: a
// signature test, a name read from a field, the check that keeps every entry
// inside its container, the PackEntry a table row becomes, and the bytes and
// length of an entry of a pack being rebuilt.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfxpak/fatal.h"
#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_sink.h"
#include "gfxpak/pack_source.h"
#include "gfxpak/pack_table.h"

namespace gfxpak::pack_kind_support {

// The label of an entry whose kind gives it none.
inline constexpr const char kNoLabel[] = "----";

using Table = std::optional<std::vector<PackEntry>>;

inline bool Begins(std::span<const uint8_t> bytes, std::string_view text) {
  return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// A zero-terminated name within [at, at + room) of `bytes`; the whole room when
// no zero byte comes.
inline std::string NameAt(std::span<const uint8_t> bytes, std::size_t at, std::size_t room) {
  if (at >= bytes.size()) return {};
  room = std::min(room, bytes.size() - at);
  const auto* first = reinterpret_cast<const char*>(bytes.data() + at);
  return std::string(first, strnlen(first, room));
}

// NameAt over a source: only the field's bytes are read.
inline std::string NameAt(const PackSource& source, uint64_t at, std::size_t room) {
  return NameAt(source.Read(at, room), 0, room);
}

// The zero-terminated name from `at` on, however long; nullopt when the source
// ends before its zero byte. Read a little at a time: a record's name is short,
// and a damaged one must not make the table reader hold the pack.
inline std::optional<std::string> TerminatedNameAt(const PackSource& source, uint64_t at) {
  constexpr uint64_t kPiece = 256;
  std::string name;
  for (;;) {
    const std::span<const uint8_t> piece = source.Read(at, kPiece);
    if (piece.empty()) return std::nullopt;
    const auto* first = reinterpret_cast<const char*>(piece.data());
    const std::size_t length = strnlen(first, piece.size());
    name.append(first, length);
    if (length < piece.size()) return name;
    at += piece.size();
  }
}

// A table announces its own count: room for that many is made only up to this,
// the rest as the records are read, so that a count no file could hold costs
// nothing before the table is found cut.
inline constexpr std::size_t kReserveMost = 1 << 16;

// Entries whose bytes lie outside the container make the table unusable: each
// is checked before the table is handed on.
inline bool Inside(uint64_t offset, uint64_t length, std::size_t size) {
  return offset <= size && length <= size - offset;
}

inline PackEntry Entry(const std::string& container, std::string name, uint64_t offset, uint64_t size,
                       const std::string& label = kNoLabel) {
  PackEntry entry;
  entry.container = container;
  entry.name = std::move(name);
  entry.label = label;
  entry.offset = static_cast<int64_t>(offset);
  entry.size = static_cast<int64_t>(size);
  return entry;
}

// Puts the bytes an entry of a pack being rebuilt takes: its new data, or its
// part of the old pack `original`, copied across a block at a time.
inline void PutData(const PackTableEntry& entry, const PackSource& original, PackSink& out) {
  if (entry.offset < 0) {
    out.Write(entry.data);
    return;
  }
  // The table came from these bytes and was checked against them when read.
  if (static_cast<uint64_t>(entry.offset) > original.size() ||
      static_cast<uint64_t>(entry.length) > original.size() - static_cast<uint64_t>(entry.offset))
    Fatal("read error while reading from packfile\n");
  out.Copy(original, static_cast<uint64_t>(entry.offset), static_cast<uint64_t>(entry.length));
}

inline uint64_t LengthOf(const PackTableEntry& e) {
  return e.offset < 0 ? e.data.size() : static_cast<uint64_t>(e.length);
}

}  // namespace gfxpak::pack_kind_support
