/*
 * Checks the decoder on small streams written out byte by byte and, where the real game files are
 * present, on streams from other encoders. Valid and corrupt streams each go through both entry
 * points: UnpackTo, which fills a separate output, and Unpack, which works in place. On success
 * the two must give the same bytes; on refusal both must leave their buffer as it was. The real
 * files are also packed again and decoded once more, which ties the decoder to the encoder.
 */
#include <gtest/gtest.h>

#include "codec/packed_stream.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::Hex;

TEST(CodecHeader, RecognisesOnlyTheOneHeaderForm) {
  // Two bytes are enough to recognise the format, but reading the size takes the full five-byte
  // header; without it the result is 0.
  EXPECT_TRUE(codec::IsPacked(B({0x10, 0xFB})));
  EXPECT_FALSE(codec::IsPacked(B({0x11, 0xFB, 0, 0, 1})));
  EXPECT_FALSE(codec::IsPacked(B({0x10})));
  EXPECT_FALSE(codec::IsPacked(Bytes{}));
  EXPECT_EQ(codec::GetUnpackedSize(B({0x10, 0xFB, 0x12, 0x34, 0x56, 0xAA, 0xBB, 0xCC})), 0x123456u);
  EXPECT_EQ(codec::GetUnpackedSize(B({0x11, 0xFB, 0x12, 0x34, 0x56})), 0u);
  EXPECT_EQ(codec::GetUnpackedSize(B({0x10, 0xFB, 0x12, 0x34})), 0u);
}

struct UnpackCase {
  const char* name;
  Bytes packed;
  Bytes expected;
};

TEST(CodecUnpack, DecodesValidStreams) {
  // After the literals 1 2 3 4, bits 2-3 of 0xCC hold 3, the high part of the length, and 0x00
  // 0x03 mean distance 4. The 4 literals and 1,020 matched bytes make the declared 0x400.
  Bytes long_match = B({0x10, 0xFB, 0x00, 0x04, 0x00, 0xE0, 1, 2, 3, 4, 0xCC, 0x00, 0x03, 0xF7, 0xFC});
  Bytes long_expected;
  // A match longer than its distance reads bytes it has just written, so the four literals repeat
  // to the end.
  for (int k = 0; k < 1024; ++k) long_expected.push_back(static_cast<uint8_t>(k % 4 + 1));

  // In the first case 0x1D splits into 1 literal (bits 0-1) and length 7 + 3 (bits 2-4), which
  // gives the 11 bytes declared. A stream without a stop command is accepted when its output has
  // reached the declared size.
  const UnpackCase cases[] = {
      // One literal, then a match of length 10 at distance 1.
      {"repeat one byte", B({0x10, 0xFB, 0, 0, 0x0B, 0x1D, 0x00, 0x41, 0xFC}), Bytes(11, 0x41)},
      {"no stop command, size matches", B({0x10, 0xFB, 0, 0, 4, 0xE0, 1, 2, 3, 4}), B({1, 2, 3, 4})},
      {"bytes after the stop ignored", B({0x10, 0xFB, 0, 0, 2, 0xFE, 7, 8, 0xE0, 0xFF}), B({7, 8})},
      // Output already complete: the stop command's literal is not appended.
      {"stop literals when complete", B({0x10, 0xFB, 0, 0, 4, 0xE0, 1, 2, 3, 4, 0xFD, 9}), B({1, 2, 3, 4})},
      // Three-byte form: length 4 + 0x3F, distance from b1/b2, two literals via b1 bits 7-6.
      // 1 2 3 4, the literals 5 6, then 5 bytes from distance 4: 3 4 5 6 3.
      {"three-byte form", B({0x10, 0xFB, 0, 0, 11, 0xE0, 1, 2, 3, 4, 0x81, 0x80, 0x03, 5, 6, 0xFC}),
       B({1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 3})},
      // Four-byte form: length (3 << 8) + 0xF7 + 5 = 1,020 from distance 4, overlapping.
      {"four-byte form, overlapping", long_match, long_expected},
  };
  for (const UnpackCase& c : cases) {
    const Bytes& expected = c.expected;
    Bytes out;
    ASSERT_TRUE(codec::UnpackTo(c.packed, out)) << c.name;
    EXPECT_EQ(Hex(out), Hex(expected)) << c.name;
    // Unpack overwrites its argument, so it gets a copy.
    Bytes in_place = c.packed;
    ASSERT_TRUE(codec::Unpack(in_place)) << c.name;
    EXPECT_EQ(in_place, expected) << c.name;
  }
}

TEST(CodecUnpack, RefusesCorruptStreamsAndKeepsTheBuffer) {
  // In "match before the output", 0x05 means one literal and length 4, which adds up to the
  // declared 5; only the distance of 2, with one byte written, breaks the stream. "Declares one
  // byte more" yields 11 bytes against a declared 12.
  const UnpackCase cases[] = {
      {"empty", Bytes{}, {}},
      {"shorter than the header", B({0x10, 0xFB, 0, 0}), {}},
      {"other first byte", B({0x11, 0xFB, 0, 0, 1, 0xFD, 0x61}), {}},
      {"size zero", B({0x10, 0xFB, 0, 0, 0, 0xFC}), {}},
      {"declares one byte more", B({0x10, 0xFB, 0, 0, 12, 0x1D, 0x00, 0x41, 0xFC}), {}},
      {"literal run past the size", B({0x10, 0xFB, 0, 0, 3, 0xE0, 1, 2, 3, 4, 0xFC}), {}},
      {"literal run past the input", B({0x10, 0xFB, 0, 0, 8, 0xE1, 1, 2, 3}), {}},
      {"match past the size", B({0x10, 0xFB, 0, 0, 5, 0x1D, 0x00, 0x41, 0xFC}), {}},
      {"match before the output", B({0x10, 0xFB, 0, 0, 5, 0x05, 0x01, 0x41, 0xFC}), {}},
      {"match with no output yet", B({0x10, 0xFB, 0, 0, 3, 0x00, 0x00, 0xFC}), {}},
      {"cut inside a command", B({0x10, 0xFB, 0, 0, 9, 0xE0, 1, 2, 3, 4, 0xC0, 0x00}), {}},
      {"cut inside the literals", B({0x10, 0xFB, 0, 0, 9, 0xE0, 1, 2, 3, 4, 0x03, 0x00, 7}), {}},
      {"stop literals past the size", B({0x10, 0xFB, 0, 0, 2, 0xFF, 1, 2, 3}), {}},
      {"stop literals past the input", B({0x10, 0xFB, 0, 0, 3, 0xFF, 1, 2}), {}},
      {"no stop and short", B({0x10, 0xFB, 0, 0, 5, 0xE0, 1, 2, 3, 4}), {}},
      // The same faults with enough bytes after them to be decoded on the fast path.
      {"match before the output, more follows",
       B({0x10, 0xFB, 0, 0, 0x20, 0x05, 0x10, 0x41, 1, 2, 3, 4, 5, 6, 7, 8, 0xFC}), {}},
      {"match past the size, more follows",
       B({0x10, 0xFB, 0, 0, 6, 0xE0, 1, 2, 3, 4, 0x1C, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0xFC}), {}},
      {"literal run past the size, more follows",
       B({0x10, 0xFB, 0, 0, 3, 0xE0, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 0xFC}), {}},
      {"four-byte match past the size, more follows",
       B({0x10, 0xFB, 0, 0, 9, 0xE0, 1, 2, 3, 4, 0xC0, 0x00, 0x03, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0xFC}), {}},
  };
  for (const UnpackCase& c : cases) {
    // A marker byte, so that a failed call which clears or partly fills the output is noticed.
    Bytes out = B({0xAA});
    EXPECT_FALSE(codec::UnpackTo(c.packed, out)) << c.name;
    EXPECT_EQ(out, B({0xAA})) << c.name;
    Bytes in_place = c.packed;
    EXPECT_FALSE(codec::Unpack(in_place)) << c.name;
    EXPECT_EQ(in_place, c.packed) << c.name;
  }
}

// Streams written by the game's makers and by other encoders, which choose their
// matches differently; each must decode to the size its header declares.
TEST(CodecUnpack, DecodesStreamsFromOtherEncoders) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  struct File {
    const char* path;
    std::size_t offset;
    uint32_t size;
  } const files[] = {
      {"refpack/AL3.QFS", 0, 142032},       {"refpack/TR020.QFS", 0, 1456752},
      {"refpack/TR000.QFS", 0, 1056304},    {"refpack/CIRCUIT.qFS", 0, 986712},
      {"refpack/dealer2a.crp", 0, 409600},  {"refpack/tr060_8.qfs", 0, 602808},
      {"refpack_in_containers/generals_WorldInfo.map", 8, 3430},
      {"refpack_in_containers/generals_CHI01.map", 8, 1565027},
  };
  for (const File& f : files) {
    Bytes raw;
    ASSERT_TRUE(platform::ReadWholeFile(testing_support::RealDataPath(f.path), raw)) << f.path;
    // Files with offset 8 have that many bytes ahead of the stream; the others start with it.
    Bytes packed(raw.begin() + static_cast<std::ptrdiff_t>(f.offset), raw.end());
    Bytes out;
    ASSERT_TRUE(codec::UnpackTo(packed, out)) << f.path;
    EXPECT_EQ(out.size(), f.size) << f.path;

    // What we decode, we pack again and get back.
    Bytes again;
    // The new stream may differ from the file's, since encoders choose matches differently, so
    // only the decoded bytes are compared.
    ASSERT_TRUE(codec::PackTo(out, again)) << f.path;
    Bytes back;
    ASSERT_TRUE(codec::UnpackTo(again, back)) << f.path;
    EXPECT_TRUE(back == out) << f.path;
  }
}

TEST(CodecUnpack, DecodesToTheKnownPicturePack) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  Bytes packed;
  ASSERT_TRUE(platform::ReadWholeFile(testing_support::RealDataPath("refpack/AL3.QFS"), packed));
  Bytes out;
  ASSERT_TRUE(codec::UnpackTo(packed, out));
  // An image pack: "SHPI", its total length (little-endian) and two records.
  ASSERT_GE(out.size(), 16u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "SHPI");
  // The pack's own length field, lowest byte first, must give the same 142,032 as the unpacked
  // size listed for this file above.
  EXPECT_EQ(out[4] | (out[5] << 8) | (out[6] << 16) | (out[7] << 24), 142032);
}

}  // namespace
