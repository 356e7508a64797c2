#pragma once
// Builds SHPI files and records for the tests from a small description: entries
// of a name and their bytes (records made by Record, Header and Image), placed
// back to back or at multiples of 4 as the writer lays them out, or at given
// offsets; with a header that may state another total size or entry count, and
// a file that may be cut short or run on in zero bytes.
//
// The layout is written out here with its own numbers rather than gfxpak's
// names (gfxpak/shpi_layout.h), so that the tests check those names too:
//
//   file header   "SHPI", total size (32 bits at 4), entry count (32 bits at 8),
//                 directory ID (four characters at 12); 16 bytes
//   directory     a name (four characters, padded with zero bytes) and the
//                 record's offset (32 bits at 4); 8 bytes an entry
//   record header type byte, attachment (24 bits at 1), width (16 bits at 4),
//                 height (at 6), fields A to D (at 8, 10, 12, 14); 16 bytes
//
// Every number little-endian.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shpi_test {

using Bytes = std::vector<uint8_t>;

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kDirectoryEntrySize = 8;
inline constexpr std::size_t kRecordHeaderSize = 16;

inline void Put16(Bytes& b, std::size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Put24(Bytes& b, std::size_t at, uint32_t v) {
  Put16(b, at, v);
  b[at + 2] = static_cast<uint8_t>(v >> 16);
}

inline void Put32(Bytes& b, std::size_t at, uint32_t v) {
  Put24(b, at, v);
  b[at + 3] = static_cast<uint8_t>(v >> 24);
}

// Four characters at `at`: the first four of `text`, padded with zero bytes.
inline void PutFour(Bytes& b, std::size_t at, const std::string& text) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

// ---------------------------------------------------------------------------
// Records.

// The four 16-bit fields behind width and height. Field B is a palette
// record's first colour index.
struct Fields {
  uint16_t a = 0;
  uint16_t b = 0;
  uint16_t c = 0;
  uint16_t d = 0;
};

// A record: its header (`type` is the whole type byte, packed bit and all) and
// `payload` behind it. Made at its final size: growing a vector of the header
// by the payload draws false bounds warnings from the optimising cross compiler.
inline Bytes Record(int type, uint32_t attachment, int width, int height, const Bytes& payload, Fields fields = {}) {
  Bytes r(kRecordHeaderSize + payload.size(), 0);
  r[0] = static_cast<uint8_t>(type);
  Put24(r, 1, attachment);
  Put16(r, 4, static_cast<uint16_t>(width));
  Put16(r, 6, static_cast<uint16_t>(height));
  Put16(r, 8, fields.a);
  Put16(r, 10, fields.b);
  Put16(r, 12, fields.c);
  Put16(r, 14, fields.d);
  std::copy(payload.begin(), payload.end(), r.begin() + kRecordHeaderSize);
  return r;
}

// A record header alone: type, width and height, the rest zero.
inline Bytes Header(int type, int width, int height) { return Record(type, 0, width, height, {}); }

// An image record of `pixels`, its pixel area padded with zero bytes to a
// multiple of 4, with `attached` (a palette record, say) chained behind it when
// not empty: the attachment field then gives where it starts.
inline Bytes Image(int type, int width, int height, const Bytes& pixels, const Bytes& attached = {}) {
  const std::size_t area = (pixels.size() + 3) / 4 * 4;
  Bytes payload(area + attached.size(), 0);
  std::copy(pixels.begin(), pixels.end(), payload.begin());
  std::copy(attached.begin(), attached.end(), payload.begin() + static_cast<std::ptrdiff_t>(area));
  return Record(type, attached.empty() ? 0 : static_cast<uint32_t>(kRecordHeaderSize + area), width, height,
                payload);
}

// ---------------------------------------------------------------------------
// Files.

struct Entry {
  std::string name;                // its first four characters are stored
  Bytes data;                      // the record, or any bytes
  std::optional<uint32_t> offset = std::nullopt;  // none: behind the entry before, as the layout aligns it
  bool listed = true;  // false: bytes without a directory entry, as the gap area before the records
};

// Every member has a default, so that a designated initializer names only the
// ones a test changes.
struct Layout {
  std::string id = "GIMX";  // the directory ID, padded or cut to four characters
  std::size_t align = 4;    // 4: the entries as the writer lays them out; 1: back to back
  std::optional<std::size_t> length = std::nullopt;  // the file cut or run on in zero bytes to this length
  std::optional<uint32_t> total_size = std::nullopt;  // none: the file's length
  std::optional<uint32_t> count = std::nullopt;       // none: the listed entries
};

inline std::size_t DirectoryEnd(const std::vector<Entry>& entries) {
  const auto listed = static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.listed; }));
  return kHeaderSize + listed * kDirectoryEntrySize;
}

// Where Build puts each entry: at its own offset, else where the entry before
// ends, rounded up to the alignment; the first behind the directory.
inline std::vector<std::size_t> Offsets(const std::vector<Entry>& entries, const Layout& layout = {}) {
  std::vector<std::size_t> offsets;
  std::size_t at = DirectoryEnd(entries);
  for (const Entry& e : entries) {
    const std::size_t here = e.offset ? *e.offset : at;
    offsets.push_back(here);
    at = (here + e.data.size() + layout.align - 1) / layout.align * layout.align;
  }
  return offsets;
}

// The file's bytes: header, directory (the listed entries in order), entries'
// bytes where Offsets puts them, zero bytes between. Its length, unless the
// layout gives one, runs to the end of the entry that ends last (an empty one
// ends where it starts).
inline Bytes Build(const std::vector<Entry>& entries, const Layout& layout = {}) {
  const std::vector<std::size_t> offsets = Offsets(entries, layout);
  std::size_t end = DirectoryEnd(entries);
  std::size_t room = end;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    end = std::max(end, offsets[i] + entries[i].data.size());
    if (!entries[i].data.empty()) room = std::max(room, offsets[i] + entries[i].data.size());
  }
  const std::size_t length = layout.length.value_or(end);

  Bytes file(std::max(room, length), 0);
  std::copy_n("SHPI", 4, file.begin());
  Put32(file, 4, layout.total_size.value_or(static_cast<uint32_t>(length)));
  Put32(file, 8, layout.count.value_or(static_cast<uint32_t>((DirectoryEnd(entries) - kHeaderSize) /
                                                             kDirectoryEntrySize)));
  PutFour(file, 12, layout.id);
  std::size_t slot = kHeaderSize;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].listed) continue;
    PutFour(file, slot, entries[i].name);
    Put32(file, slot + 4, static_cast<uint32_t>(offsets[i]));
    slot += kDirectoryEntrySize;
  }
  // Bytes placed over the header or the directory take their place.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::copy(entries[i].data.begin(), entries[i].data.end(), file.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
  }
  file.resize(length);
  return file;
}

}  // namespace shpi_test
