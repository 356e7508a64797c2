#include <formats/picture/pel_reader.h>
#include <platform/bytes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using formats::picture::Colour;
using formats::picture::DecodePel;
using formats::picture::Picture;
using formats::picture::ReadResult;
using Bytes = std::vector<uint8_t>;
using Outcome = ReadResult::Outcome;

// A PEL file: a 54-byte header of which only "PL", the sides (16 bits at 18
// and 22) and the colour count (16 bits at 50) are read; `entries` palette
// entries of blue, green, red and an unused byte; the rows as stored.
Bytes Pel(uint16_t width, uint16_t height, uint16_t colours, const std::vector<Colour>& entries, const Bytes& rows) {
  Bytes pel(54, 0x55);  // not 0, the high halves of the sides and count included: none of it is read
  pel[0] = 'P';
  pel[1] = 'L';
  platform::StoreLE16(&pel[18], width);
  platform::StoreLE16(&pel[22], height);
  platform::StoreLE16(&pel[50], colours);
  for (const Colour& c : entries) pel.insert(pel.end(), {c.b, c.g, c.r, 0x77});
  pel.insert(pel.end(), rows.begin(), rows.end());
  return pel;
}

const Colour kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

Picture Decoded(const Bytes& pel) {
  const ReadResult result = DecodePel(pel);
  EXPECT_EQ(result.outcome, Outcome::kPicture) << result.reason;
  return result.picture;
}

TEST(PelPicture, RowsFollowTheCountedPaletteBottomUpWithoutPadding) {
  // 3 x 2: rows of 3 bytes, not padded to 4; the bottom row first.
  const Bytes pel = Pel(3, 2, 3, {kRed, kGreen, kBlue}, {2, 1, 0, 0, 1, 2});
  EXPECT_EQ(Decoded(pel), (Picture{3, 2, {kRed, kGreen, kBlue}, {0, 1, 2, 2, 1, 0}, {}}));
  // Bytes after the rows are not read.
  Bytes longer = pel;
  longer.push_back(9);
  EXPECT_EQ(Decoded(longer), Decoded(pel));
}

TEST(PelPicture, ThePaletteHasTheCountedColoursAndCoversEveryIndex) {
  std::vector<Colour> all(256, kBlue);
  all[7] = kRed;
  EXPECT_EQ(Decoded(Pel(2, 1, 0, all, {7, 0})), (Picture{2, 1, all, {7, 0}, {}}));  // 0 means 256
  EXPECT_EQ(Decoded(Pel(2, 1, 1, {kRed}, {0, 2})), (Picture{2, 1, {kRed, kBlack, kBlack}, {0, 2}, {}}));
}

TEST(PelPicture, DamagedFilesAreDamagedNeverRead) {
  Bytes huge = Pel(30000, 30000, 1, {kRed}, {});
  huge.resize(100);
  // Within the limits: only the file's size can stop a large allocation.
  Bytes large = Pel(16000, 16000, 1, {kRed}, {});
  large.resize(100);
  const struct {
    Bytes pel;
    std::string what;
  } cases[] = {
      {huge, "30000 x 30000 in 100 bytes"},
      {large, "16000 x 16000 in 100 bytes"},
      {Pel(1, 1, 257, std::vector<Colour>(257), {0}), "257 colours"},
      {Pel(0, 1, 1, {kRed}, {0}), "no width"},
      {Pel(1, 0, 1, {kRed}, {0}), "no height"},
      {Pel(1, 1, 3, {kRed}, {0, 0, 0, 0, 0, 0, 0, 0}), "palette past the end"},
  };
  for (const auto& c : cases) {
    const ReadResult result = DecodePel(c.pel);
    EXPECT_EQ(result.outcome, Outcome::kDamaged) << c.what;
    EXPECT_FALSE(result.reason.empty()) << c.what;
  }
}

TEST(PelPicture, EveryTruncationIsDamaged) {
  const Bytes pel = Pel(3, 2, 2, {kRed, kGreen}, {1, 1, 0, 0, 1, 1});
  ASSERT_EQ(DecodePel(pel).outcome, Outcome::kPicture);
  for (std::size_t size = 0; size < pel.size(); ++size) {
    const Bytes cut(pel.begin(), pel.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(DecodePel(cut).outcome, Outcome::kDamaged) << size << " of " << pel.size() << " bytes";
  }
}

}  // namespace
