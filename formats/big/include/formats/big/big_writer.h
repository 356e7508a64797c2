#pragma once
// Writing a BIG archive's header and table: tidily (entries sorted by name, data
// at multiples of 16, the header length counting the table and its trailer), or
// exactly as told (any order, given offsets, holes, either byte order of the
// length field, a stated header length or entry count) for the untidy archives
// that the game and other tools leave behind.
//
// Numbers are written as their low 32 bits, so a caller can state a negative
// header length or an offset that a reader must refuse; names are written as
// given, however long.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/big/big_layout.h"

namespace formats::big {

std::array<uint8_t, kHeaderSize> EncodeHeader(int64_t archive_length, int64_t entry_count, int64_t header_length,
                                              ByteOrder length_order = ByteOrder::kLittle);

// A record's two fields, for rewriting them in place.
std::array<uint8_t, kRecordFixedSize> EncodeRecordFields(int64_t offset, int64_t size);

struct TableOptions {
  ByteOrder length_order = ByteOrder::kLittle;
  std::optional<int64_t> header_length;  // default: what the table takes, trailer included
  std::optional<int64_t> entry_count;    // default: the records added
};

// Collects records in the order they are to be stored, then gives the header,
// the records and the 3 zero bytes that end the table.
class TableWriter {
 public:
  explicit TableWriter(std::size_t expected_entries = 0, std::size_t expected_name_bytes = 0);

  // Returns where the record begins in the archive.
  int64_t Add(std::string_view name, int64_t offset, int64_t size);
  // The table's length so far, header and trailer included.
  int64_t length() const { return static_cast<int64_t>(bytes_.size() + kTableTrailerSize); }
  std::size_t count() const { return count_; }

  // The whole table; the writer is empty afterwards.
  std::vector<uint8_t> Finish(int64_t archive_length, const TableOptions& options = {});

 private:
  std::vector<uint8_t> bytes_;
  std::size_t count_ = 0;
};

// The archive order: names compared byte by byte with A-Z as a-z ('_' before
// every letter, '.' and digits before '_'). Where names compare equal the order is
// the one a selection sort that swaps a strictly smaller name into place gives,
// as archives rebuilt before have it. Returns the names' indexes in that order.
std::vector<std::size_t> TidyOrder(std::span<const std::string_view> names);

struct TidyEntry {
  std::string_view name;
  int64_t size = 0;
};

struct TidyLayout {
  std::vector<std::size_t> order;  // the entries' indexes in archive order
  std::vector<int64_t> offsets;    // the data offset of each, in archive order
  int64_t header_length = 0;       // header, records and trailer
  int64_t data_start = 0;          // the header length raised to a multiple of 16
  int64_t archive_length = 0;      // the end of the last data, data_start without entries
};

// Where a tidy archive puts each entry: sorted as TidyOrder, each entry's data at
// the next multiple of 16 after the previous one's.
TidyLayout PlanTidy(std::span<const TidyEntry> entries);

struct Piece {
  Piece(std::string_view name_, std::span<const uint8_t> data_, std::optional<int64_t> offset_ = std::nullopt)
      : name(name_), data(data_), offset(offset_) {}

  std::string_view name;
  std::span<const uint8_t> data;
  std::optional<int64_t> offset;  // default: the next free place, aligned as the layout says
};

struct Layout {
  ByteOrder length_order = ByteOrder::kLittle;
  std::optional<int64_t> header_length;  // default: the table's length
  std::optional<int64_t> first_data;     // default: the table's length raised to a multiple of 16
  int64_t alignment = kAlignment;
  std::optional<int64_t> entry_count;    // default: the number of pieces
};

// An archive in memory with the pieces in the order given. Pieces without an
// offset follow one another from `first_data`; the file is as long as its table or
// its furthest data, whichever ends later, and states that length. Bytes that
// nothing covers are zero.
std::vector<uint8_t> BuildArchive(std::span<const Piece> pieces, const Layout& layout = {});

// An archive in memory as a rebuild writes it: PlanTidy's order and offsets, the
// length field little-endian, zeros up to the data and between entries.
std::vector<uint8_t> BuildTidyArchive(std::span<const Piece> pieces);

// Word-aligned archives, as gfxpak writes its packs and patches: the header
// length is the header and records rounded up to a multiple of 4, with no
// trailer beyond that rounding; the data follows at once, in the order given,
// each entry's padded with zero bytes to a multiple of 4; the archive-length
// field is big-endian and counts the last entry's padding too. A record states
// its data's length rounded up to 4 as well, unless the piece keeps its exact
// length (the padding is in the archive either way).
struct WordPiece {
  std::string_view name;
  std::span<const uint8_t> data;
  bool exact_length = false;
};

// The archive length BuildWordAlignedArchive gives for these pieces, so that a
// caller can refuse one its fields cannot state before building it.
int64_t WordAlignedLength(std::span<const WordPiece> pieces);

std::vector<uint8_t> BuildWordAlignedArchive(std::span<const WordPiece> pieces);

// The same archive for a writer that streams the data and so knows each entry
// by its name and length alone: WordAlignedTable gives the header and table,
// exactly the header length in bytes, and each entry's data follows in order,
// padded with zero bytes to a multiple of 4 (WordAlignedPadding).
struct WordEntry {
  std::string_view name;
  int64_t size = 0;
  bool exact_length = false;
};
int64_t WordAlignedLength(std::span<const WordEntry> entries);
std::vector<uint8_t> WordAlignedTable(std::span<const WordEntry> entries);
int64_t WordAlignedPadding(int64_t size);

}  // namespace formats::big
