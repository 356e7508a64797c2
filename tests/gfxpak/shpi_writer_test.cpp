/*
 * Checks the bytes BuildShpi lays out for a list of items, and the file writeshpi makes from such
 * a list. The layout tests read fields at fixed offsets: the file size at 4, the entry count at 8,
 * the id at 12, then eight bytes an entry, four of name and four of offset. BuildShpi then serves
 * as the reference for writeshpi, whose output is read back, unpacked if need be, and compared
 * whole. The last test goes the other way, from real files through readshpidir back to BuildShpi.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gfxpak/fatal.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_writer.h"
#include "gfxpak/streams.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "gfxpak_test_support.h"
#include "shpi_builder.h"
#include "test_support.h"

namespace {

using gfxpak_test::Printed;

using gfxpak::BuildShpi;
using gfxpak::ShpiItem;
using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;

TEST(ShpiWriter, ThreeItemsArePaddedButTheLast) {
  // Sixteen header bytes and three entries of eight put the first item at 40. Its five bytes end
  // at 45 and the next item moves up to 48; six more end at 54 and the third moves up to 56.
  const Bytes file = BuildShpi({{B("aaaaa"), "one"}, {B("bbbbbb"), "two"}, {B("ccccccc"), "thre"}}, "GIMX");
  // Items at 40, 48 and 56, zero bytes between; 63 bytes in all.
  const Bytes want = shpi_test::Build({{"one", B("aaaaa"), 40}, {"two", B("bbbbbb"), 48}, {"thre", B("ccccccc"), 56}},
                                      {.id = "GIMX", .length = 63});
  EXPECT_EQ(file, want) << testing_support::Hex(file, 100);
}

TEST(ShpiWriter, GapItemHasNoDirectoryEntry) {
  const Bytes gap(12, 0xEE);
  // An item named "----" puts its bytes in the file without an entry, so the data starts at 16 + 8
  // = 24. The 12 gap bytes fill 24 to 35, which leaves "img" at 36, a multiple of four already.
  const Bytes file = BuildShpi({{gap, "----"}, {B("abcd"), "img"}}, "WRAP");
  // A wrong size has to stop the test, as the checks below read at fixed offsets up to byte 35.
  ASSERT_EQ(file.size(), 16u + 8 + 12 + 4);
  EXPECT_EQ(platform::LoadLE32(file.data() + 4), file.size());
  EXPECT_EQ(platform::LoadLE32(file.data() + 8), 1u);
  EXPECT_EQ(platform::LoadLE32(file.data() + 20), 36u);
  EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 36), gap);

  // The reader reports the bytes no entry covers under the same "----" name, so a listed file can
  // be handed back to BuildShpi without losing its gaps.
  const auto entries = gfxpak::readshpidir(file, "w.fsh");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "----");
  EXPECT_EQ((*entries)[0].size, 12);
  EXPECT_EQ((*entries)[1].name, "img");
  EXPECT_EQ((*entries)[1].size, 4);
}

// Names are four bytes: shorter ones padded with zero bytes, longer ones cut;
// empty items still get their directory entry and aligned offsets.
TEST(ShpiWriter, NamesAndEmptyItems) {
  const Bytes file = BuildShpi({{{}, "a"}, {B("x"), "toolong"}, {{}, ""}}, "G");
  EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 16), B({'G', 0, 0, 0}));
  EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 20), B({'a', 0, 0, 0}));
  EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 28), B("tool"));
  EXPECT_EQ(Bytes(file.begin() + 32, file.begin() + 36), B({0, 0, 0, 0}));
  // Three entries end at 40. The empty first item takes no room, so the second starts at 40 too;
  // its single byte ends at 41 and the third item goes to 44. The padding is written although that
  // item is empty, so the file has 44 bytes and not 41.
  EXPECT_EQ(platform::LoadLE32(file.data() + 20), 40u);
  EXPECT_EQ(platform::LoadLE32(file.data() + 28), 40u);
  EXPECT_EQ(platform::LoadLE32(file.data() + 36), 44u);
  EXPECT_EQ(file.size(), 44u);
  EXPECT_EQ(BuildShpi({}, "GIMX").size(), 16u);
}

TEST(ShpiWriter, WritesPlainAndPackedFiles) {
  TempDir dir;
  const std::vector<ShpiItem> items = {{B("abcdefgh"), "one"}, {B("ijkl"), "two"}};
  const Bytes built = BuildShpi(items, "GIMX");
  for (const int flags : {0, gfxpak::kShpiPackWhole}) {
    for (const bool real : {false, true}) {
      const std::string path = dir.File("out" + std::to_string(flags) + std::to_string(real) + ".fsh");
      Printed printed;
      gfxpak::writeshpi(items, "GIMX", path, flags, real, printed.get());
      Bytes written;
      ASSERT_TRUE(platform::ReadWholeFile(path, written));
      if (flags & gfxpak::kShpiPackWhole) {
        // unpackstream ends with a fatal error on bytes it does not recognise, so the kind is
        // checked first.
        ASSERT_TRUE(gfxpak::IsRecognisedStream(written));
        EXPECT_EQ(written[0], gfxpak::kRefPackKind);
        written = gfxpak::unpackstream(written, path);
      }
      EXPECT_EQ(written, built) << flags << real;
      const std::string done = path + " successfully created\n";
      const std::string text = printed.Text();
      ASSERT_GE(text.size(), done.size());
      EXPECT_EQ(text.substr(text.size() - done.size()), done);
      // Lines printed before the closing message are tolerated for a packed file; a plain one must
      // print nothing else.
      if (!(flags & gfxpak::kShpiPackWhole)) {
        EXPECT_EQ(text, done);
      }
    }
  }
}

TEST(ShpiWriter, ReadOnlyNoteAndUnwritableFile) {
  TempDir dir;
  const std::vector<ShpiItem> items = {{B("abcd"), "one"}};
  const std::string locked = dir.File("locked.fsh");
  ASSERT_TRUE(platform::WriteWholeFile(locked, B("old")));
  ASSERT_TRUE(platform::SetReadOnly(locked));
  Printed printed;
  gfxpak::writeshpi(items, "GIMX", locked, 0, false, printed.get());
  EXPECT_EQ(printed.Text(), "'" + locked + "': removed read-only flag\n" + locked + " successfully created\n");
  Bytes written;
  ASSERT_TRUE(platform::ReadWholeFile(locked, written));
  EXPECT_EQ(written, BuildShpi(items, "GIMX"));

  // The folders no/such are not there, so opening fails. The error must come before anything is
  // printed, and no file may be left behind.
  const std::string nowhere = dir.File("no/such/folder.fsh");
  Printed failed;
  try {
    gfxpak::writeshpi(items, "GIMX", nowhere, 0, false, failed.get());
    ADD_FAILURE() << "no fatal error";
  } catch (const gfxpak::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "couldn't open '" + nowhere + "' for writing\n");
  }
  EXPECT_EQ(failed.Text(), "");
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// Every SHPI file of the real-data folder, rebuilt from its listed entries,
// comes out byte for byte as it was: the writer's layout is the one these
// files were written with.
TEST(ShpiWriter, RealFilesRebuildUnchanged) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  for (const char* name : {"shpi/AL1.FSH", "shpi/GTITLE.FSH", "shpi/nfs1_jeep_wrap.fsh", "shpi/sc4_0x7b.fsh",
                           "shpi/sc4_0x7d.fsh", "shpi/sc4_0x7f.fsh", "shpi/vivianne_test.fsh", "refpack/TR020.QFS"}) {
    SCOPED_TRACE(name);
    Bytes bytes;
    ASSERT_TRUE(platform::ReadWholeFile(testing_support::RealDataPath(name), bytes));
    // From here on the unpacked form counts: the entry offsets index into it, and the rebuilt file
    // is compared with it.
    if (gfxpak::IsRecognisedStream(bytes)) bytes = gfxpak::unpackstream(bytes, name);
    gfxpak::ShpiHeader header;
    const auto entries = gfxpak::readshpidir(bytes, name, &header);
    ASSERT_TRUE(entries);
    std::vector<ShpiItem> items;
    // The order of the entries must be kept, because BuildShpi places the items in list order.
    for (const auto& e : *entries) {
      items.push_back({Bytes(bytes.begin() + e.offset, bytes.begin() + e.offset + e.size), e.name});
    }
    EXPECT_EQ(BuildShpi(items, header.directory_id), bytes);
  }
}

}  // namespace
