// Archives written by the games' makers and by other archive tools.

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>

#include "impbig/eabig.h"
#include "platform/file.h"
#include "recorder.h"
#include "test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::RealDataPath;
using testing_support::TempDir;

// Runs the archive class on real archives, and skips when that data is not there. Each table row
// pairs a file with the number of entries Open must find in it. Two tests walk the table on
// writable copies: one exports every entry and checks its size, the other compares names and
// contents before and after a rebuild. The remaining test reads straight from the data folder and
// covers one packed entry and one refused header.
struct Known {
  const char* file;
  int entries;
};

const Known kArchives[] = {
    {"big/nfs3_car.viv", 16},       {"big/CARDATA.VIV", 127},        {"big/opensage_test.big", 2},
    {"big/finalbig_test01.big", 1}, {"big/unvivtool_car_out.viv", 4}, {"big/vivianne_test.viv", 1},
};

// A writable copy of a real file: the shared folder is read-only.
bool CopyWritable(const std::string& from, const std::string& to) {
  // The loops reuse one destination name, and a read-only file left there would block the
  // overwrite.
  if (std::filesystem::exists(to) && !platform::ClearReadOnly(to)) return false;
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  // The copy can take over the read-only state of its source, which would make a rebuild fail.
  return !ec && platform::ClearReadOnly(to);
}

TEST(EABigRealData, OpensListsAndExportsEveryEntry) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  TempDir dir;
  for (const Known& k : kArchives) {
    const std::string copy = dir.File("archive.big");
    ASSERT_TRUE(CopyWritable(RealDataPath(k.file), copy));
    // Declared inside the loop so that the archive is closed before the next round overwrites the
    // copy.
    impbig::EABig big;
    big_test::Recorder log(big);
    ASSERT_TRUE(big.Open(copy)) << k.file << ": " << log.Last();
    ASSERT_EQ(big.EntryCount(), k.entries) << k.file;
    for (int i = 0; i < big.EntryCount(); ++i) {
      const std::string out = dir.File("entry.bin");
      ASSERT_TRUE(big.ExportEntry(i, out)) << k.file << " " << big.EntryAt(i).name << ": " << log.Last();
      Bytes bytes;
      ASSERT_TRUE(platform::ReadWholeFile(out, bytes));
      const impbig::BigEntry& e = big.EntryAt(i);
      // Export writes packed entries unpacked, so unpackedSize counts where it is above zero and
      // the stored size elsewhere.
      EXPECT_EQ(bytes.size(), static_cast<std::size_t>(e.unpackedSize > 0 ? e.unpackedSize : e.size)) << e.name;
    }
  }
}

TEST(EABigRealData, PackedEntryAndOtherMagic) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  TempDir dir;
  impbig::EABig big;
  ASSERT_TRUE(big.Open(RealDataPath("big/nfs3_car.viv")));
  const int dash = big.GetEntry("DASH.QFS");
  // GetEntry gives a negative number for a name it does not find, which must not be used as an
  // index.
  ASSERT_GE(dash, 0);
  EXPECT_EQ(big.EntryAt(dash).unpackedSize, 1615856);
  ASSERT_TRUE(big.ExportEntry(dash, dir.File("dash.fsh")));
  Bytes shpi;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("dash.fsh"), shpi));
  // The signature shows that real unpacked content came out, not just a file of some size.
  EXPECT_EQ(std::string(shpi.begin(), shpi.begin() + 4), "SHPI");

  big_test::Recorder log(big);
  EXPECT_FALSE(big.Open(RealDataPath("big/pybig_test_big4.big")));
  EXPECT_EQ(log.Last(), "error: " + RealDataPath("big/pybig_test_big4.big") + " has a invalid header");
}

TEST(EABigRealData, RebuildKeepsEveryEntry) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  TempDir dir;
  for (const Known& k : kArchives) {
    const std::string copy = dir.File("rebuilt.viv");
    ASSERT_TRUE(CopyWritable(RealDataPath(k.file), copy));
    // Some archives hold the same name twice: compare (name, content) lists.
    std::vector<std::pair<std::string, Bytes>> before;
    {
      impbig::EABig big;
      ASSERT_TRUE(big.Open(copy));
      for (int i = 0; i < big.EntryCount(); ++i) {
        ASSERT_TRUE(big.ExportEntry(i, dir.File("e.bin")));
        before.emplace_back(big.EntryAt(i).name, Bytes());
        ASSERT_TRUE(platform::ReadWholeFile(dir.File("e.bin"), before.back().second));
      }
      ASSERT_TRUE(big.Rebuild()) << k.file;
    }
    impbig::EABig big;
    ASSERT_TRUE(big.Open(copy)) << k.file;
    std::vector<std::pair<std::string, Bytes>> after;
    for (int i = 0; i < big.EntryCount(); ++i) {
      EXPECT_EQ(big.EntryAt(i).offset % 16, 0) << k.file;
      ASSERT_TRUE(big.ExportEntry(i, dir.File("e.bin")));
      after.emplace_back(big.EntryAt(i).name, Bytes());
      ASSERT_TRUE(platform::ReadWholeFile(dir.File("e.bin"), after.back().second));
    }
    // Rebuild reorders the entries, so both lists are sorted by name and then by content. That
    // also pairs up entries with equal names.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    // Compared as a plain condition so that a failure does not print the binary contents.
    EXPECT_TRUE(after == before) << k.file;
  }
}

}  // namespace
