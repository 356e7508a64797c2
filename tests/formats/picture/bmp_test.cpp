#include <formats/picture/bmp_reader.h>
#include <formats/picture/bmp_writer.h>
#include <platform/bytes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using formats::picture::Colour;
using formats::picture::DecodeBmp;
using formats::picture::EncodeBmp;
using formats::picture::Picture;
using formats::picture::ReadResult;
using Bytes = std::vector<uint8_t>;
using Outcome = ReadResult::Outcome;

// A BMP file put together field by field. A 12-byte information header has
// 16-bit sides and 3-byte palette entries; the 40-byte and longer ones 32-bit
// sides and 4-byte entries, every field past the 40 bytes left 0.
struct BmpFile {
  uint32_t info_size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 8;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  std::vector<Colour> palette{};          // written in the file's order: blue, green, red (, 0)
  Bytes gap{};                            // between the palette and the pixels
  std::optional<uint32_t> data_offset{};  // else where the pixels start
  Bytes pixels{};                         // as stored: rows bottom-up, with their padding
};

Bytes Assemble(const BmpFile& f) {
  Bytes bmp(14 + f.info_size, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  platform::StoreLE32(&bmp[14], f.info_size);
  const bool core = f.info_size == 12;
  if (core) {
    platform::StoreLE16(&bmp[18], static_cast<uint16_t>(f.width));
    platform::StoreLE16(&bmp[20], static_cast<uint16_t>(f.height));
    platform::StoreLE16(&bmp[22], 1);
    platform::StoreLE16(&bmp[24], f.bits);
  } else if (f.info_size >= 40) {
    platform::StoreLE32(&bmp[18], static_cast<uint32_t>(f.width));
    platform::StoreLE32(&bmp[22], static_cast<uint32_t>(f.height));
    platform::StoreLE16(&bmp[26], 1);
    platform::StoreLE16(&bmp[28], f.bits);
    platform::StoreLE32(&bmp[30], f.compression);
    platform::StoreLE32(&bmp[46], f.colours_used);
  }
  for (const Colour& c : f.palette) {
    bmp.insert(bmp.end(), {c.b, c.g, c.r});
    if (!core) bmp.push_back(0);
  }
  bmp.insert(bmp.end(), f.gap.begin(), f.gap.end());
  platform::StoreLE32(&bmp[10], f.data_offset.value_or(static_cast<uint32_t>(bmp.size())));
  bmp.insert(bmp.end(), f.pixels.begin(), f.pixels.end());
  platform::StoreLE32(&bmp[2], static_cast<uint32_t>(bmp.size()));
  return bmp;
}

const Colour kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

// 3 x 2 over two colours; the top row is 0 1 1, the bottom 1 0 0.
const Picture kTwoColours{3, 2, {kRed, kGreen}, {0, 1, 1, 1, 0, 0}, {}};
const Bytes kTwoColoursStored = {1, 0, 0, 0xEE, 0, 1, 1, 0xEE};  // bottom row first, padding not zero

Bytes Encoded(const Picture& picture) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(EncodeBmp(picture, out, error)) << error;
  return out;
}

Picture Decoded(const Bytes& bmp) {
  const ReadResult result = DecodeBmp(bmp);
  EXPECT_EQ(result.outcome, Outcome::kPicture) << result.reason;
  return result.picture;
}

TEST(BmpPicture, RoundTripsKeepEveryPixelWhateverTheRowPadding) {
  // Widths 1 to 5 give every amount of padding for both depths.
  for (int width = 1; width <= 5; ++width) {
    SCOPED_TRACE("width " + std::to_string(width));
    Picture indexed{width, 3, {kRed, kGreen, kBlue, {1, 2, 3, 4}}, {}, {}};
    Picture true_colour{width, 3, {}, {}, {}};
    for (int i = 0; i < width * 3; ++i) {
      indexed.pixels.push_back(static_cast<uint8_t>(i % 4));
      for (int channel = 0; channel < 3; ++channel) true_colour.pixels.push_back(static_cast<uint8_t>(i * 3 + channel));
    }
    // The file keeps 256 opaque colours, the picture's first.
    Picture indexed_read = indexed;
    indexed_read.palette.resize(256, kBlack);
    indexed_read.palette[3].a = 255;
    EXPECT_EQ(Decoded(Encoded(indexed)), indexed_read);
    EXPECT_EQ(Decoded(Encoded(true_colour)), true_colour);
    // The alpha plane is not kept.
    Picture translucent = true_colour;
    translucent.alpha.assign(static_cast<std::size_t>(width) * 3, 7);
    EXPECT_EQ(Decoded(Encoded(translucent)), true_colour);
  }
}

TEST(BmpPicture, TheWriterLaysOutItsHeadersAndPaddedRowsBottomUp) {
  const Picture true_colour{2, 2, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}};
  const Bytes expected = {
      'B', 'M', 70, 0, 0, 0,       // file size
      0, 0, 0, 0,                  // reserved
      54, 0, 0, 0,                 // data offset
      40, 0, 0, 0,                 // information header size
      2, 0, 0, 0, 2, 0, 0, 0,      // width, height (positive: bottom-up)
      1, 0, 24, 0,                 // planes, bits
      0, 0, 0, 0,                  // compression
      16, 0, 0, 0,                 // image size: two rows of 6 bytes padded to 8
      0, 0, 0, 0, 0, 0, 0, 0,      // resolution
      0, 0, 0, 0, 0, 0, 0, 0,      // colours used, important
      9, 8, 7, 12, 11, 10, 0, 0,   // bottom row, blue green red
      3, 2, 1, 6, 5, 4, 0, 0,      // top row
  };
  EXPECT_EQ(Encoded(true_colour), expected);

  const Bytes bmp = Encoded(kTwoColours);
  ASSERT_EQ(bmp.size(), 54u + 1024 + 8);
  const Bytes headers = {
      'B', 'M', 0x3E, 0x04, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0,  // size 1086, data at 1078
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0,           // 3 x 2, one plane of 8 bits
      0, 0, 0, 0, 8, 0, 0, 0,                                    // not compressed, 8 bytes of rows
      0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,            // resolution 0, 256 colours used, 0 important
  };
  EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 54), headers);
  EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 62), (Bytes{0, 0, 255, 0, 0, 255, 0, 0}));
  EXPECT_EQ(Bytes(bmp.begin() + 62, bmp.begin() + 1078), Bytes(1016, 0));  // the entries it lacks: black
  EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.end()), (Bytes{1, 0, 0, 0, 0, 1, 1, 0}));
}

TEST(BmpPicture, TheWriterRefusesAPictureThatDoesNotHoldTogether) {
  Bytes out = {1, 2, 3};
  std::string error;
  EXPECT_FALSE(EncodeBmp(Picture{3, 2, {kRed}, {0, 0, 0, 0, 0, 1}, {}}, out, error));
  EXPECT_EQ(error, "index past the palette");
  EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

TEST(BmpPicture, EveryInformationHeaderFormReadsTheSamePicture) {
  for (const uint32_t info_size : {12u, 40u, 64u, 108u, 124u}) {
    SCOPED_TRACE("information header of " + std::to_string(info_size) + " bytes");
    // The 12-byte form has no colour count: its palette is what fits before the pixels.
    const BmpFile file{.info_size = info_size, .width = 3, .height = 2, .colours_used = 2,
                       .palette = {kRed, kGreen}, .pixels = kTwoColoursStored};
    EXPECT_EQ(Decoded(Assemble(file)), kTwoColours);
  }
}

TEST(BmpPicture, ThePaletteHasTheCountedColoursAndCoversEveryIndex) {
  std::vector<Colour> all(256, kBlue);
  all[0] = kRed;
  all[1] = kGreen;
  Picture all_read = kTwoColours;
  all_read.palette = all;
  // A count of 0 means 256 colours.
  EXPECT_EQ(Decoded(Assemble({.width = 3, .height = 2, .palette = all, .pixels = kTwoColoursStored})), all_read);
  // A 12-byte header with no sensible data offset: 256 colours of 3 bytes.
  EXPECT_EQ(Decoded(Assemble({.info_size = 12, .width = 3, .height = 2, .palette = all, .data_offset = 0,
                              .pixels = kTwoColoursStored})),
            all_read);

  // An index past the counted colours gets black entries up to it.
  const BmpFile past{.width = 2, .height = 1, .colours_used = 1, .palette = {kRed}, .pixels = {0, 4, 0, 0}};
  EXPECT_EQ(Decoded(Assemble(past)), (Picture{2, 1, {kRed, kBlack, kBlack, kBlack, kBlack}, {0, 4}, {}}));
}

TEST(BmpPicture, ANegativeHeightMeansRowsTopDown) {
  const BmpFile file{.width = 3, .height = -2, .colours_used = 2, .palette = {kRed, kGreen},
                     .pixels = {0, 1, 1, 0, 1, 0, 0, 0}};
  EXPECT_EQ(Decoded(Assemble(file)), kTwoColours);
  const BmpFile true_colour{.width = 1, .height = -2, .bits = 24, .pixels = {1, 2, 3, 0, 4, 5, 6, 0}};
  EXPECT_EQ(Decoded(Assemble(true_colour)), (Picture{1, 2, {}, {3, 2, 1, 6, 5, 4}, {}}));
}

TEST(BmpPicture, PixelsStartAtTheDataOffsetWhenItLiesAfterThePalette) {
  const Bytes gap = {9, 9, 9, 9, 9};
  // Honoured: the gap is skipped.
  EXPECT_EQ(Decoded(Assemble({.width = 3, .height = 2, .colours_used = 2, .palette = {kRed, kGreen}, .gap = gap,
                              .pixels = kTwoColoursStored})),
            kTwoColours);
  // Inside the palette, or past the end of the file: the pixels follow the palette.
  for (const uint32_t offset : {54u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("data offset " + std::to_string(offset));
    EXPECT_EQ(Decoded(Assemble({.width = 3, .height = 2, .colours_used = 2, .palette = {kRed, kGreen},
                                .data_offset = offset, .pixels = kTwoColoursStored})),
              kTwoColours);
  }
  // A 12-byte header's palette fills the room before the offset, the gap's
  // bytes included: here a third entry of 9, 9, 9 and two bytes left over.
  Picture three = kTwoColours;
  three.palette.push_back({9, 9, 9, 255});
  EXPECT_EQ(Decoded(Assemble({.info_size = 12, .width = 3, .height = 2, .palette = {kRed, kGreen}, .gap = gap,
                              .pixels = kTwoColoursStored})),
            three);
}

TEST(BmpPicture, VariantsWeDoNotReadAreRefusedWithoutASize) {
  const struct {
    BmpFile file;
    std::string what;
  } cases[] = {
      {{.width = 8, .height = 2, .bits = 4, .palette = std::vector<Colour>(16), .pixels = Bytes(8)}, "4 bits"},
      {{.width = 8, .height = 2, .bits = 1, .palette = std::vector<Colour>(2), .pixels = Bytes(8)}, "1 bit"},
      {{.width = 2, .height = 2, .bits = 32, .pixels = Bytes(16)}, "32 bits"},
      {{.info_size = 12, .width = 8, .height = 2, .bits = 4, .palette = std::vector<Colour>(16), .pixels = Bytes(8)},
       "4 bits, 12-byte header"},
      {{.width = 4, .height = 2, .compression = 1, .pixels = {0, 1, 2, 3, 0, 1}}, "run-length coded"},
      {{.width = 2, .height = 2, .bits = 24, .compression = 3, .pixels = Bytes(16)}, "bit fields"},
      {{.info_size = 20, .pixels = Bytes(16)}, "20-byte header"},
      {{.info_size = 56, .width = 2, .height = 2, .bits = 24, .pixels = Bytes(16)}, "56-byte header"},
  };
  for (const auto& c : cases) {
    const ReadResult result = DecodeBmp(Assemble(c.file));
    EXPECT_EQ(result.outcome, Outcome::kRefused) << c.what;
    EXPECT_EQ(result.width, 0) << c.what;
    EXPECT_EQ(result.height, 0) << c.what;
    EXPECT_FALSE(result.reason.empty()) << c.what;
  }
}

TEST(BmpPicture, DamagedFilesAreDamagedNeverRead) {
  Bytes huge = Assemble({.width = 30000, .height = 30000, .bits = 24});
  huge.resize(100);
  // Within the limits, so only the file's size can stop a large allocation.
  Bytes large = Assemble({.width = 16000, .height = 16000, .bits = 24});
  large.resize(100);
  const struct {
    Bytes bmp;
    std::string what;
  } cases[] = {
      {huge, "30000 x 30000 in 100 bytes"},
      {large, "16000 x 16000 in 100 bytes"},
      {Assemble({.width = 3, .height = 2, .colours_used = 257, .palette = std::vector<Colour>(257),
                 .pixels = kTwoColoursStored}),
       "257 colours"},
      {Assemble({.width = -3, .height = 2, .colours_used = 2, .palette = {kRed, kGreen}, .pixels = kTwoColoursStored}),
       "negative width"},
      {Assemble({.width = 0, .height = 2, .colours_used = 2, .palette = {kRed, kGreen}}), "no width"},
      {Assemble({.width = 3, .height = 0, .colours_used = 2, .palette = {kRed, kGreen}}), "no height"},
      {Assemble({.width = 3, .height = INT32_MIN, .bits = 24, .pixels = Bytes(12)}), "the lowest height"},
      {Assemble({.width = 3, .height = 2, .colours_used = 200, .palette = {kRed, kGreen}}), "palette past the end"},
  };
  for (const auto& c : cases) {
    const ReadResult result = DecodeBmp(c.bmp);
    EXPECT_EQ(result.outcome, Outcome::kDamaged) << c.what;
    EXPECT_FALSE(result.reason.empty()) << c.what;
  }
}

TEST(BmpPicture, EveryTruncationIsDamagedOrRefused) {
  // Widths whose rows need no padding, so that every byte cut matters.
  const Bytes files[] = {
      Assemble({.width = 4, .height = 2, .colours_used = 2, .palette = {kRed, kGreen},
                .pixels = {0, 1, 1, 0, 1, 0, 0, 1}}),
      Assemble({.info_size = 12, .width = 4, .height = 2, .palette = {kRed, kGreen},
                .pixels = {0, 1, 1, 0, 1, 0, 0, 1}}),
      Assemble({.width = 4, .height = 2, .bits = 24, .pixels = Bytes(24, 5)}),
      Assemble({.width = 4, .height = -2, .bits = 24, .pixels = Bytes(24, 5)}),
  };
  for (const Bytes& bmp : files) {
    ASSERT_EQ(DecodeBmp(bmp).outcome, Outcome::kPicture);
    for (std::size_t size = 0; size < bmp.size(); ++size) {
      const Bytes cut(bmp.begin(), bmp.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_NE(DecodeBmp(cut).outcome, Outcome::kPicture) << size << " of " << bmp.size() << " bytes";
    }
  }
  // The last row's padding holds nothing: a file without it still reads.
  Bytes unpadded = Assemble({.width = 3, .height = 2, .colours_used = 2, .palette = {kRed, kGreen},
                             .pixels = kTwoColoursStored});
  unpadded.pop_back();
  EXPECT_EQ(Decoded(unpadded), kTwoColours);
}

}  // namespace
