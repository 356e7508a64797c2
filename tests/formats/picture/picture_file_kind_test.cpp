#include <formats/picture/jpeg_reader.h>
#include <formats/picture/picture_file_kind.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using formats::picture::PictureFileKind;
using formats::picture::PictureFileSignature;
using formats::picture::PictureFileSignatures;
using formats::picture::RecognisePictureFile;
using Bytes = std::vector<uint8_t>;
using Kind = PictureFileKind;

Bytes B(std::string text) { return Bytes(text.begin(), text.end()); }
Bytes IffOf(std::string type) { return B(std::string("FORM\0\0\0\x10", 8) + type); }

struct Case {
  Bytes bytes;
  std::optional<Kind> kind;
};

// Each kind's shortest signature, what falls one byte short or one byte wrong,
// and signatures followed by another kind's.
const Case kCases[] = {
    {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Kind::kPng},
    {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, std::nullopt},
    {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\r'}, std::nullopt},
    {B("BM"), Kind::kBmp},
    {B("B"), std::nullopt},
    {B("bm"), std::nullopt},
    {{0x0A, 0x05}, Kind::kPcx},
    {{0x0A}, std::nullopt},
    {{0x0A, 0x03}, std::nullopt},
    {B("GIF87a"), Kind::kGif},
    {B("GIF89a"), Kind::kGif},
    {B("GIF89"), std::nullopt},
    {B("GIF88a"), std::nullopt},
    {{0xFF, 0xD8}, Kind::kJpeg},
    {{0xFF, 0xD8, 0x00}, Kind::kJpeg},  // not LooksLikeJpeg, which wants 0xFF next
    {{0xFF}, std::nullopt},
    {{0xFF, 0xD9}, std::nullopt},
    {IffOf("ILBM"), Kind::kIff},
    {IffOf("ILB"), std::nullopt},
    {IffOf("PBM "), std::nullopt},
    {B("PL"), Kind::kPel},
    {B("P"), std::nullopt},
    {B("DDS "), Kind::kDds},
    {B("DDS"), std::nullopt},
    {B("DDS_"), std::nullopt},
    {B("dds "), std::nullopt},
    {{}, std::nullopt},
    {B("BMGIF89a"), Kind::kBmp},
    {B("PLGIF87a"), Kind::kPel},
    {B("DDS BM"), Kind::kDds},
};

TEST(PictureFileKind, RecognisedByTheFirstBytes) {
  for (const Case& c : kCases) {
    EXPECT_EQ(RecognisePictureFile(c.bytes), c.kind) << std::string(c.bytes.begin(), c.bytes.end());
  }
  EXPECT_FALSE(formats::picture::LooksLikeJpeg(Bytes{0xFF, 0xD8, 0x00}));
}

// The order gfxpak has always tried, DDS added last. No two signatures begin
// with the same byte, so no file matches two rows and the order decides nothing
// yet: a row added that overlaps another must choose its place.
TEST(PictureFileKind, TriedInAFixedOrderWhereNoTwoOverlap) {
  std::vector<Kind> order;
  for (const PictureFileSignature& row : PictureFileSignatures()) order.push_back(row.kind);
  EXPECT_EQ(order, (std::vector<Kind>{Kind::kPng, Kind::kBmp, Kind::kPcx, Kind::kGif, Kind::kJpeg, Kind::kIff,
                                      Kind::kPel, Kind::kDds}));
  for (const Case& c : kCases) {
    if (!c.kind) continue;
    const auto matching = std::count_if(PictureFileSignatures().begin(), PictureFileSignatures().end(),
                                        [&](const PictureFileSignature& row) { return row.Matches(c.bytes); });
    EXPECT_EQ(matching, 1) << std::string(c.bytes.begin(), c.bytes.end());
  }
}

}  // namespace
