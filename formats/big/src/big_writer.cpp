/*
 * Lays out and encodes BIG archives in three styles: as the caller states, sorted with data at
 * multiples of 16, or packed to multiples of 4. Records state offsets that usually depend on the
 * table's own length, so that length is worked out from the names before any record is added. The
 * builders share TableWriter, which collects the records and fills in the header last. The
 * in-memory builders then bring the finished table to the archive's length and copy the data into
 * place.
 */
#include "formats/big/big_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"
#include "platform/bytes.h"

namespace formats::big {

namespace {

// Keeps the value modulo 2^32: -1 is stored as 0xFFFFFFFF and 5000000000 as 705032704, so a caller
// that needs true sizes must check the range first.
uint32_t Low32(int64_t v) { return static_cast<uint32_t>(v); }

// Unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
unsigned char SortKey(char c) { return static_cast<unsigned char>(platform::ToLowerAscii(c)); }

// A name that is the start of another sorts first; names that differ only in ASCII case compare
// equal and become ties in TidyOrder.
int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = SortKey(a[i]);
    const unsigned char y = SortKey(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Never grows out, so the caller must first resize it to hold the offset plus the data. Empty data
// is skipped because its pointer may be null, which memcpy does not allow.
void Place(std::vector<uint8_t>& out, int64_t offset, std::span<const uint8_t> data) {
  if (!data.empty()) std::memcpy(out.data() + offset, data.data(), data.size());
}

}  // namespace

std::array<uint8_t, kHeaderSize> EncodeHeader(int64_t archive_length, int64_t entry_count, int64_t header_length,
                                              ByteOrder length_order) {
  std::array<uint8_t, kHeaderSize> header{};
  std::memcpy(header.data() + kMagicOffset, kMagic, kMagicSize);
  if (length_order == ByteOrder::kBig) {
    platform::StoreBE32(header.data() + kArchiveLengthOffset, Low32(archive_length));
  } else {
    platform::StoreLE32(header.data() + kArchiveLengthOffset, Low32(archive_length));
  }
  platform::StoreBE32(header.data() + kEntryCountOffset, Low32(entry_count));
  platform::StoreBE32(header.data() + kHeaderLengthOffset, Low32(header_length));
  return header;
}

std::array<uint8_t, kRecordFixedSize> EncodeRecordFields(int64_t offset, int64_t size) {
  std::array<uint8_t, kRecordFixedSize> fields{};
  platform::StoreBE32(fields.data() + kRecordDataOffsetField, Low32(offset));
  platform::StoreBE32(fields.data() + kRecordDataLengthField, Low32(size));
  return fields;
}

TableWriter::TableWriter(std::size_t expected_entries, std::size_t expected_name_bytes) {
  bytes_.reserve(kHeaderSize + expected_entries * (kRecordFixedSize + 1) + expected_name_bytes + kTableTrailerSize +
                 static_cast<std::size_t>(kAlignment));
  // Zero bytes stand in for the header until Finish knows its values, so the vector's size is also
  // the archive position of the next record.
  bytes_.resize(kHeaderSize);
}

int64_t TableWriter::Add(std::string_view name, int64_t offset, int64_t size) {
  const int64_t position = static_cast<int64_t>(bytes_.size());
  const auto fields = EncodeRecordFields(offset, size);
  bytes_.insert(bytes_.end(), fields.begin(), fields.end());
  bytes_.insert(bytes_.end(), name.begin(), name.end());
  bytes_.push_back(0);
  ++count_;
  return position;
}

std::vector<uint8_t> TableWriter::Finish(int64_t archive_length, const TableOptions& options) {
  // The header must be encoded before the trailer is appended: length() already adds those 3 bytes
  // and would count them twice afterwards.
  const auto header =
      EncodeHeader(archive_length, options.entry_count.value_or(static_cast<int64_t>(count_)),
                   options.header_length.value_or(length()), options.length_order);
  std::copy(header.begin(), header.end(), bytes_.begin());
  bytes_.insert(bytes_.end(), kTableTrailerSize, 0);
  std::vector<uint8_t> table = std::move(bytes_);
  // A moved-from vector has no certain content; this restores the 16 placeholder bytes that Add
  // and length() count on.
  bytes_.assign(kHeaderSize, 0);
  count_ = 0;
  return table;
}

std::vector<std::size_t> TidyOrder(std::span<const std::string_view> names) {
  std::vector<std::size_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto less = [&](std::size_t a, std::size_t b) { return CompareNames(names[a], names[b]) < 0; };
  // Where all names differ any sort gives the same order, so the quadratic pass
  // runs only when two names are equal, where its swaps decide their order.
  std::vector<std::size_t> sorted = order;
  std::sort(sorted.begin(), sorted.end(), less);
  bool ties = false;
  // Equal names are neighbours once sorted, so adjacent pairs reveal any tie.
  for (std::size_t i = 1; i < sorted.size() && !ties; ++i) {
    ties = CompareNames(names[sorted[i - 1]], names[sorted[i]]) == 0;
  }
  if (!ties) return sorted;
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::size_t smallest = i;
    for (std::size_t j = i + 1; j < order.size(); ++j) {
      if (less(order[j], order[smallest])) smallest = j;
    }
    // The swap can turn equal names round: B, b, a becomes a, b, B, because B trades places with
    // a. A stable sort would give a, B, b.
    if (smallest != i) std::swap(order[i], order[smallest]);
  }
  return order;
}

TidyLayout PlanTidy(std::span<const TidyEntry> entries) {
  TidyLayout plan;
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const TidyEntry& entry : entries) names.push_back(entry.name);
  plan.order = TidyOrder(names);
  plan.header_length = TableLength(names);
  plan.data_start = AlignUp(plan.header_length);
  int64_t position = plan.data_start;
  plan.offsets.reserve(entries.size());
  for (std::size_t index : plan.order) {
    // Two one-letter names with sizes 10 and 20 make a table of 39 bytes, so data starts at 48:
    // the first entry ends at 58, the second begins at 64, and the archive ends at 84 without
    // padding.
    const int64_t aligned = AlignUp(position);
    plan.offsets.push_back(aligned);
    position = aligned + entries[index].size;
  }
  plan.archive_length = position;
  return plan;
}

std::vector<uint8_t> BuildArchive(std::span<const Piece> pieces, const Layout& layout) {
  TableWriter table(pieces.size());
  int64_t table_length = kEmptyTableLength;
  for (const Piece& piece : pieces) table_length += RecordSize(piece.name.size());
  int64_t position = layout.first_data.value_or(AlignUp(table_length));
  std::vector<int64_t> offsets;
  offsets.reserve(pieces.size());
  int64_t total = table_length;
  for (const Piece& piece : pieces) {
    int64_t offset = 0;
    if (piece.offset) {
      offset = *piece.offset;
    } else {
      // A piece with its own offset leaves position alone, so later pieces continue from the last
      // one placed here. The alignment is a divisor and must be at least 1.
      offset = AlignUp(position, layout.alignment);
      position = offset + static_cast<int64_t>(piece.data.size());
    }
    offsets.push_back(offset);
    total = std::max(total, offset + static_cast<int64_t>(piece.data.size()));
    table.Add(piece.name, offset, static_cast<int64_t>(piece.data.size()));
  }
  TableOptions options;
  options.length_order = layout.length_order;
  options.header_length = layout.header_length;
  options.entry_count = layout.entry_count;
  std::vector<uint8_t> out = table.Finish(total, options);
  // total starts at the table's length, so this never cuts the table. Data is copied last: where
  // pieces overlap, the later one wins.
  out.resize(static_cast<std::size_t>(total), 0);
  for (std::size_t i = 0; i < pieces.size(); ++i) Place(out, offsets[i], pieces[i].data);
  return out;
}

std::vector<uint8_t> BuildTidyArchive(std::span<const Piece> pieces) {
  std::vector<TidyEntry> entries;
  entries.reserve(pieces.size());
  for (const Piece& piece : pieces) entries.push_back({piece.name, static_cast<int64_t>(piece.data.size())});
  const TidyLayout plan = PlanTidy(entries);
  TableWriter table(pieces.size());
  for (std::size_t i = 0; i < plan.order.size(); ++i) {
    // Offsets are in archive order and indexed by i; pieces and entries keep the caller's order
    // and go through plan.order.
    table.Add(pieces[plan.order[i]].name, plan.offsets[i], entries[plan.order[i]].size);
  }
  std::vector<uint8_t> out = table.Finish(plan.archive_length);
  out.resize(static_cast<std::size_t>(plan.archive_length), 0);
  for (std::size_t i = 0; i < plan.order.size(); ++i) Place(out, plan.offsets[i], pieces[plan.order[i]].data);
  return out;
}

namespace {

constexpr int64_t kWord = 4;

// Leaves out the 3-byte trailer: one entry named ab gives 16 + 8 + 2 + 1 = 27, rounded up to 28.
int64_t WordAlignedHeaderLength(std::span<const WordEntry> entries) {
  int64_t length = static_cast<int64_t>(kHeaderSize);
  for (const WordEntry& entry : entries) length += RecordSize(entry.name.size());
  return AlignUp(length, kWord);
}

std::vector<WordEntry> EntriesOf(std::span<const WordPiece> pieces) {
  std::vector<WordEntry> entries;
  entries.reserve(pieces.size());
  for (const WordPiece& piece : pieces)
    entries.push_back({piece.name, static_cast<int64_t>(piece.data.size()), piece.exact_length});
  return entries;
}

}  // namespace

int64_t WordAlignedPadding(int64_t size) { return AlignUp(size, kWord) - size; }

int64_t WordAlignedLength(std::span<const WordEntry> entries) {
  int64_t length = WordAlignedHeaderLength(entries);
  for (const WordEntry& entry : entries) length += AlignUp(entry.size, kWord);
  return length;
}

int64_t WordAlignedLength(std::span<const WordPiece> pieces) { return WordAlignedLength(EntriesOf(pieces)); }

std::vector<uint8_t> WordAlignedTable(std::span<const WordEntry> entries) {
  const int64_t header_length = WordAlignedHeaderLength(entries);
  const int64_t total = WordAlignedLength(entries);
  std::size_t name_bytes = 0;
  for (const WordEntry& entry : entries) name_bytes += entry.name.size();
  TableWriter table(entries.size(), name_bytes);
  int64_t offset = header_length;
  for (const WordEntry& entry : entries) {
    // For 5 bytes at offset 28 the record states 8, or 5 with exact_length; the next data begins
    // at 36 either way.
    table.Add(entry.name, offset, entry.exact_length ? entry.size : AlignUp(entry.size, kWord));
    offset += AlignUp(entry.size, kWord);
  }
  TableOptions options;
  options.length_order = ByteOrder::kBig;
  options.header_length = header_length;
  // The table's own trailer reaches past the header length by up to 3 bytes: the
  // first data, or the end of an archive without data, covers it; short of it,
  // zero bytes fill up to the header length.
  std::vector<uint8_t> out = table.Finish(total, options);
  // With one entry named ab, the writer gives 27 + 3 = 30 bytes and this cuts them to 28; the
  // records end at 27, so only zero bytes go.
  out.resize(static_cast<std::size_t>(header_length), 0);
  return out;
}

std::vector<uint8_t> BuildWordAlignedArchive(std::span<const WordPiece> pieces) {
  const std::vector<WordEntry> entries = EntriesOf(pieces);
  std::vector<uint8_t> out = WordAlignedTable(entries);
  out.resize(static_cast<std::size_t>(WordAlignedLength(entries)), 0);
  // Takes the same steps as WordAlignedTable, so that data lands at the offsets its records state;
  // the padding is already zero from the resize.
  int64_t offset = WordAlignedHeaderLength(entries);
  for (const WordPiece& piece : pieces) {
    Place(out, offset, piece.data);
    offset += AlignUp(static_cast<int64_t>(piece.data.size()), kWord);
  }
  return out;
}

}  // namespace formats::big
