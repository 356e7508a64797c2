// The kinds gfxpak writes, read back by their own readers: each builder lays
// out the table its kind's header describes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gfxpak/pack_kind_c0fb.h"
#include "gfxpak/pack_kind_fst.h"
#include "platform/bytes.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;

// The two entries BuiltTablesReadBack writes, as read back from `pack`: the
// first's data at `data_start`, the second's `second_at` bytes further.
void ExpectEntries(const std::optional<std::vector<gfxpak::PackEntry>>& entries, const Bytes& pack,
                   int64_t data_start, int64_t second_at) {
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "first.bin");
  EXPECT_EQ((*entries)[0].offset, data_start);
  EXPECT_EQ((*entries)[0].size, 5);
  EXPECT_EQ((*entries)[1].name, "second");
  EXPECT_EQ((*entries)[1].offset, data_start + second_at);
  ASSERT_EQ((*entries)[1].size, 3);
  EXPECT_EQ(Bytes(pack.begin() + data_start + second_at, pack.begin() + data_start + second_at + 3), B("abc"));
}

TEST(PackKindLayout, BuiltTablesReadBack) {
  // One entry of new data, one out of the old pack's bytes.
  const Bytes original = B("..abc..");
  const std::vector<gfxpak::PackTableEntry> table = {{"first.bin", -1, 5, B("hello")}, {"second", 2, 3, {}}};
  const std::vector<const gfxpak::PackTableEntry*> kept = {&table[0], &table[1]};
  gfxpak::SilentReporter quiet;
  const Bytes fst = gfxpak::BuildFst(kept, original, quiet);
  const Bytes c0fb = gfxpak::BuildC0fb(kept, original, quiet);

  // FST: a record per entry and one more; the first offset where the records
  // end, the last the pack's length; the data back to back.
  const std::size_t fst_table = gfxpak::kFstHeaderSize + 3 * gfxpak::kFstRecordSize;
  ASSERT_EQ(fst.size(), fst_table + 5 + 3);
  EXPECT_EQ(platform::LoadLE32(&fst[gfxpak::kFstCountField]), 3u);
  EXPECT_EQ(platform::LoadLE32(&fst[gfxpak::kFstHeaderSize + 2 * gfxpak::kFstRecordSize]), fst.size());
  EXPECT_TRUE(gfxpak::LooksLikeFst(fst, fst.size()));
  EXPECT_FALSE(gfxpak::IsCutShortFst(fst));
  ExpectEntries(gfxpak::ScanFst(fst, "p"), fst, static_cast<int64_t>(fst_table), 5);

  // C0FB: the table (6, then 6 and the name and a zero byte per entry) and each
  // entry's data padded to 4.
  const std::size_t c0fb_table = 36;  // 6 + 16 + 13, padded
  ASSERT_EQ(c0fb.size(), c0fb_table + 8 + 4);
  EXPECT_EQ(platform::LoadBE16(&c0fb[gfxpak::kC0fbTableLengthField]), c0fb_table - gfxpak::kC0fbTableLengthFrom);
  EXPECT_TRUE(gfxpak::LooksLikeC0fb(c0fb));
  EXPECT_FALSE(gfxpak::IsCutShortC0fb(c0fb));
  ExpectEntries(gfxpak::ScanC0fb(c0fb, "p"), c0fb, static_cast<int64_t>(c0fb_table), 8);
}

}  // namespace
