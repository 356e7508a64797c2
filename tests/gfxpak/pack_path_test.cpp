// Pack-file paths opened through nested and packed containers, with the
// messages each failure prints, and entries read as the commands read them.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "codec/packed_stream.h"
#include "formats/big/big_writer.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_path.h"
#include "platform/file.h"
#include "gfxpak_test_support.h"
#include "test_support.h"

namespace {

using gfxpak_test::Printed;
using gfxpak_test::FatalOf;

using gfxpak::OpenedPack;
using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;

// Writes small BIG archives into a temporary directory and opens them with backslash paths that
// lead through containers inside containers, packed or not. The first tests check the path
// reached, the order of the listing, and the text and failure values reported on the way. The
// others go on to the entries: EntryLength for listing, LoadEntry for the unpacked bytes,
// EntryReader for reading within bytes already in memory. Failures to find or scan a pack return
// nothing and are recorded by Printed; fatal ones go through FatalOf, which gives back their text.
Bytes Big(const std::vector<std::pair<std::string, Bytes>>& items) {
  std::vector<formats::big::Piece> pieces;
  for (const auto& [name, data] : items) pieces.emplace_back(name, data);
  return formats::big::BuildArchive(pieces);  // in the order given
}

// Packs its own copy, so the caller's bytes stay as they were. The check is an EXPECT because
// ASSERT cannot be used in a function that returns a value.
Bytes Packed(Bytes data) {
  EXPECT_TRUE(codec::Pack(data));
  return data;
}

std::vector<std::string> Names(const OpenedPack& pack) {
  std::vector<std::string> names;
  for (const auto& e : pack.entries) names.push_back(e.name);
  return names;
}

TEST(PackPath, NestedAndPackedContainers) {
  TempDir dir;
  const Bytes inner = Big({{"zeta.bin", B("zzz")}, {"Alpha.bin", B("aaaa")}, {"mid.bin", Packed(B("packed entry"))}});
  const Bytes middle = Packed(Big({{"inner.viv", inner}, {"other", B("o")}}));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("outer.viv"), Big({{"middle.viv", middle}})));
  const std::string root = dir.File("outer.viv");

  Printed printed;
  // The path asks for MIDDLE.VIV and the result says middle.viv: the name is matched despite its
  // case and the stored spelling is kept. The true asks for entries sorted by name; with false,
  // further down, they come in table order, zeta.bin first.
  const std::optional<OpenedPack> pack = gfxpak::OpenPackPath(root + "\\MIDDLE.VIV\\inner.viv", true, printed.get());
  ASSERT_TRUE(pack.has_value());
  EXPECT_EQ(printed.Text(), "pack file '" + root + "' opened\n");
  EXPECT_EQ(pack->path, root + "\\middle.viv\\inner.viv");
  EXPECT_EQ(Names(*pack), (std::vector<std::string>{"Alpha.bin", "mid.bin", "zeta.bin"}));
  for (const auto& e : pack->entries) EXPECT_EQ(e.container, pack->path);
  bool packed = false;
  EXPECT_EQ(gfxpak::LoadEntry(*pack, pack->entries[1], &packed), B("packed entry"));
  EXPECT_TRUE(packed);
  EXPECT_EQ(gfxpak::LoadEntry(*pack, pack->entries[0], &packed), B("aaaa"));
  // The flag is still true from the load before, so LoadEntry has to clear it for an entry stored
  // plain.
  EXPECT_FALSE(packed);

  const std::optional<OpenedPack> stored = gfxpak::OpenPackPath(root + "\\middle.viv", false, printed.get());
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->packed);
  EXPECT_EQ(Names(*stored), (std::vector<std::string>{"inner.viv", "other"}));
  const std::optional<OpenedPack> in_order = gfxpak::OpenPackPath(root + "\\middle.viv\\inner.viv", false, printed.get());
  ASSERT_TRUE(in_order.has_value());
  EXPECT_EQ(Names(*in_order), (std::vector<std::string>{"zeta.bin", "Alpha.bin", "mid.bin"}));
}

// A pack whose one entry is no pack, and a file that is no pack at all.
void WriteFailureFixtures(const TempDir& dir) {
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("a.viv"), Big({{"x.bin", B("not a pack")}})));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("plain.txt"), B("just text")));
}

TEST(PackPath, FailuresSayWhere) {
  TempDir dir;
  WriteFailureFixtures(dir);
  const std::string a = dir.File("a.viv");
  struct Case {
    std::string path;
    std::string printed;
  };
  // What cannot be scanned is called a packfile when it is the file on disk and a directory when
  // it is an entry inside one.
  const Case cases[] = {
      {dir.File("plain.txt"), "pack file '" + dir.File("plain.txt") + "' opened\ncouldn't scan packfile '" +
                                  dir.File("plain.txt") + "'\n"},
      {a + "\\y.bin", "pack file '" + a + "' opened\ncouldn't find 'y.bin' inside '" + a + "'\n"},
      {a + "\\x.bin", "pack file '" + a + "' opened\ncouldn't scan directory '" + a + "\\x.bin'\n"},
  };
  for (const Case& c : cases) {
    Printed printed;
    EXPECT_FALSE(gfxpak::OpenPackPath(c.path, true, printed.get()).has_value()) << c.path;
    EXPECT_EQ(printed.Text(), c.printed);
  }
  Printed printed;
  // A missing file is fatal instead, and its message carries the whole path asked for, not just
  // the part naming the file.
  const std::string missing = dir.File("none.viv") + "\\x\\y";
  EXPECT_EQ(FatalOf([&] { gfxpak::OpenPackPath(missing, true, printed.get()); }),
            "couldn't open pack file '" + missing + "'\n");
}

// The same failures as values: what went wrong and what it concerns, whatever
// the command layer makes of them.
TEST(PackPath, FailuresAreValues) {
  TempDir dir;
  WriteFailureFixtures(dir);
  const std::string a = dir.File("a.viv");
  struct Case {
    std::string path;
    gfxpak::Failure failure;
    std::string subject;
    std::string detail;
  };
  // Only kNotInside has two things to tell, the name sought and the container searched; the other
  // two leave the detail empty.
  const Case cases[] = {
      {dir.File("plain.txt"), gfxpak::Failure::kCannotScanPack, dir.File("plain.txt"), ""},
      {a + "\\y.bin", gfxpak::Failure::kNotInside, "y.bin", a},
      {a + "\\x.bin", gfxpak::Failure::kCannotScanDirectory, a + "\\x.bin", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Printed printed;
    EXPECT_FALSE(gfxpak::OpenPackPath(c.path, true, printed.get()).has_value());
    EXPECT_TRUE(printed.failed());
    ASSERT_EQ(printed.failures().size(), 1u);
    EXPECT_EQ(printed.failures()[0].failure, c.failure);
    EXPECT_EQ(printed.failures()[0].subject, c.subject);
    EXPECT_EQ(printed.failures()[0].detail, c.detail);
  }
}

// A BIG archive whose rows all point at the same bytes, as archives that
// share one stream between many names do, and a row of its own (one zero byte).
Bytes Aliases(int rows, const Bytes& shared) {
  const auto size = static_cast<int64_t>(shared.size());
  const auto fill = [&](formats::big::TableWriter& table, int64_t data) {
    for (int i = 0; i < rows; ++i) {
      std::string name = "r";  // appended, not "r" + ...: mingw's -Wrestrict takes that for an overlap
      name += std::to_string(1000 + i);
      table.Add(name, data, size);
    }
    table.Add("solo", data + size, 1);
  };
  // The rows need the data's offset, which is the table's length, known only once the rows are
  // added. So they are added twice, first with offset 0 just to measure; this works as long as the
  // offsets' values do not change the length.
  formats::big::TableWriter sizing;
  fill(sizing, 0);
  const int64_t data = sizing.length();
  formats::big::TableWriter table;
  fill(table, data);
  Bytes out = table.Finish(data + size + 1);
  out.insert(out.end(), shared.begin(), shared.end());
  out.push_back(0);
  return out;
}

TEST(PackPath, ListedLengthsComeFromTheStreamHeader) {
  // Declares 1000 bytes and holds three: loading it is fatal, listing it is not.
  const Bytes corrupt = B({0x10, 0xFB, 0x00, 0x03, 0xE8, 0xFF, 'a', 'b', 'c'});
  // Only a header, whose 01 00 00 declares 65536 bytes, with no stream behind it: enough for
  // listing, which does not decode.
  const Bytes huffman_header = B({0x30, 0xFB, 0x01, 0x00, 0x00});
  Bytes bytes = corrupt;
  bytes.insert(bytes.end(), huffman_header.begin(), huffman_header.end());
  bytes.insert(bytes.end(), {'p', 'l', 'a', 'i', 'n'});
  OpenedPack pack;
  pack.source = gfxpak::PackSource::Holding(bytes);
  gfxpak::PackEntry refpack, huffman, plain;
  refpack.name = "refpack";
  refpack.size = static_cast<int64_t>(corrupt.size());
  huffman.name = "huffman";
  huffman.offset = refpack.size;
  huffman.size = 5;
  plain.name = "plain";
  plain.offset = huffman.offset + 5;
  plain.size = 5;
  pack.entries = {refpack, huffman, plain};
  // The corrupt entry takes 9 bytes but lists as 1000, from the 00 03 E8 in its header. Loading
  // does decode: 0xFF ends a RefPack stream after three literal bytes, and 3 is not 1000, hence
  // the fatal error below.
  EXPECT_EQ(gfxpak::EntryLength(pack, refpack), 1000);
  EXPECT_EQ(gfxpak::EntryLength(pack, huffman), 65536);
  EXPECT_EQ(gfxpak::EntryLength(pack, plain), 5);
  EXPECT_EQ(FatalOf([&] { gfxpak::LoadEntry(pack, refpack); }),
            "file 'refpack' is corrupt (packed stream does not decode to its declared size)");
}

TEST(PackPath, AStreamSharedByManyRowsIsUnpackedOnce) {
  TempDir dir;
  Bytes data(4096);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 / 100);
  const Bytes stream = Packed(data);
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("alias.viv"), Aliases(3, stream)));
  Printed printed;
  const std::optional<OpenedPack> pack = gfxpak::OpenPackPath(dir.File("alias.viv"), true, printed.get());
  ASSERT_TRUE(pack.has_value());
  ASSERT_EQ(Names(*pack), (std::vector<std::string>{"r1000", "r1001", "r1002", "solo"}));
  for (const auto& e : pack->entries) EXPECT_EQ(gfxpak::EntryLength(*pack, e), e.name == "solo" ? 1 : 4096);

  // The first row unpacks the stream and keeps it for the others; the last
  // takes it, and nothing stays behind.
  bool packed = false;
  EXPECT_EQ(gfxpak::LoadEntry(*pack, pack->entries[0], &packed), data);
  EXPECT_TRUE(packed);
  // The loads from here on must keep their order, since what is kept depends on which rows of the
  // stream have been loaded. kept_bytes counts the 4096 unpacked bytes, not the packed stream's.
  EXPECT_EQ(pack->shared.kept.size(), 1u);
  EXPECT_EQ(pack->shared.kept_bytes, data.size());
  EXPECT_EQ(gfxpak::LoadEntry(*pack, pack->entries[3]), B({0}));
  EXPECT_EQ(gfxpak::LoadEntry(*pack, pack->entries[1]), data);
  EXPECT_EQ(pack->shared.kept.size(), 1u);
  EXPECT_EQ(gfxpak::LoadEntry(*pack, pack->entries[2]), data);
  EXPECT_TRUE(pack->shared.kept.empty());
  EXPECT_EQ(pack->shared.kept_bytes, 0u);
  // Loaded again after all that: unpacked afresh.
  EXPECT_EQ(gfxpak::LoadEntry(*pack, pack->entries[0]), data);
  // Each row has had its turn by now, so this load keeps nothing for later ones.
  EXPECT_TRUE(pack->shared.kept.empty());
}

TEST(PackPath, EntryReader) {
  const std::vector<uint8_t> data = B("0123456789");
  gfxpak::EntryReader reader = gfxpak::EntryReader::openlist(&data);
  uint8_t buffer[8];
  reader.seeklist(7, SEEK_SET);
  EXPECT_EQ(reader.readlist(buffer, 8), 3);
  // The buffer is not initialised, so the five zeros have to come from readlist, which clears what
  // it could not fill.
  EXPECT_EQ(Bytes(buffer, buffer + 8), B({'7', '8', '9', 0, 0, 0, 0, 0}));
  EXPECT_EQ(reader.readlist(buffer, 8), 0);
  // A relative seek that would go below 0, here 10 - 100, stops at 0, while the absolute seek to
  // -1 is fatal.
  reader.seeklist(-100, SEEK_CUR);
  EXPECT_EQ(reader.position(), 0);
  EXPECT_EQ(FatalOf([&] { reader.seeklist(-1, SEEK_SET); }), "seeklist SEEK_SET<0");
  EXPECT_EQ(FatalOf([&] { reader.readlist(buffer, -1); }), "lenght<0");
  // Seeking past the end is allowed and only the read fails. At 10, exactly the end, a read gave 0
  // bytes; at 11 it is fatal.
  reader.seeklist(11, SEEK_SET);
  EXPECT_EQ(FatalOf([&] { reader.readlist(buffer, 1); }), "seek out of file size");
  EXPECT_EQ(FatalOf([] { gfxpak::EntryReader::openlist(nullptr); }), "openlist() zero list");
}

}  // namespace
