#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/pack_entry.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_pixel_types.h"
#include "gfxpak/shpi_writer.h"
#include "gfxpak/streams.h"
#include "platform/file.h"
#include "shpi_builder.h"
#include "test_support.h"

namespace {

using gfxpak::PackEntry;
using gfxpak::readshpidir;
using testing_support::B;
using testing_support::Bytes;
using shpi_test::Header;

// An entry without a record still gets its line in the directory, and the bytes at its offset stay
// as they are. That is how the tests list offsets far outside the file.
struct DirEntry {
  std::string name;
  uint32_t offset;
  Bytes record = {};  // placed at the offset
};

// A file of `length` bytes (zero-filled, or cut) with the given header and
// directory, and each entry's record bytes at the offset it lists.
Bytes MakeShpi(std::size_t length, uint32_t total_length, const std::string& id, const std::vector<DirEntry>& dir,
               std::optional<uint32_t> count = std::nullopt) {
  std::vector<shpi_test::Entry> entries;
  for (const DirEntry& d : dir) entries.push_back({d.name, d.record, d.offset});
  // Build cuts or extends the file to `length` as its last step, so the file's real length and the
  // `total_length` written in its header can disagree.
  return shpi_test::Build(entries, {.id = id, .length = length, .total_size = total_length, .count = count});
}

// Offsets are held in 64 bits so that 0xFFFFFFF0 stays a large positive number and does not turn
// into -16.
struct Seen {
  std::string name;
  int64_t offset;
  int64_t size;
};

std::vector<Seen> NamesOffsetsSizes(const std::vector<PackEntry>& entries) {
  std::vector<Seen> out;
  for (const PackEntry& e : entries) out.push_back({e.name, e.offset, e.size});
  return out;
}

bool operator==(const Seen& a, const Seen& b) { return a.name == b.name && a.offset == b.offset && a.size == b.size; }

// GoogleTest finds this function by its argument type and uses it in failure messages, where it
// would otherwise print the raw bytes of the struct.
void PrintTo(const Seen& s, std::ostream* os) { *os << "{" << s.name << " @" << s.offset << " +" << s.size << "}"; }

TEST(ShpiDirectory, RecordRightAfterTheDirectoryHasNoGap) {
  Bytes file = MakeShpi(64, 64, "GIMX", {{"abcd", 24, Header(0x7D, 2, 2)}});
  gfxpak::ShpiHeader header;
  const auto entries = readshpidir(file, "x.fsh", &header);
  ASSERT_TRUE(entries);
  // The directory ends at 16 + 8 = 24, just where the record starts. The size is 64 - 24 = 40,
  // although the header describes a picture of 2 x 2: sizes come from offsets and not from
  // dimensions.
  EXPECT_EQ(NamesOffsetsSizes(*entries), (std::vector<Seen>{{"abcd", 24, 40}}));
  EXPECT_EQ(header.total_length, 64u);
  EXPECT_EQ(header.entry_count, 1u);
  EXPECT_EQ(header.directory_id, "GIMX");
  EXPECT_EQ((*entries)[0].container, "x.fsh");
}

// The 12 spare bytes are listed first, are no image whatever the directory ID,
// and a rewrite from the listed entries keeps them in place with no entry of their own.
TEST(ShpiDirectory, GapIsListedAndKeptByARewrite) {
  // Gap bytes that would look like a pixel record.
  Bytes file = shpi_test::Build({{"", Bytes(12, 0x7B), 32, /*listed=*/false},
                                 {"one", Header(0x7F, 1, 1), 44},
                                 {"two", Header(0x7B, 3, 1), 64}},
                                {.id = "GIMX", .length = 16 + 16 + 12 + 20 + 19, .total_size = 83});
  const auto entries = readshpidir(file, "g.fsh");
  ASSERT_TRUE(entries);
  // The directory of two entries ends at 32, which leaves 12 bytes up to the first record at 44.
  // The last entry ends with the file: 83 - 64 = 19.
  EXPECT_EQ(NamesOffsetsSizes(*entries), (std::vector<Seen>{{"----", 32, 12}, {"one", 44, 20}, {"two", 64, 19}}));
  const PackEntry& gap = (*entries)[0];
  // A listed record that starts with 0x7B would be palettised and have dimensions. The gap gets
  // neither, so its bytes are not taken for a record header.
  EXPECT_EQ(gap.classes, 0u);
  EXPECT_EQ(gap.width, -1);
  EXPECT_EQ(gap.label, "");

  std::vector<gfxpak::ShpiItem> items;
  for (const PackEntry& e : *entries) {
    items.push_back({Bytes(file.begin() + e.offset, file.begin() + e.offset + e.size), e.name});
  }
  // Equality down to the last byte also covers the end of the file: its 83 bytes are no multiple
  // of 4, and the writer must not pad behind the last entry.
  EXPECT_EQ(gfxpak::BuildShpi(items, "GIMX"), file);
}

TEST(ShpiDirectory, OutOfOrderRecordsGetTheDistanceToTheNextLargerOffset) {
  // Directory order c, a, b; file order a (40), b (60), c (100), total 130.
  Bytes file = MakeShpi(130, 130, "FACE", {{"c", 100}, {"a", 40}, {"b", 60}});
  const auto entries = readshpidir(file, "o.fsh");
  ASSERT_TRUE(entries);
  // The result keeps the directory's order, although the sizes follow the order in the file. The
  // directory ends at 16 + 3 * 8 = 40, where "a" starts, so there is no gap.
  EXPECT_EQ(NamesOffsetsSizes(*entries), (std::vector<Seen>{{"c", 100, 30}, {"a", 40, 20}, {"b", 60, 40}}));

  // The spare bytes end where the lowest record starts, not the first listed one.
  Bytes spare = MakeShpi(130, 130, "FACE", {{"c", 100}, {"a", 52}, {"b", 60}});
  const auto with_gap = readshpidir(spare, "o.fsh");
  ASSERT_TRUE(with_gap);
  // Measured up to the first listed entry, "c" at 100, the gap would come out as 60 bytes and
  // cover two records.
  EXPECT_EQ(NamesOffsetsSizes(*with_gap),
            (std::vector<Seen>{{"----", 40, 12}, {"c", 100, 30}, {"a", 52, 8}, {"b", 60, 40}}));
}

TEST(ShpiDirectory, ClassesDimensionsAndLabels) {
  // Record types: a palette, a palettised, a true-colour, a palettised one
  // named like a palette, a DXT1 texture, a packed palettised one (bit 7 set),
  // an unknown one.
  const std::vector<DirEntry> dir = {{"!pal", 64, Header(0x24, 256, 1)},  {"img1", 80, Header(0x7B, 64, 32)},
                                     {"img2", 96, Header(0x7E, -2, 300)},  {"!xxx", 112, Header(0x7B, 256, 1)},
                                     {"dxt", 128, Header(0x60, 8, 8)},     {"pk", 144, Header(0xFB, 5, 6)},
                                     {"odd", 160, Header(0x55, 8, 8)}};
  for (const std::string id : {"GIMX", "FACE", "WRAP", "SPIT", "G335", "LN32", "G344", "gimx"}) {
    Bytes file = MakeShpi(176, 176, id, dir);
    const auto entries = readshpidir(file, "c.fsh");
    ASSERT_TRUE(entries) << id;
    ASSERT_EQ(entries->size(), 7u);
    // The older games' IDs make every entry not named "!..." an image; a
    // picture is one in any pack, and a texture is labelled by its kind.
    const bool known = id != "LN32" && id != "G344" && id != "gimx";
    const uint32_t image = gfxpak::kEntryImage;
    struct Want {
      uint32_t classes;
      int16_t width, height;
      std::string label;
    } const want[] = {
        {0, -1, -1, ""},
        {image | gfxpak::kEntryPalettised, 64, 32, id},
        {image | gfxpak::kEntryTrueColour, -2, 300, id},
        {image | gfxpak::kEntryPalettised, 256, 1, id},
        {image | gfxpak::kEntryTrueColour, 8, 8, "DXT1"},
        {image | gfxpak::kEntryPalettised, 5, 6, id},
        {known ? image : 0u, -1, -1, known ? id : ""},
    };
    for (std::size_t i = 0; i < entries->size(); ++i) {
      const PackEntry& e = (*entries)[i];
      EXPECT_EQ(e.classes, want[i].classes) << id << " " << e.name;
      EXPECT_EQ(e.width, want[i].width) << id << " " << e.name;
      EXPECT_EQ(e.height, want[i].height) << id << " " << e.name;
      EXPECT_EQ(e.label, want[i].label) << id << " " << e.name;
    }
  }
}

TEST(ShpiDirectory, NamesLoseOnlyTrailingZeroBytes) {
  // The second name is "\0x\0\0": a leading zero byte stays.
  Bytes file = MakeShpi(48, 48, "GIMX", {{"ab", 32}, {std::string("\0x", 2), 40}});
  const auto entries = readshpidir(file, "n.fsh");
  ASSERT_TRUE(entries);
  EXPECT_EQ((*entries)[0].name, "ab");
  // The literal is a zero byte and the letter x. A reader that stopped at the first zero byte
  // would return an empty name here, so the zeros have to be stripped from the end.
  EXPECT_EQ((*entries)[1].name, std::string("\0x", 2));
}

TEST(ShpiDirectory, LooksLikeShpi) {
  // Three letters are enough and the fourth byte is not compared, so "SHPX" passes. Fewer than
  // three bytes or small letters do not.
  EXPECT_TRUE(gfxpak::LooksLikeShpi(B("SHP")));
  EXPECT_TRUE(gfxpak::LooksLikeShpi(B("SHPX....")));
  EXPECT_FALSE(gfxpak::LooksLikeShpi(B("SH")));
  EXPECT_FALSE(gfxpak::LooksLikeShpi(B("shpi")));
  EXPECT_FALSE(gfxpak::LooksLikeShpi(B("BIGF")));
}

// Damaged headers and directories: refused when the header or directory is not
// there, otherwise every size stays within the bytes and no record header is
// read past the end.
TEST(ShpiDirectory, DamagedFilesAreRefusedOrClamped) {
  struct Case {
    const char* what;
    Bytes file;
    // No value means that readshpidir refuses the file. An empty list means that it reads the file
    // and finds no entries.
    std::optional<std::vector<Seen>> want;
  };
  Bytes short_header = MakeShpi(15, 16, "GIMX", {});
  // With a count of 0xFFFFFFFF, 16 + 8 * count comes to 8 in 32-bit arithmetic and would seem to
  // fit into 40 bytes, so the check has to be made in wider numbers. A stated length of 20 with an
  // entry at 24 must give size 0 and not -4. Two entries at one offset both get the 16 bytes up to
  // the end, because the next offset has to be larger and not merely the next one listed.
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"15-byte header", short_header, std::nullopt},
      {"header only, no entries", MakeShpi(16, 16, "GIMX", {}), std::vector<Seen>{}},
      {"count one past the bytes", MakeShpi(32, 32, "GIMX", {{"a", 24}}, 3), std::nullopt},
      {"count of four billion", MakeShpi(40, 40, "GIMX", {{"a", 24}}, 0xFFFFFFFF), std::nullopt},
      {"total length beyond the file", MakeShpi(40, 100000, "GIMX", {{"a", 24}}), std::vector<Seen>{{"a", 24, 16}}},
      {"total length short of the last offset", MakeShpi(40, 20, "GIMX", {{"a", 24}}),
       std::vector<Seen>{{"a", 24, 0}}},
      {"offset past the end", MakeShpi(48, 48, "GIMX", {{"a", 32}, {"b", 0xFFFFFFF0}}),
       std::vector<Seen>{{"a", 32, 16}, {"b", 0xFFFFFFF0, 0}}},
      {"first offset past the end", MakeShpi(40, 40, "GIMX", {{"a", 0xFFFFFFF0}}),
       std::vector<Seen>{{"----", 24, 16}, {"a", 0xFFFFFFF0, 0}}},
      {"next offset past the end", MakeShpi(48, 48, "GIMX", {{"a", 32}, {"b", 5000}}),
       std::vector<Seen>{{"a", 32, 16}, {"b", 5000, 0}}},
      {"first offset inside the header", MakeShpi(48, 48, "GIMX", {{"a", 4}, {"b", 40}}),
       std::vector<Seen>{{"a", 4, 36}, {"b", 40, 8}}},
      {"two entries at one offset", MakeShpi(48, 48, "GIMX", {{"a", 32}, {"b", 32}}),
       std::vector<Seen>{{"a", 32, 16}, {"b", 32, 16}}},
      {"next offset at the sentinel distance", MakeShpi(64, 64, "GIMX", {{"a", 24}, {"b", 24 + 40000000}}),
       std::vector<Seen>{{"a", 24, 40}, {"b", 24 + 40000000, 0}}},
  };
  for (const Case& c : cases) {
    const auto entries = readshpidir(c.file, "d.fsh");
    ASSERT_EQ(entries.has_value(), c.want.has_value()) << c.what;
    if (!entries) continue;
    EXPECT_EQ(NamesOffsetsSizes(*entries), *c.want) << c.what;
    for (const PackEntry& e : *entries) {
      // An offset may lie far outside the file, so it is first limited to the file's length. For
      // 0xFFFFFFF0 in 48 bytes this reads 48 + size <= 48, which lets only size 0 pass.
      EXPECT_LE(std::min<int64_t>(e.offset, static_cast<int64_t>(c.file.size())) + e.size,
                static_cast<int64_t>(c.file.size()))
          << c.what;
    }
  }
}

TEST(ShpiDirectory, RecordHeaderPastTheEndGivesNoDimensions) {
  Bytes file = MakeShpi(52, 52, "GIMX", {{"a", 32, Header(0x7B, 2, 2)}, {"b", 40}});
  file[40] = 0x7B;  // its header would run 4 bytes past the end
  const auto entries = readshpidir(file, "r.fsh");
  ASSERT_TRUE(entries);
  EXPECT_EQ(NamesOffsetsSizes(*entries), (std::vector<Seen>{{"a", 32, 8}, {"b", 40, 12}}));
  // The entry "a" is given 8 bytes, fewer than the 16 of a header, yet its dimensions are read:
  // what counts is that the header ends within the file, at 48 of 52. The byte set at 40 falls
  // into it as well, but behind width and height.
  EXPECT_EQ((*entries)[0].width, 2);
  EXPECT_EQ((*entries)[0].classes, gfxpak::kEntryImage | gfxpak::kEntryPalettised);
  EXPECT_EQ((*entries)[1].width, -1);
  EXPECT_EQ((*entries)[1].height, -1);
  // From 40 a header would reach to 56. The image class remains, as it comes from the directory ID
  // and the name, while the palettised class would need the type byte.
  EXPECT_EQ((*entries)[1].classes, gfxpak::kEntryImage);
}

// ---------------------------------------------------------------------------
// Files written by other programs.

struct RealShpi {
  const char* path;
  bool packed;
  const char* id;
  std::size_t entries;  // directory entries, the gap not counted
  int64_t gap;          // 0 when there is none
  std::vector<std::string> names;  // the first names in directory order (all, for small files)
  std::map<std::string, std::pair<int, int>> dimensions;  // by name
  std::map<int, int> types;  // record type byte of the directory entries -> count
  int two_by_two = 0;        // entries of 2x2, where the folder's notes count them
};

Bytes LoadReal(const RealShpi& r) {
  Bytes bytes;
  // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot stand in a
  // function that returns one. After a failed read the callers' own checks have to stop the test.
  EXPECT_TRUE(platform::ReadWholeFile(testing_support::RealDataPath(r.path), bytes)) << r.path;
  if (r.packed) bytes = gfxpak::unpackstream(bytes, r.path);
  return bytes;
}

TEST(ShpiDirectory, RealFiles) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  const std::vector<RealShpi> files = {
      {"shpi/AL1.FSH", false, "LN32", 2, 0, {"!pal", "0000"}, {{"0000", {318, 447}}}, {{0x22, 1}, {0x7B, 1}}},
      {"other_streams/AL1.QFS", true, "LN32", 2, 0, {"!pal", "0000"}, {{"0000", {318, 447}}},
       {{0x22, 1}, {0x7B, 1}}},
      {"other_streams/AL2.QFS", true, "LN32", 2, 0, {}, {}, {{0x22, 1}, {0x7B, 1}}},
      {"refpack/AL3.QFS", true, "LN32", 2, 0, {}, {}, {{0x22, 1}, {0x7B, 1}}},
      {"shpi/GTITLE.FSH", false, "LN32", 2, 512, {"bgnd", "!pal"}, {{"bgnd", {640, 480}}}, {{0x7B, 1}, {0x22, 1}}},
      {"shpi/nfs1_jeep_wrap.fsh", false, "WRAP", 8, 0, {"!PAL", "frnt", "rear", "side", "tire", "shad", "bott", "!xxx"},
       {{"frnt", {85, 96}},
        {"rear", {88, 102}},
        {"side", {115, 58}},
        {"tire", {82, 12}},
        {"shad", {46, 9}},
        {"bott", {80, 40}},
        {"!xxx", {256, 1}}},
       {{0x24, 1}, {0x7B, 7}}},
      {"shpi/sc4_0x7b.fsh", false, "G231", 1, 88, {"0000"}, {{"0000", {64, 64}}}, {{0x7B, 1}}},
      {"shpi/sc4_0x7d.fsh", false, "G264", 1, 8, {"28FE"}, {{"28FE", {2, 2}}}, {{0x7D, 1}}},
      {"shpi/sc4_0x7f.fsh", false, "G264", 1, 8, {"0000"}, {{"0000", {2, 2}}}, {{0x7F, 1}}},
      {"shpi/vivianne_test.fsh", false, "GIMX", 1, 0, {"TEST"}, {{"TEST", {3, 3}}}, {{0x7B, 1}}},
      {"refpack/TR020.QFS", true, "GIMX", 210, 0, {}, {}, {{0x7B, 209}, {0x24, 1}}},
      {"refpack/TR000.QFS", true, "GIMX", 176, 0, {}, {}, {{0x7E, 175}, {0x7D, 1}}},
      {"refpack/CIRCUIT.qFS", true, "GIMX", 12, 0, {}, {}, {{0x7D, 10}, {0x78, 2}}},
      {"refpack/tr060_8.qfs", true, "GIMX", 170, 0, {}, {}, {{0x7B, 170}}, 12},
  };
  for (const RealShpi& r : files) {
    SCOPED_TRACE(r.path);
    const Bytes bytes = LoadReal(r);
    ASSERT_TRUE(gfxpak::LooksLikeShpi(bytes));
    gfxpak::ShpiHeader header;
    const auto entries = readshpidir(bytes, r.path, &header);
    ASSERT_TRUE(entries);
    EXPECT_EQ(header.directory_id, r.id);
    EXPECT_EQ(header.total_length, bytes.size());
    EXPECT_EQ(entries->size(), r.entries + (r.gap ? 1 : 0));
    std::vector<PackEntry> listed = *entries;
    if (r.gap) {
      EXPECT_EQ(listed[0].name, "----");
      EXPECT_EQ(listed[0].size, r.gap);
      listed.erase(listed.begin());
    } else {
      EXPECT_NE(listed[0].name, "----");
    }
    for (std::size_t i = 0; i < r.names.size() && i < listed.size(); ++i) EXPECT_EQ(listed[i].name, r.names[i]);

    const bool known = r.id == std::string("GIMX") || r.id == std::string("WRAP");
    std::map<int, int> types;
    int two_by_two = 0;
    for (const PackEntry& e : listed) {
      ++types[bytes[e.offset]];
      if (e.width == 2 && e.height == 2) ++two_by_two;
      // A picture is an image in any pack; the older games' IDs make the
      // other entries not named "!..." images too.
      const bool picture = gfxpak::FindPixelType(bytes[e.offset]) != nullptr;
      EXPECT_EQ((e.classes & gfxpak::kEntryImage) != 0, picture || (known && e.name[0] != '!')) << e.name;
      EXPECT_EQ(e.label, (e.classes & gfxpak::kEntryImage) ? r.id : "") << e.name;
      const auto want = r.dimensions.find(e.name);
      if (want != r.dimensions.end()) {
        EXPECT_EQ(e.width, want->second.first) << e.name;
        EXPECT_EQ(e.height, want->second.second) << e.name;
      }
    }
    EXPECT_EQ(types, r.types);
    if (r.two_by_two) {
      EXPECT_EQ(two_by_two, r.two_by_two);
    }

    // The entries, gap included, tile the file from the directory's end to the
    // total length without holes or overlaps.
    std::vector<PackEntry> by_offset = *entries;
    std::sort(by_offset.begin(), by_offset.end(),
              [](const PackEntry& a, const PackEntry& b) { return a.offset < b.offset; });
    int64_t at = 16 + 8 * static_cast<int64_t>(r.entries);
    for (const PackEntry& e : by_offset) {
      EXPECT_EQ(e.offset, at) << e.name;
      at = e.offset + e.size;
    }
    EXPECT_EQ(at, static_cast<int64_t>(bytes.size()));
  }
}

// A model container that embeds its SHPI packs at non-zero offsets: each is read
// from where it starts, bounded by its own total length.
TEST(ShpiDirectory, RealPacksInsideAModelContainer) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  // LoadReal uses just the path and the packed flag; the other fields are fillers.
  const Bytes bytes = LoadReal({"refpack/dealer2a.crp", true, "", 0, 0, {}, {}, {}});
  int packs = 0;
  std::map<int, int> types;
  // The sum stands on the left because size() - 4 would wrap round to a huge number for fewer than
  // four bytes. The search moves on byte by byte and so assumes no alignment of the packs.
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    if (bytes[at] != 'S' || bytes[at + 1] != 'H' || bytes[at + 2] != 'P' || bytes[at + 3] != 'I') continue;
    // The view starts at the pack, as its offsets count from there, but runs on to the end of the
    // container. The pack's own end is known from its header alone.
    const std::span<const uint8_t> pack = std::span<const uint8_t>(bytes).subspan(at);
    gfxpak::ShpiHeader header;
    const auto entries = readshpidir(pack, "dealer2a.crp", &header);
    ASSERT_TRUE(entries) << at;
    ASSERT_LE(header.total_length, pack.size()) << at;
    ++packs;
    for (const PackEntry& e : *entries) {
      // The gap has no dimensions and its first byte is no record type, so it would upset the
      // checks below.
      if (e.name == "----") continue;
      ASSERT_LE(e.offset + e.size, static_cast<int64_t>(header.total_length)) << at << " " << e.name;
      ++types[pack[e.offset]];
      EXPECT_GT(e.width, 0) << at << " " << e.name;
      EXPECT_GT(e.height, 0) << at << " " << e.name;
    }
  }
  // Had the search found nothing, the checks in the loop would not have run at all; the exact
  // counts rule that out. The five packs hold 15 records together.
  EXPECT_EQ(packs, 5);
  EXPECT_EQ(types, (std::map<int, int>{{0x7D, 5}, {0x7F, 10}}));
}

}  // namespace
