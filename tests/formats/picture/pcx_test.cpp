/*
 * Tests the PCX reader and writer on files assembled byte by byte, so that the expected result
 * does not depend on the code under test. Assemble turns a few named fields into a complete file
 * with a fixed end palette, and EndPalette gives the same colours as the reader should return
 * them. The reader's three outcomes are kept apart: a picture, a variant that is refused, and a
 * file that is damaged. The writer is compared with a handwritten byte sequence and then by
 * reading its output back.
 */
#include <formats/picture/pcx_reader.h>
#include <formats/picture/pcx_writer.h>
#include <platform/bytes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using formats::picture::Colour;
using formats::picture::DecodePcx;
using formats::picture::EncodePcx;
using formats::picture::Picture;
using formats::picture::ReadResult;
using Bytes = std::vector<uint8_t>;
using Outcome = ReadResult::Outcome;

// A PCX file put together field by field: the 128-byte header, the data, and
// the marker byte with the 256 red, green, blue entries (entry i: i, 255 - i, 7).
struct PcxFile {
  uint16_t width = 1;
  uint16_t height = 1;
  uint16_t bytes_per_line = 0;  // 0: the width
  // 1 means run-length coded data, 0 raw bytes.
  uint8_t encoding = 1;
  // The bytes exactly as they stand in the file, already coded if encoding is 1. Designated
  // initialisers must follow the order of declaration, so tests name encoding before data and data
  // before version; moving a field breaks them.
  Bytes data{};
  uint8_t version = 5;
  uint8_t bits = 8;
  uint8_t planes = 1;
  uint8_t marker = 12;
};

Bytes Assemble(const PcxFile& f) {
  Bytes pcx(128 + f.data.size() + 1 + 256 * 3, 0);
  pcx[0] = 0x0A;
  pcx[1] = f.version;
  pcx[2] = f.encoding;
  pcx[3] = f.bits;
  // The header stores the last column and row, not the size: a width of 4 is written as 3. Xmin
  // and Ymin stay 0 from the fill.
  platform::StoreLE16(&pcx[8], static_cast<uint16_t>(f.width - 1));   // Xmax
  platform::StoreLE16(&pcx[10], static_cast<uint16_t>(f.height - 1));  // Ymax
  pcx[65] = f.planes;
  platform::StoreLE16(&pcx[66], f.bytes_per_line != 0 ? f.bytes_per_line : f.width);
  // std::copy returns the position just after the data, which is where the palette marker belongs.
  const auto marker = std::copy(f.data.begin(), f.data.end(), pcx.begin() + 128);
  *marker = f.marker;
  // Entry i starts 1 + 3 * i bytes after the marker, so entry 255 fills offsets 766 to 768 and
  // ends the file.
  for (std::size_t i = 0; i < 256; ++i) {
    marker[static_cast<std::ptrdiff_t>(1 + i * 3)] = static_cast<uint8_t>(i);
    marker[static_cast<std::ptrdiff_t>(2 + i * 3)] = static_cast<uint8_t>(255 - i);
    marker[static_cast<std::ptrdiff_t>(3 + i * 3)] = 7;
  }
  return pcx;
}

// Must follow the same formula as the palette loop in Assemble. Alpha is 255 because the file
// stores only red, green and blue.
std::vector<Colour> EndPalette() {
  std::vector<Colour> palette;
  for (int i = 0; i < 256; ++i) palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 255});
  return palette;
}

Picture Decoded(const Bytes& pcx) {
  const ReadResult result = DecodePcx(pcx);
  EXPECT_EQ(result.outcome, Outcome::kPicture) << result.reason;
  return result.picture;
}

Bytes Encoded(const Picture& picture) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(EncodePcx(picture, out, error)) << error;
  return out;
}

// A byte from 0xC0 up is a count in its low six bits, followed by the value: 0xC3 0x05 is three
// fives. 0x07 is below 0xC0 and stands for itself.
TEST(PcxPicture, ARunStartsAtTheCurrentPixel) {
  EXPECT_EQ(Decoded(Assemble({.width = 4, .data = {0xC3, 0x05, 0x07}})),
            (Picture{4, 1, EndPalette(), {5, 5, 5, 7}, {}}));
}

TEST(PcxPicture, TheDataIsOneStreamOfLinesOfWhichTheWidthIsKept) {
  // In the padding case the stream expands to 1 1 1 1, then 1 2 2 14, and the fourth byte of each
  // line is dropped. In the run of none, 0xC0 takes the 9 with it and yields no pixel, while 0xC1
  // 0xC0 is the one way to code a single pixel of value 0xC0.
  const struct {
    Bytes pcx;
    Picture picture;
    std::string what;
  } cases[] = {
      {Assemble({.width = 2, .height = 2, .data = {0xC4, 9}}), {2, 2, EndPalette(), {9, 9, 9, 9}, {}},
       "a run on into the next line"},
      // Lines of 4 bytes for 3 pixels: the run covers the padding and goes on.
      {Assemble({.width = 3, .height = 2, .bytes_per_line = 4, .data = {0xC5, 1, 2, 2, 0x0E}}),
       {3, 2, EndPalette(), {1, 1, 1, 1, 2, 2}, {}}, "padding dropped"},
      {Assemble({.width = 2, .height = 2, .bytes_per_line = 3, .encoding = 0, .data = {0xC3, 0x05, 0xEE, 0xC7, 0xC8}}),
       {2, 2, EndPalette(), {0xC3, 0x05, 0xC7, 0xC8}, {}}, "raw: every byte a pixel, the last line's padding missing"},
      {Assemble({.width = 2, .data = {0xC0, 9, 0xC1, 0xC0, 3}}), {2, 1, EndPalette(), {0xC0, 3}, {}}, "a run of none"},
      {Assemble({.width = 2, .data = {0xC2, 4, 5, 6}}), {2, 1, EndPalette(), {4, 4}, {}}, "bytes after the last line"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decoded(c.pcx), c.picture) << c.what;
}

TEST(PcxPicture, TheWriterCodesRunsRowByRow) {
  // Runs of 1, 2, 3, 63, 64 and 200, then bytes that would read as counts; a
  // second row of the last value, whose run must not join the first row's.
  Bytes row;
  const struct {
    uint8_t value;
    int count;
  } runs[] = {{1, 1},    {2, 2},    {3, 3},    {4, 63},   {5, 64},    {6, 200},
              {0xC0, 1}, {0xCF, 2}, {0xC7, 3}, {0x3F, 1}, {0xD0, 65}};
  for (const auto& run : runs) row.insert(row.end(), static_cast<std::size_t>(run.count), run.value);
  // Guards the handwritten numbers below, which all depend on this width: Xmax 404 is 0x0194 and
  // the line length 405 is 0x0195.
  ASSERT_EQ(row.size(), 405u);
  Picture picture{405, 2, EndPalette(), row, {}};
  picture.pixels.insert(picture.pixels.end(), 405, 0xD0);
  // 0xD1 entries are just enough for the highest index in use, 0xD0.
  picture.palette.resize(0xD1);  // the rest written black

  Bytes expected(128, 0);
  // The resolution fields repeat the width and height, 405 and 2.
  const Bytes header_start = {0x0A, 5, 1, 8, 0, 0, 0, 0, 0x94, 0x01, 1, 0, 0x95, 0x01, 2, 0};  // to Xmax, Ymax, dpi
  std::copy(header_start.begin(), header_start.end(), expected.begin());
  expected[65] = 1;     // planes
  // The line length is the odd width itself, with no padding byte to make it even.
  expected[66] = 0x95;  // bytes per line: 405
  expected[67] = 0x01;
  expected[68] = 2;  // palette information
  // Three or more equal bytes become a count and a value, with at most 63 to a count. One or two
  // are written singly, also when left over from a longer run, and a single value from 0xC0 up
  // still needs the count 0xC1 before it.
  const Bytes first_row = {
      0x01,                                                 // 1
      0x02, 0x02,                                           // 2, singly
      0xC3, 0x03,                                           // 3
      0xFF, 0x04,                                           // 63
      0xFF, 0x05, 0x05,                                     // 64: 63 and one
      0xFF, 0x06, 0xFF, 0x06, 0xFF, 0x06, 0xCB, 0x06,       // 200: 63, 63, 63, 11
      0xC1, 0xC0,                                           // 0xC0
      0xC1, 0xCF, 0xC1, 0xCF,                               // 0xCF twice, singly
      0xC3, 0xC7,                                           // 0xC7 three times
      0x3F,                                                 // below 0xC0: as it is
      0xFF, 0xD0, 0xC1, 0xD0, 0xC1, 0xD0,                   // 65: 63 and two
  };
  expected.insert(expected.end(), first_row.begin(), first_row.end());
  // The first row ended in the same value, 0xD0, yet the counting starts afresh here. A run
  // carried over would cover 65 + 405 pixels and be split at other places.
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {0xFF, 0xD0});
  expected.insert(expected.end(), {0xDB, 0xD0});  // 405 = 6 x 63 + 27
  expected.push_back(12);
  for (int i = 0; i < 256; ++i) {
    if (i <= 0xD0) expected.insert(expected.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7});
    else expected.insert(expected.end(), {0, 0, 0});
  }
  const Bytes pcx = Encoded(picture);
  EXPECT_EQ(pcx, expected);
  // Only the pixels are compared, since the palette comes back with all 256 entries and not the
  // 209 given.
  EXPECT_EQ(Decoded(pcx).pixels, picture.pixels);
}

TEST(PcxPicture, RoundTripsKeepEveryPixel) {
  for (const int width : {1, 2, 3, 5, 64, 130}) {
    SCOPED_TRACE("width " + std::to_string(width));
    Picture picture{width, 3, {{1, 2, 3, 4}, {200, 100, 0, 255}}, {}, {}};
    // Pairs of equal indices, 0 0 1 1, run on across the rows, so with odd widths a pair is split
    // by a row's end.
    for (int i = 0; i < width * 3; ++i) picture.pixels.push_back(static_cast<uint8_t>(i / 2 % 2));
    // The file keeps 256 opaque colours, the picture's first.
    Picture read = picture;
    read.palette.resize(256, Colour{0, 0, 0, 255});
    // The first colour was given alpha 4, which the file has no place for.
    read.palette[0].a = 255;
    EXPECT_EQ(Decoded(Encoded(picture)), read);
  }
}

TEST(PcxPicture, TheWriterRefusesWhatAPcxFileCannotHold) {
  // Width 65536 would still fit as Xmax, 65535, but not as the 16-bit count of bytes per line.
  const struct {
    Picture picture;
    std::string what;
  } cases[] = {
      {{2, 1, {}, {1, 2, 3, 4, 5, 6}, {}}, "true colour"},
      {{2, 1, {{}}, {0, 1}, {}}, "index past the palette"},
      {{65536, 1, {{}}, Bytes(65536, 0), {}}, "too wide for 16 bits"},
  };
  for (const auto& c : cases) {
    Bytes out = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(EncodePcx(c.picture, out, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(out, (Bytes{1, 2, 3})) << c.what;
  }
}

TEST(PcxPicture, VariantsWeDoNotReadAreRefusedWithoutASize) {
  // The header and 768 bytes: 12 at size - 769, in the header, but no room for data.
  Bytes short_file = Assemble({.width = 4});
  short_file.erase(short_file.begin() + 128);
  short_file[127] = 12;
  const struct {
    Bytes pcx;
    std::string what;
  } cases[] = {
      {Assemble({.width = 4, .data = {1, 2, 3, 4}, .version = 4}), "version 4"},
      {Assemble({.width = 4, .data = {1, 2, 3, 4}, .version = 3}), "version 3"},
      {Assemble({.width = 4, .data = {1, 2, 3, 4}, .bits = 4}), "4 bits"},
      {Assemble({.width = 4, .data = {1, 2, 3, 4}, .bits = 1}), "1 bit"},
      {Assemble({.width = 4, .data = {1, 2, 3, 4}, .planes = 3}), "3 planes"},
      {Assemble({.width = 4, .data = {1, 2, 3, 4}, .marker = 10}), "no marker"},
      {short_file, "too short for an end palette"},
  };
  // Apart from the short file, each case changes one field of an otherwise readable file, so that
  // field alone accounts for the refusal.
  for (const auto& c : cases) {
    const ReadResult result = DecodePcx(c.pcx);
    EXPECT_EQ(result.outcome, Outcome::kRefused) << c.what;
    EXPECT_EQ(result.width, 0) << c.what;
    EXPECT_EQ(result.height, 0) << c.what;
  }
}

TEST(PcxPicture, DamagedFilesAreDamagedNeverRead) {
  // A hundred bytes of 0xFF are 50 runs of 63, or 3150 pixels at most. The small cases miss by
  // little: 0xC7 gives 7 of 8 pixels, and the raw data is also one byte short, here a pixel and
  // not padding.
  const struct {
    Bytes pcx;
    std::string what;
  } cases[] = {
      {Assemble({.width = 30000, .height = 30000, .data = Bytes(100, 0xFF)}), "30000 x 30000 in 100 bytes"},
      // Within the limits: only the data's size can stop a large allocation.
      {Assemble({.width = 16000, .height = 16000, .data = Bytes(100, 0xFF)}), "16000 x 16000 in 100 bytes"},
      {Assemble({.width = 16000, .height = 16000, .encoding = 0, .data = Bytes(100, 0xFF)}), "raw, 100 bytes"},
      {Assemble({.width = 4, .height = 1, .bytes_per_line = 3, .data = {1, 2, 3, 4}}), "lines shorter than the width"},
      {Assemble({.width = 4, .height = 2, .data = {0xC7, 1}}), "data ends in the last line"},
      {Assemble({.width = 4, .height = 2, .encoding = 0, .data = {1, 2, 3, 4, 5, 6, 7}}), "raw data ends early"},
      {Assemble({.width = 4, .height = 1, .data = {0xC3, 1, 0xC1}}), "a count without its byte"},
      {Bytes{0x0A, 5, 1, 8}, "header cut short"},
  };
  for (const auto& c : cases) {
    const ReadResult result = DecodePcx(c.pcx);
    EXPECT_EQ(result.outcome, Outcome::kDamaged) << c.what;
    EXPECT_FALSE(result.reason.empty()) << c.what;
  }
}

TEST(PcxPicture, EveryTruncationIsDamagedOrRefused) {
  for (const uint8_t encoding : {0, 1}) {
    // The data serves both encodings: coded, 0xC1 0xC9 is one pixel and five more follow; raw, the
    // first six bytes are the pixels and the seventh is left over.
    const Bytes pcx = Assemble({.width = 3, .height = 2, .encoding = encoding, .data = {0xC1, 0xC9, 2, 3, 4, 5, 6}});
    ASSERT_EQ(DecodePcx(pcx).outcome, Outcome::kPicture);
    // Each cut moves the place of the marker, size - 769, back into the data or header. None of
    // those bytes is 12, and changed test data should keep it so.
    for (std::size_t size = 0; size < pcx.size(); ++size) {
      const Bytes cut(pcx.begin(), pcx.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_NE(DecodePcx(cut).outcome, Outcome::kPicture) << size << " of " << pcx.size() << " bytes";
    }
  }
}

}  // namespace
