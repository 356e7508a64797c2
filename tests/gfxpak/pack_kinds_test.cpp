// The container kinds told apart and their entry tables read, for every kind:
// small writers here make the kinds no real sample shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/big/big_writer.h"
#include "gfxpak/pack_kinds.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

using gfxpak::PackEntry;
using gfxpak::PackKind;
using testing_support::B;
using testing_support::Bytes;

// Builds small packs of several container kinds in memory, mostly from one shared list of names
// and data, then checks what RecognisePack calls them and what ScanPack lists for them. Apart from
// BIG, the writers use literal offsets instead of the readers' constants, so a changed reader
// layout shows up as a failure. ExpectItems compares a listing with the items that went in; QPP
// and ORIP, whose entries look different, have tests of their own. Later tests feed in cut ends
// and false counts, and the last one lists archives from disk.
struct Item {
  std::string name;
  Bytes data;
};

const std::vector<Item> kItems = {{"alpha.dat", B("first entry")}, {"b", B("xy")}, {"third one", B("0123456789")}};

void Put(Bytes& out, std::size_t at, const Bytes& data) {
  if (out.size() < at + data.size()) out.resize(at + data.size());
  std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Writes no terminator: a name ends in a zero byte only because the table around it was
// zero-filled and its slot is longer than the name.
void PutName(Bytes& out, std::size_t at, const std::string& name) { Put(out, at, B(name)); }

Bytes C0fb(const std::vector<Item>& items) {
  Bytes table = {0xC0, 0xFB, 0, 0, 0, static_cast<uint8_t>(items.size())};
  // Offsets count from the start of the file, so the table's full length must be known before the
  // first entry is written. For kItems it is 6 + 16 + 8 + 16 = 46, which gives the offsets 46, 57
  // and 59.
  std::size_t table_length = 6;
  for (const Item& i : items) table_length += 6 + i.name.size() + 1;
  uint32_t offset = static_cast<uint32_t>(table_length);
  Bytes data;
  for (const Item& i : items) {
    uint8_t field[3];
    platform::StoreBE24(field, offset);
    table.insert(table.end(), field, field + 3);
    platform::StoreBE24(field, static_cast<uint32_t>(i.data.size()));
    table.insert(table.end(), field, field + 3);
    table.insert(table.end(), i.name.begin(), i.name.end());
    table.push_back(0);
    data.insert(data.end(), i.data.begin(), i.data.end());
    offset += static_cast<uint32_t>(i.data.size());
  }
  table.insert(table.end(), data.begin(), data.end());
  return table;
}

// Sizes are not stored: an entry's size is the next record's offset less its own, which is why
// there is one record more than items. For kItems the table ends at 4 + 68 * 4 = 276 and the
// offsets are 276, 287, 289 and 299, the last being the file's length.
Bytes Fst(const std::vector<Item>& items) {
  const uint32_t records = static_cast<uint32_t>(items.size() + 1);
  Bytes out(4 + 68 * records, 0);
  platform::StoreLE32(&out[0], records);
  uint32_t offset = static_cast<uint32_t>(out.size());
  for (std::size_t k = 0; k <= items.size(); ++k) {
    platform::StoreLE32(&out[4 + 68 * k], offset);
    if (k == items.size()) break;
    PutName(out, 8 + 68 * k, items[k].name);
    offset += static_cast<uint32_t>(items[k].data.size());
  }
  for (const Item& i : items) out.insert(out.end(), i.data.begin(), i.data.end());
  return out;
}

// Offsets from the data behind the table, or from the start of the file.
Bytes Mas(const std::vector<Item>& items, bool from_file_start) {
  // For kItems the table takes 8 + 32 * 3 = 104 bytes, so the stored offsets are 0, 11 and 13, or
  // 104, 115 and 117 from the start of the file.
  const std::size_t table = 8 + 32 * items.size();
  Bytes out(table, 0);
  platform::StoreLE32(&out[0], static_cast<uint32_t>(items.size()));
  uint32_t offset = from_file_start ? static_cast<uint32_t>(table) : 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    PutName(out, 8 + 32 * k, items[k].name);
    platform::StoreLE32(&out[8 + 32 * k + 16], offset);
    platform::StoreLE32(&out[8 + 32 * k + 20], static_cast<uint32_t>(items[k].data.size()));
    offset += static_cast<uint32_t>(items[k].data.size());
  }
  for (const Item& i : items) out.insert(out.end(), i.data.begin(), i.data.end());
  platform::StoreLE32(&out[4], static_cast<uint32_t>(out.size() - table));
  return out;
}

Bytes Apuk(const std::vector<Item>& items) {
  Bytes out(32 + 32 * items.size(), 0);
  PutName(out, 0, "APUK");
  platform::StoreLE32(&out[4], static_cast<uint32_t>(items.size()));
  uint32_t offset = static_cast<uint32_t>(out.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    platform::StoreLE32(&out[32 + 32 * k], static_cast<uint32_t>(items[k].data.size()));
    platform::StoreLE32(&out[32 + 32 * k + 4], offset);
    PutName(out, 32 + 32 * k + 16, items[k].name);
    offset += static_cast<uint32_t>(items[k].data.size());
  }
  for (const Item& i : items) out.insert(out.end(), i.data.begin(), i.data.end());
  return out;
}

// Four-character names; the first record a 0x7B image of 3 x 2.
Bytes Qpp() {
  const std::vector<Item> items = {{"img1", [] {
                                      Bytes record(16 + 6, 1);
                                      record[0] = 0x7B;
                                      record[1] = record[2] = record[3] = 0;
                                      platform::StoreLE16(&record[4], 3);
                                      platform::StoreLE16(&record[6], 2);
                                      return record;
                                    }()},
                                   {"!pal", B("palette!")}};
  // Names and offsets stand in two separate runs here, names at 6 and 10, offsets at 14 and 18.
  // The offsets count from byte 22, where the table ends.
  Bytes out(6 + 8 * items.size(), 0);
  platform::StoreLE16(&out[4], static_cast<uint16_t>(items.size()));
  uint32_t offset = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    PutName(out, 6 + 4 * k, items[k].name);
    platform::StoreLE32(&out[6 + 4 * items.size() + 4 * k], offset);
    offset += static_cast<uint32_t>(items[k].data.size());
  }
  for (const Item& i : items) out.insert(out.end(), i.data.begin(), i.data.end());
  return out;
}

// Byte 12 points at the pack's own name, byte 48 holds the record count and byte 52 the table's
// start. Records are 24 bytes apart, at 56 and 80, so the table ends at 104, short of the name at
// 110.
Bytes Orip() {
  Bytes out(128, 0);
  PutName(out, 0, "ORIP");
  platform::StoreLE32(&out[12], 110);
  PutName(out, 110, "whole");
  platform::StoreLE32(&out[48], 2);
  platform::StoreLE32(&out[52], 56);
  PutName(out, 56, "one");
  PutName(out, 80, "two");
  return out;
}

Bytes Big(const std::vector<Item>& items) {
  std::vector<formats::big::Piece> pieces;
  for (const Item& i : items) pieces.emplace_back(i.name, i.data);
  return formats::big::BuildTidyArchive(pieces);
}

// A failed ASSERT leaves only this helper, and the calling test runs on. The size is asserted
// before the bytes are sliced, so a wrong size never forms the range.
void ExpectItems(const std::vector<PackEntry>& entries, std::span<const uint8_t> pack, const std::vector<Item>& items,
                 const std::string& label) {
  ASSERT_EQ(entries.size(), items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    SCOPED_TRACE(items[k].name);
    EXPECT_EQ(entries[k].name, items[k].name);
    EXPECT_EQ(entries[k].label, label);
    EXPECT_EQ(entries[k].container, "some\\path");
    ASSERT_EQ(entries[k].size, static_cast<int64_t>(items[k].data.size()));
    const auto at = pack.begin() + entries[k].offset;
    EXPECT_EQ(Bytes(at, at + entries[k].size), items[k].data);
  }
}

// Both MAS cases expect the same file offsets, so the reader has to tell the two ways of counting
// apart: a first stored offset of 0 and one of 104 must both come out as 104.
TEST(PackKinds, EveryKindListsItsEntries) {
  struct Case {
    const char* what;
    Bytes pack;
    std::string name;
    PackKind kind;
  };
  const Case cases[] = {
      {"BIG", Big(kItems), "x.viv", PackKind::kBig},
      {"C0FB", C0fb(kItems), "x.c0", PackKind::kC0fb},
      {"FST", Fst(kItems), "x.fst", PackKind::kFst},
      {"MAS, offsets after the table", Mas(kItems, false), "x.mas", PackKind::kMas},
      {"MAS, offsets from the start", Mas(kItems, true), "x.mas", PackKind::kMas},
      {"APUK", Apuk(kItems), "x.bnk", PackKind::kApuk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(gfxpak::RecognisePack(c.pack, c.pack.size(), c.name), c.kind);
    const auto entries = gfxpak::ScanPack(c.pack, c.name, "some\\path");
    ASSERT_TRUE(entries.has_value());
    ExpectItems(*entries, c.pack, kItems, "----");
  }
}

// The same bytes are a QPP under one file name and no container under another, so recognising this
// kind depends on the name.
TEST(PackKinds, QppEntriesAreShpiRecords) {
  const Bytes pack = Qpp();
  EXPECT_EQ(gfxpak::RecognisePack(pack, pack.size(), "FACES.QPP"), PackKind::kQpp);
  EXPECT_EQ(gfxpak::RecognisePack(pack, pack.size(), "faces.dat"), PackKind::kNone);
  const auto entries = gfxpak::ScanPack(pack, "x.ppv", "p");
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "img1");
  EXPECT_EQ((*entries)[0].label, "img1");
  // The stored offset 0 becomes 22, where the table ends. The size is the next offset less this
  // one, 22 - 0; the last entry reaches to the pack's end instead, 52 - 44 = 8.
  EXPECT_EQ((*entries)[0].offset, 22);
  EXPECT_EQ((*entries)[0].size, 22);
  EXPECT_EQ((*entries)[0].width, 3);
  EXPECT_EQ((*entries)[0].height, 2);
  EXPECT_EQ((*entries)[0].classes, gfxpak::kEntryImage | gfxpak::kEntryPalettised);
  EXPECT_EQ((*entries)[1].name, "!pal");
  EXPECT_EQ((*entries)[1].classes, 0u);
  EXPECT_EQ((*entries)[1].size, 8);
}

TEST(PackKinds, OripListsNamesOnly) {
  const Bytes pack = Orip();
  const auto entries = gfxpak::ScanPack(pack, "x.orp", "p");
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "whole");
  EXPECT_EQ((*entries)[0].size, static_cast<int64_t>(pack.size()));
  EXPECT_EQ((*entries)[1].name, "one");
  EXPECT_EQ((*entries)[2].name, "two");
  for (const PackEntry& e : *entries) EXPECT_EQ(e.label, "ORIP");
  EXPECT_EQ((*entries)[2].size, 0);

  // A table said to run past the end is read as far as it goes.
  Bytes long_table = pack;
  platform::StoreLE32(&long_table[48], 1000);
  const auto cut = gfxpak::ScanPack(long_table, "x.orp", "p");
  ASSERT_TRUE(cut.has_value());
  // From byte 56 there is room for (128 - 56) / 24 = 3 records, so 4 entries are listed, the
  // pack's own included, instead of 1001.
  EXPECT_EQ(cut->size(), 1u + (pack.size() - 56) / 24);
}

TEST(PackKinds, OripNamesEndWithinReach) {
  // A file of 300 KB without a zero byte: every name would run to the end.
  Bytes pack(300 * 1024, 'n');
  PutName(pack, 0, "ORIP");
  platform::StoreLE32(&pack[12], 200);
  // This count times 24 does not fit in 32 bits, so the records have to be bounded by the room
  // left: (307200 - 56) / 24 = 12797, or 12798 entries with the pack's own.
  platform::StoreLE32(&pack[48], 0xFFFFFFFF);
  platform::StoreLE32(&pack[52], 56);
  const auto entries = gfxpak::ScanPack(pack, "x.orp", "p");
  ASSERT_TRUE(entries.has_value());
  // As many records as the table has room for, each name cut at 255 bytes.
  ASSERT_EQ(entries->size(), 1u + (pack.size() - 56) / 24);
  for (const PackEntry& e : *entries) {
    ASSERT_LE(e.name.size(), 255u);
  }
  EXPECT_EQ((*entries)[1].name.size(), 255u);
  // The division leaves 16 bytes over, so the last record starts 16 + 24 = 40 bytes before the end
  // and its name runs through all of them.
  EXPECT_EQ(entries->back().name.size(), (pack.size() - 56) % 24 + 24);  // the last record near the end

  // Names that end within the limit are read whole, up to their zero byte.
  Bytes named = Orip();
  const std::string longest(255, 'x');
  // Leaves one zero byte after the 255 letters, the last of the file, so the longest name allowed
  // still finds its end.
  named.resize(110 + 256, 0);
  PutName(named, 110, longest);
  const auto whole = gfxpak::ScanPack(named, "x.orp", "p");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ((*whole)[0].name, longest);
  EXPECT_EQ((*whole)[1].name, "one");
}

TEST(PackKinds, RecognitionOrderAndWhatIsNoContainer) {
  struct Case {
    Bytes bytes;
    PackKind kind;
  };
  const Case cases[] = {
      {B("BIGF"), PackKind::kBig},      {B("BIG4"), PackKind::kNone},  {B("SHPI"), PackKind::kShpi},
      {B("SHP"), PackKind::kShpi},      {B("ORIP"), PackKind::kOrip},  {B({0xC0, 0xFB}), PackKind::kC0fb},
      {B("SCHl"), PackKind::kAudio},    {B("APUK"), PackKind::kApuk},  {B("BNK1"), PackKind::kNone},
      {B("anything"), PackKind::kNone}, {{}, PackKind::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(gfxpak::RecognisePack(c.bytes, c.bytes.size(), "x"), c.kind);
  EXPECT_FALSE(gfxpak::ScanPack(B("SCHl and sound"), "x", "p").has_value());

  // A FST header must add up exactly: one record fewer or more is no FST.
  Bytes fst = Fst(kItems);
  EXPECT_EQ(gfxpak::RecognisePack(fst, fst.size(), "x"), PackKind::kFst);
  // Five records would end the table at 4 + 68 * 5 = 344, while the first offset still says 276
  // and the file has only 299 bytes.
  platform::StoreLE32(&fst[0], 5);
  EXPECT_EQ(gfxpak::RecognisePack(fst, fst.size(), "x"), PackKind::kNone);
  // A MAS file is known by its sizes adding up to the file's.
  const Bytes mas = Mas(kItems, false);
  // The length is passed separately from the bytes: 104 + 23 = 127 adds up, a stated 128 does not.
  EXPECT_EQ(gfxpak::RecognisePack(mas, mas.size() + 1, "x"), PackKind::kNone);
}

// Tables that promise more than the bytes hold are refused, never read past.
TEST(PackKinds, DamagedTablesAreRefused) {
  const std::vector<Bytes> packs = {Big(kItems), C0fb(kItems), Fst(kItems), Mas(kItems, false), Apuk(kItems),
                                    Qpp(),       Orip()};
  for (const Bytes& whole : packs) {
    // Tries every proper prefix, the empty one included. A refusal is a correct answer, and so is
    // a listing whose entries end within the part.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      // One name serves all the packs because QPP needs it to be recognised.
      const auto entries = gfxpak::ScanPack(part, "x.qpp", "p");
      if (!entries) continue;
      for (const PackEntry& e : *entries) {
        EXPECT_LE(e.offset + e.size, static_cast<int64_t>(part.size())) << testing_support::Hex(whole, 8) << " cut " << cut;
      }
    }
  }
  Bytes apuk = Apuk(kItems);
  // At 32 bytes a record this count asks for about 64 GiB, more than 32 bits can hold, so a
  // wrapped product must not let it through.
  platform::StoreLE32(&apuk[4], 0x7FFFFFFF);
  EXPECT_FALSE(gfxpak::ScanPack(apuk, "x", "p").has_value());
  Bytes big = Big(kItems);
  platform::StoreBE32(&big[8], 0x10000000);
  EXPECT_FALSE(gfxpak::ScanPack(big, "x", "p").has_value());
}

TEST(PackKinds, RealArchivesList) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  struct Case {
    const char* file;
    std::size_t entries;
  };
  const Case cases[] = {{"big/nfs3_car.viv", 16},         {"big/CARDATA.VIV", 127},
                        {"big/opensage_test.big", 2},     {"big/finalbig_test01.big", 1},
                        {"big/unvivtool_car_out.viv", 4}, {"big/vivianne_test.viv", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes bytes;
    // A failed read ends the whole test, not just this round of the loop, since ASSERT returns
    // from the test body.
    ASSERT_TRUE(platform::ReadWholeFile(testing_support::RealDataPath(c.file), bytes));
    const auto entries = gfxpak::ScanPack(bytes, c.file, c.file);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), c.entries);
  }
}

}  // namespace
