/*
 * Checks DecodeIlbm on files built in memory. Chunk wraps data in a type and a length, Bmhd, Cmap
 * and Camg use it for particular chunks, and Form joins chunks in the order given and fills in the
 * outer length last. Planar turns pixel values into uncompressed plane rows, so a test can state
 * its values once and compare them with the decoded pixels, while HandMadeByteRun1 supplies a
 * compressed body. Decoded expects success; tests of refused or damaged files call DecodeIlbm
 * themselves and look at the outcome.
 */
#include <formats/picture/ilbm_reader.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace {

using formats::picture::Colour;
using formats::picture::DecodeIlbm;
using formats::picture::Limits;
using formats::picture::Picture;
using formats::picture::ReadResult;
using Bytes = std::vector<uint8_t>;
using Outcome = ReadResult::Outcome;

constexpr uint32_t kHam = 0x800;
constexpr uint32_t kHalfBrite = 0x80;

// The type must be four characters, because the length is stored at offset 4 whatever the type's
// size. Data of odd length is followed by a zero that the length does not count: 19 bytes are
// stored as 19 and take up 20.
Bytes Chunk(const std::string& type, const Bytes& data) {
  Bytes out(type.begin(), type.end());
  out.resize(8);
  platform::StoreBE32(&out[4], static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
  return out;
}

Bytes Form(const std::vector<Bytes>& chunks) {
  Bytes out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'};
  for (const Bytes& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
  // The outer length leaves out the first 8 bytes but counts the ILBM type, so it can be set only
  // after all chunks are in.
  platform::StoreBE32(&out[4], static_cast<uint32_t>(out.size() - 8));
  return out;
}

// The masking value only fills the header byte; a mask plane appears in the body only if Planar is
// asked for one as well.
Bytes Bmhd(unsigned width, unsigned height, int planes, int masking = 0, int compression = 0) {
  Bytes data(20, 0);
  platform::StoreBE16(&data[0], static_cast<uint16_t>(width));
  platform::StoreBE16(&data[2], static_cast<uint16_t>(height));
  data[8] = static_cast<uint8_t>(planes);
  data[9] = static_cast<uint8_t>(masking);
  data[10] = static_cast<uint8_t>(compression);
  data[14] = data[15] = 1;  // aspect
  return Chunk("BMHD", data);
}

Bytes Cmap(const std::vector<Colour>& colours) {
  Bytes data;
  for (const Colour& c : colours) data.insert(data.end(), {c.r, c.g, c.b});
  return Chunk("CMAP", data);
}

Bytes Camg(uint32_t modes) {
  Bytes data(4);
  platform::StoreBE32(data.data(), modes);
  return Chunk("CAMG", data);
}

// Uncompressed rows: each value's bit p in plane p, the planes of a row in
// turn, each padded to 16 pixels; a mask plane of ones after them when asked.
Bytes Planar(unsigned width, unsigned height, int planes, const std::vector<uint32_t>& values, bool mask = false) {
  // Rows are padded to whole 16-bit words: a width of 19 takes 4 bytes a plane, a width of 9 takes
  // 2. The leftmost pixel is the top bit of its byte.
  const std::size_t plane_bytes = (width + 15) / 16 * 2;
  Bytes out;
  for (std::size_t y = 0; y < height; ++y) {
    for (int p = 0; p < planes; ++p) {
      Bytes plane(plane_bytes, 0);
      for (std::size_t x = 0; x < width; ++x)
        if ((values[y * width + x] >> p) & 1) plane[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      out.insert(out.end(), plane.begin(), plane.end());
    }
    if (mask) out.insert(out.end(), plane_bytes, 0xFF);
  }
  return out;
}

// Red and blue wrap in longer ramps, but green falls by one each step, so up to 256 entries all
// differ and a wrong index shows up as a wrong colour.
std::vector<Colour> Ramp(std::size_t count) {
  std::vector<Colour> colours;
  for (std::size_t i = 0; i < count; ++i)
    colours.push_back(
        {static_cast<uint8_t>(i * 4), static_cast<uint8_t>(200 - i), static_cast<uint8_t>(i * 2 + 1), 255});
  return colours;
}

Picture Decoded(const Bytes& ilbm) {
  ReadResult result = DecodeIlbm(ilbm);
  EXPECT_EQ(result.outcome, Outcome::kPicture) << result.reason;
  return result.picture;
}

// 3 x 2, 8 planes, ByteRun1: the rows' indices 0 255 129 and 0 0 0.
Bytes HandMadeByteRun1() {
  // A row of 3 pixels takes 2 bytes a plane, so 16 bytes for the eight planes. Pixel 1 is bit 0x40
  // and pixel 2 is 0x20; 129 has only bits 0 and 7, so pixel 2 is set in planes 0 and 7 alone. A
  // control byte n up to 127 copies the next n + 1 bytes, so 0x0B copies 12, and one above 128
  // repeats the next byte 257 - n times, so 0xF1 gives 16.
  const Bytes body = {
      0x01, 0x60, 0x00,                                            // plane 0: pixels 1 and 2 set
      0x0B, 0x40, 0, 0x40, 0, 0x40, 0, 0x40, 0, 0x40, 0, 0x40, 0,  // planes 1-6: pixel 1
      0x01, 0x60, 0x00,                                            // plane 7: pixels 1 and 2
      0x80,                                                        // does nothing
      0xF1, 0x00,                                                  // the second row: 16 zeros
  };
  return Form({Bmhd(3, 2, 8, 0, 1), Cmap({{10, 20, 30, 255}, {40, 50, 60, 255}}), Chunk("BODY", body)});
}

TEST(IlbmPicture, ByteRun1EightPlanes) {
  Picture expected{3, 2, {{10, 20, 30, 255}, {40, 50, 60, 255}}, {0, 255, 129, 0, 0, 0}, {}};
  expected.palette.resize(256);  // padded to the highest index with opaque black
  EXPECT_EQ(Decoded(HandMadeByteRun1()), expected);
}

TEST(IlbmPicture, PlaneCountsUpToEightStayPalettised) {
  // Six planes are left out because they can mean half-brite, which has its own test.
  for (int planes : {1, 2, 5, 7, 8}) {
    SCOPED_TRACE(planes);
    std::vector<uint32_t> values;
    // 37 is odd, so the values run through every index of a small palette before repeating. The
    // width of 19 makes each row end in padding.
    for (uint32_t i = 0; i < 19 * 3; ++i) values.push_back(i * 37 % (1u << planes));
    const Bytes ilbm =
        Form({Bmhd(19, 3, planes), Cmap(Ramp(1u << planes)), Chunk("BODY", Planar(19, 3, planes, values))});
    const Picture picture = Decoded(ilbm);
    EXPECT_EQ(picture.pixels, Bytes(values.begin(), values.end()));
    EXPECT_EQ(picture.palette, Ramp(1u << planes));
  }
}

TEST(IlbmPicture, ExtraHalfBriteBySixPlanesAndItsFlagOrAShortMap) {
  struct Case {
    const char* what;
    std::size_t cmap_count;
    uint32_t modes;
    bool half_brite;
  };
  const Case cases[] = {
      {"32 colours, no flag", 32, 0, true},
      {"64 colours and the flag", 64, kHalfBrite, true},
      {"no map at all", 0, 0, true},
      {"64 colours, no flag: an ordinary picture", 64, 0, false},
  };
  // The indices lie on both sides of 32, and 8 and 40 are a pair: when halved, colour 40 is colour
  // 8's 32, 192, 17 turned into 16, 96, 8.
  const std::vector<uint32_t> values = {0, 8, 31, 40, 63, 32};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bytes> chunks = {Bmhd(6, 1, 6)};
    if (c.cmap_count) chunks.push_back(Cmap(Ramp(c.cmap_count)));
    if (c.modes) chunks.push_back(Camg(c.modes));
    chunks.push_back(Chunk("BODY", Planar(6, 1, 6, values)));
    const Picture picture = Decoded(Form(chunks));
    EXPECT_EQ(picture.pixels, Bytes(values.begin(), values.end()));
    ASSERT_EQ(picture.palette.size(), 64u);
    // The expected palette takes the map first, pads it to 64, then overwrites the upper half. So
    // with the flag set, the map's own colours from 32 up are replaced, and with no map black is
    // halved to black.
    std::vector<Colour> expected = Ramp(c.cmap_count);
    expected.resize(64);
    if (c.half_brite) {
      for (std::size_t i = 0; i < 32; ++i)
        expected[i + 32] = {static_cast<uint8_t>(expected[i].r / 2), static_cast<uint8_t>(expected[i].g / 2),
                            static_cast<uint8_t>(expected[i].b / 2), 255};
    }
    EXPECT_EQ(picture.palette, expected);
  }
}

TEST(IlbmPicture, HamSixRowsPixelByPixel) {
  std::vector<Colour> cmap(16, Colour{0, 0, 0, 255});
  cmap[0] = {0x10, 0x20, 0x30, 255};
  cmap[3] = {0xAA, 0xBB, 0xCC, 255};
  // Control bits above the four value bits: 0 from the map, 1 blue, 2 red, 3 green.
  const std::vector<uint32_t> values = {
      0x1F, 0x23, 0x38, 0x03, 0x10,  // each row starts from colour 0
      0x21, 0x00, 0x3F, 0x1A, 0x2A,
  };
  // A change sets the top four bits of its channel and keeps the four below.
  const Bytes rgb = {
      0x10, 0x20, 0xF0, 0x30, 0x20, 0xF0, 0x30, 0x80, 0xF0, 0xAA, 0xBB, 0xCC, 0xAA, 0xBB, 0x0C,
      0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0xF0, 0x30, 0x10, 0xF0, 0xA0, 0xA0, 0xF0, 0xA0,
  };
  // In the first row, 0x1F sets blue to 0xF0 from colour 0's 0x30, and the last value, 0x10, turns
  // blue 0xCC into 0x0C. The second row opens with red 1 and yields 10 20 30, which holds only if
  // it starts again from colour 0 and not from the pixel before.
  const Picture picture =
      Decoded(Form({Bmhd(5, 2, 6), Cmap(cmap), Camg(kHam), Chunk("BODY", Planar(5, 2, 6, values))}));
  EXPECT_EQ(picture, (Picture{5, 2, {}, rgb, {}}));
}

TEST(IlbmPicture, HamEightAndTwentyFourPlanesAreTrueColour) {
  std::vector<Colour> cmap(64, Colour{0, 0, 0, 255});
  cmap[5] = {1, 2, 3, 255};
  // Six value bits on top of the two the channel had: blue 3 with 0x21 is 0x87.
  const Bytes ham8 = Form({Bmhd(4, 1, 8), Cmap(cmap), Camg(kHam | 0x8000),
                           Chunk("BODY", Planar(4, 1, 8, {0x05, 0x40 | 0x21, 0xC0 | 0x3F, 0x80 | 0x01}))});
  EXPECT_EQ(Decoded(ham8).pixels, (Bytes{1, 2, 3, 1, 2, 0x87, 1, 0xFE, 0x87, 0x05, 0xFE, 0x87}));

  // Red in planes 0-7, green 8-15, blue 16-23, lowest bit first.
  const Bytes deep = Form({Bmhd(2, 1, 24), Chunk("BODY", Planar(2, 1, 24, {0x030201, 0xFF80C0}))});
  EXPECT_EQ(Decoded(deep), (Picture{2, 1, {}, {1, 2, 3, 0xC0, 0x80, 0xFF}, {}}));
}

TEST(IlbmPicture, MaskPlaneIsSkipped) {
  const std::vector<uint32_t> values = {1, 2, 3, 0, 3, 2, 1, 0, 1, 2, 3, 0, 3, 2, 1, 0, 1, 2};
  // The first argument is what the header says, the second whether the rows really carry the extra
  // plane. Two rows are needed, since an unskipped mask would only shift the rows after the first.
  const auto with_mask = [&](int masking, bool mask) {
    return Decoded(Form({Bmhd(9, 2, 2, masking), Cmap(Ramp(4)), Chunk("BODY", Planar(9, 2, 2, values, mask))}));
  };
  const Picture plain = with_mask(0, false);
  EXPECT_EQ(plain.pixels, Bytes(values.begin(), values.end()));
  EXPECT_EQ(with_mask(1, true), plain);
  EXPECT_EQ(with_mask(2, false), plain) << "a transparent colour adds no plane";
}

TEST(IlbmPicture, VariantsWeDoNotReadAreRefusedWithTheSize) {
  // Even 32 planes need just 2 * 32 * 5 = 320 bytes for 7 x 5 pixels, so a short body cannot be
  // the cause of a refusal.
  const Bytes body(400, 0);
  const std::vector<Bytes> refused[] = {
      {Bmhd(7, 5, 8, 0, 2), Chunk("BODY", body)},
      {Bmhd(7, 5, 12), Chunk("BODY", body)},
      {Bmhd(7, 5, 32), Chunk("BODY", body)},
      {Bmhd(7, 5, 0), Chunk("BODY", body)},
      {Bmhd(7, 5, 5), Camg(kHam), Chunk("BODY", body)},
  };
  for (const auto& chunks : refused) {
    const ReadResult result = DecodeIlbm(Form(chunks));
    EXPECT_EQ(result.outcome, Outcome::kRefused) << result.reason;
    EXPECT_EQ(result.width, 7);
    EXPECT_EQ(result.height, 5);
  }
}

TEST(IlbmPicture, DamagedFiles) {
  const Bytes body = Planar(4, 2, 2, {0, 1, 2, 3, 3, 2, 1, 0});  // 8 bytes
  Bytes cut_chunk = Form({Bmhd(4, 2, 2), Chunk("BODY", body)});
  // BODY is the last chunk, so its length field sits 4 bytes before its data. Raising 8 to 9 makes
  // the chunk claim one byte more than the file has.
  platform::StoreBE32(&cut_chunk[cut_chunk.size() - body.size() - 4], 9);
  struct Case {
    const char* what;
    Bytes file;
  };
  // Chunk pads the 7-byte body to 8, but the padding is not pixel data, so the body still counts
  // as short. In the ByteRun1 case 0x05 copies six bytes, and 0xFF then asks to repeat a byte that
  // is not there.
  const Case cases[] = {
      {"not ILBM", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'P', 'B', 'M', ' '}},
      {"no BMHD", Form({Chunk("BODY", body)})},
      {"no BODY", Form({Bmhd(4, 2, 2), Cmap(Ramp(4))})},
      {"short BMHD", Form({Chunk("BMHD", Bytes(19, 1)), Chunk("BODY", body)})},
      {"short CAMG", Form({Bmhd(4, 2, 2), Chunk("CAMG", {0, 0}), Chunk("BODY", body)})},
      {"short body", Form({Bmhd(4, 2, 2), Chunk("BODY", Bytes(body.begin(), body.end() - 1))})},
      {"short ByteRun1 body", Form({Bmhd(4, 2, 2, 0, 1), Chunk("BODY", {0x05, 1, 2, 3, 4, 5, 6, 0xFF})})},
      {"chunk past the end", cut_chunk},
      {"no pixels", Form({Bmhd(0, 2, 2), Chunk("BODY", body)})},
  };
  for (const Case& c : cases) {
    const ReadResult result = DecodeIlbm(c.file);
    EXPECT_EQ(result.outcome, Outcome::kDamaged) << c.what;
    EXPECT_FALSE(result.reason.empty()) << c.what;
  }
}

TEST(IlbmPicture, EveryCutGivesAnErrorNotAPicture) {
  const Bytes ilbm = HandMadeByteRun1();
  ASSERT_EQ(DecodeIlbm(ilbm).outcome, Outcome::kPicture);
  // All cuts are tried, down to the loss of one byte: the body has an even length and no padding,
  // and its last byte is the value that the final run repeats.
  for (std::size_t size = 0; size < ilbm.size(); ++size) {
    const ReadResult result = DecodeIlbm(Bytes(ilbm.begin(), ilbm.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_EQ(result.outcome, Outcome::kDamaged) << "cut at " << size;
  }
}

TEST(IlbmPicture, AHugeSizeOnATinyFileIsDamagedBeforeItsPixels) {
  for (int compression : {0, 1}) {
    // Uncompressed, the picture would need 3750 * 8 * 30000 = 900,000,000 bytes. As ByteRun1, the
    // 32 bytes are 16 runs of 128, which is 2048 bytes, so the body falls short either way.
    const Bytes ilbm = Form({Bmhd(30000, 30000, 8, 0, compression), Cmap(Ramp(4)), Chunk("BODY", Bytes(32, 0x81))});
    ASSERT_LE(ilbm.size(), 100u);
    // The second set of limits lets the size through, so there the outcome has to come from the
    // short body.
    for (const Limits& limits : {Limits{}, Limits{65535, uint64_t{1} << 40}}) {
      const ReadResult result = DecodeIlbm(ilbm, limits);
      EXPECT_EQ(result.outcome, Outcome::kDamaged) << compression << " " << limits.max_side;
      EXPECT_TRUE(result.picture.pixels.empty());
    }
  }
}

}  // namespace
