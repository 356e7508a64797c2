#include "game_data.h"

#include <cstring>
#include <span>
#include <string>

#include "codec/packed_stream.h"
#include "formats/big/big_writer.h"
#include "platform/bytes.h"
#include "platform/seeded_random.h"

namespace content {

namespace {

using Bytes = std::vector<uint8_t>;
using Rng = platform::SeededRandom;
using platform::SeedFromName;

// The committed stand-ins were made with remainders of whole draws; these keep
// that reduction so that regenerating them gives the same bytes.
uint32_t Below(Rng& rng, uint32_t bound) { return rng.Remainder(bound); }
int Between(Rng& rng, int low, int high) { return low + static_cast<int>(rng.Remainder(static_cast<uint32_t>(high - low + 1))); }

constexpr std::array<std::string_view, 16> kSyllables = {
    "ka", "ro", "vel", "mi", "tan", "so", "jar", "ek", "li", "no", "bra", "du", "ha", "ste", "vik", "or",
};

void AppendLE(Bytes& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendPadded(Bytes& out, std::string_view text, std::size_t width) {
  const std::size_t n = text.size() < width ? text.size() : width;
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), width - n, 0);
}

std::string MadeUpName(Rng& rng) {
  std::string name;
  const int syllables = Between(rng, 2, 3);
  for (int i = 0; i < syllables; ++i) name += kSyllables[Below(rng, kSyllables.size())];
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

// A small table of player-like records: a 36-byte head (table name, record
// count, record size), then 32-byte records. The repeating syllables and small
// numbers give the packer something to find, as real tables do.
Bytes MadeUpTable(std::string_view name) {
  constexpr uint32_t kRecordSize = 32;
  Rng rng(SeedFromName(name));
  const uint32_t records = static_cast<uint32_t>(Between(rng, 6, 96));
  Bytes table;
  AppendPadded(table, name, 32);
  AppendLE(table, records, 2);
  AppendLE(table, kRecordSize, 2);
  for (uint32_t id = 0; id < records; ++id) {
    const std::size_t start = table.size();
    AppendLE(table, 1000 + id, 4);
    // Two statements: the operands of + may be evaluated in either order.
    const std::string first = MadeUpName(rng);
    const std::string last = MadeUpName(rng);
    AppendPadded(table, first + " " + last, 16);
    table.push_back(static_cast<uint8_t>(Between(rng, 18, 40)));  // age
    table.push_back(static_cast<uint8_t>(Below(rng, 6)));         // position
    table.push_back(static_cast<uint8_t>(Between(rng, 40, 99)));  // rating
    table.push_back(static_cast<uint8_t>(Below(rng, 32)));        // team
    AppendLE(table, static_cast<uint32_t>(Between(rng, 150, 210)), 2);  // height
    AppendLE(table, static_cast<uint32_t>(Between(rng, 70, 115)), 2);   // weight
    table.resize(start + kRecordSize, 0);
  }
  return table;
}

Bytes MadeUpRosterFile(std::span<const uint8_t> lead, std::size_t size, uint64_t seed) {
  Bytes out(lead.begin(), lead.end());
  Rng rng(seed);
  // 24-byte blocks of a few counters and short names: opaque to everyone but
  // not plain noise.
  while (out.size() < size) {
    const std::string name = MadeUpName(rng);
    AppendPadded(out, name, 12);
    AppendLE(out, static_cast<uint32_t>(Below(rng, 0x10000)), 4);
    AppendLE(out, static_cast<uint32_t>(Below(rng, 100)), 4);
    AppendLE(out, static_cast<uint32_t>(rng.Next()), 4);
  }
  out.resize(size);
  return out;
}

}  // namespace

bool MakeDatabaseArchive(std::vector<uint8_t>& out) {
  std::vector<Bytes> packed;
  for (std::string_view name : kDatabaseTables) {
    Bytes data = MadeUpTable(name);
    if (!codec::Pack(data)) return false;
    packed.push_back(std::move(data));
  }

  namespace big = formats::big;
  // Like the game's own database archive: the header length leaves the table's 3
  // zero bytes out, the length field is big-endian, the data starts at 512.
  const int64_t header_length = big::TableLength(kDatabaseTables) - static_cast<int64_t>(big::kTableTrailerSize);
  if (header_length > kDatabaseFirstData) return false;
  std::vector<big::Piece> pieces;
  for (std::size_t i = 0; i < packed.size(); ++i) pieces.push_back({kDatabaseTables[i], packed[i]});
  big::Layout layout;
  layout.length_order = big::ByteOrder::kBig;
  layout.header_length = header_length;
  layout.first_data = kDatabaseFirstData;
  layout.alignment = kDatabaseAlignment;
  out = big::BuildArchive(pieces, layout);
  return true;
}

std::vector<uint8_t> MakeExhibition() {
  static constexpr uint8_t kLead[] = {0x75, 0x99, 0x0C, 0x03, 0x53, 0x50, 0x42, 0x54};
  return MadeUpRosterFile(kLead, 6144, SeedFromName("exhibition.exh"));
}

std::vector<uint8_t> MakeExhibitionCompanion() {
  static constexpr uint8_t kLead[] = {0x44, 0x42, 0x00, 0x08};
  return MadeUpRosterFile(kLead, 2560, SeedFromName("exhibition.exha.tdb"));
}

}  // namespace content
