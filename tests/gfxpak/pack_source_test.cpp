// A pack read as needed gives the bytes a pack held whole gives, wherever the
// reads fall; and a pack rewritten as it is built, copied from the old file,
// is the pack built in memory, byte for byte.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gfxpak/pack_kinds.h"
#include "gfxpak/pack_sink.h"
#include "gfxpak/pack_source.h"
#include "gfxpak/pack_update.h"
#include "gfxpak/reporter.h"
#include "gfxpak_test_support.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

using gfxpak::PackSource;
using testing_support::Bytes;
using testing_support::TempDir;

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131) ^ (i >> 9));
  return bytes;
}

Bytes Part(const Bytes& bytes, uint64_t offset, uint64_t length) {
  offset = std::min<uint64_t>(offset, bytes.size());
  length = std::min<uint64_t>(length, bytes.size() - offset);
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

TEST(PackSource, AFileGivesWhatTheBytesGiveWhereverTheReadsFall) {
  TempDir dir;
  // Past a few read windows and a copy block, not a multiple of either.
  const Bytes bytes = Pattern((std::size_t{3} << 20) + 12345);
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("p.big"), bytes));
  std::optional<PackSource> file = PackSource::OpenFile(dir.File("p.big"));
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->on_disk());
  const PackSource memory(bytes);
  EXPECT_EQ(file->size(), bytes.size());

  struct Read {
    uint64_t offset, length;
  };
  // In one window, across its end, backwards, large, at and past the end.
  for (const Read r : {Read{0, 16}, Read{10, 100}, Read{4090, 20}, Read{100, 5000}, Read{0, 8}, Read{5, 2u << 20},
                       Read{bytes.size() - 3, 10}, Read{bytes.size(), 4}, Read{bytes.size() + 7, 4}, Read{77, 0}}) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.length));
    const std::span<const uint8_t> from_file = file->Read(r.offset, r.length);
    EXPECT_EQ(Bytes(from_file.begin(), from_file.end()), Part(bytes, r.offset, r.length));
    EXPECT_EQ(file->Copy(r.offset, r.length), Part(bytes, r.offset, r.length));
    EXPECT_EQ(memory.Copy(r.offset, r.length), Part(bytes, r.offset, r.length));
  }

  // Copied to a file a block at a time, after bytes written before.
  platform::File out;
  ASSERT_TRUE(out.Open(dir.File("out"), "wb"));
  ASSERT_TRUE(out.Write(Bytes{'h', 'i'}));
  ASSERT_TRUE(file->CopyTo(999, bytes.size() - 1000, out));
  ASSERT_TRUE(out.Write(Bytes{'!'}));
  ASSERT_TRUE(out.Close());
  Bytes expected{'h', 'i'};
  const Bytes middle = Part(bytes, 999, bytes.size() - 1000);
  expected.insert(expected.end(), middle.begin(), middle.end());
  expected.push_back('!');
  Bytes written;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("out"), written));
  EXPECT_EQ(written, expected);

  // Compared a block at a time: one byte apart anywhere is a difference.
  EXPECT_TRUE(file->SameBytes(0, memory, 0, bytes.size()));
  EXPECT_TRUE(file->SameBytes(100, *file, 100, 3 << 19));
  for (const std::size_t changed : {std::size_t{0}, std::size_t{4096}, std::size_t{(1 << 20) + 1}, bytes.size() - 1}) {
    Bytes other = bytes;
    other[changed] ^= 1;
    EXPECT_FALSE(file->SameBytes(0, PackSource(other), 0, bytes.size())) << changed;
  }
  EXPECT_FALSE(file->SameBytes(1, memory, 0, bytes.size()));  // runs past the end

  // Worked on as a whole: the file is read once and held from then on.
  EXPECT_EQ(Bytes(file->Whole().begin(), file->Whole().end()), bytes);
  EXPECT_FALSE(file->on_disk());
}

TEST(PackSource, APackCutShortWhileItIsReadIsAReadError) {
  TempDir dir;
  const Bytes bytes = Pattern(100000);
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("p.big"), bytes));
  std::optional<PackSource> file = PackSource::OpenFile(dir.File("p.big"));
  ASSERT_TRUE(file.has_value());
  std::filesystem::resize_file(dir.File("p.big"), 50000);
  EXPECT_EQ(gfxpak_test::FatalOf([&] { file->Read(60000, 10); }), "read error while reading from packfile\n");
  EXPECT_EQ(gfxpak_test::FatalOf([&] { file->Copy(0, 100000); }), "read error while reading from packfile\n");
  // Not a regular file: nothing to read as a pack.
  EXPECT_FALSE(PackSource::OpenFile(dir.path().string()).has_value());
  EXPECT_FALSE(PackSource::OpenFile(dir.File("missing")).has_value());
}

TEST(PackSource, ARewriteStreamedFromTheFileIsTheRewriteBuiltInMemory) {
  TempDir dir;
  // Entries of odd lengths (padding), one replaced, one deleted, one added.
  std::vector<gfxpak::PackTableEntry> table;
  Bytes original;
  for (int i = 0; i < 6; ++i) {
    const Bytes data = Pattern(static_cast<std::size_t>(1000 * i + i % 3));
    table.push_back({"entry" + std::to_string(i), static_cast<int64_t>(original.size()),
                     static_cast<int64_t>(data.size()), {}, false});
    original.insert(original.end(), data.begin(), data.end());
  }
  table[1] = {table[1].name, -1, 3, Bytes{1, 2, 3}, false};
  table[4].deleted = true;
  table.push_back({"added", -1, 5, Bytes{9, 8, 7, 6, 5}, false});
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("old"), original));

  for (const gfxpak::PackKind kind : {gfxpak::PackKind::kBig, gfxpak::PackKind::kC0fb, gfxpak::PackKind::kFst}) {
    SCOPED_TRACE(static_cast<int>(kind));
    gfxpak_test::Printed in_memory;
    const Bytes built = gfxpak::BuildPack(kind, table, original, in_memory.get());

    std::optional<PackSource> old = PackSource::OpenFile(dir.File("old"));
    ASSERT_TRUE(old.has_value());
    platform::File out;
    ASSERT_TRUE(out.Open(dir.File("new"), "wb"));
    gfxpak::FileSink sink(out);
    gfxpak_test::Printed streamed;
    gfxpak::WritePack(kind, table, *old, sink, streamed.get());
    ASSERT_TRUE(sink.Finish());
    ASSERT_TRUE(out.Close());
    Bytes written;
    ASSERT_TRUE(platform::ReadWholeFile(dir.File("new"), written));
    EXPECT_EQ(written, built);
    EXPECT_EQ(streamed.Text(), in_memory.Text());
  }
}

}  // namespace
