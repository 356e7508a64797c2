#include <gtest/gtest.h>

#include <string>

#include "codec/packed_stream.h"
#include "command_trace.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::Hex;

Bytes Counting(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(i));
  return out;
}

struct PackCase {
  const char* name;
  Bytes input;
  Bytes packed;
};

TEST(CodecPack, WritesTheDefinedBytes) {
  Bytes counting_packed = B({0x10, 0xFB, 0x00, 0x00, 0x70, 0xFB});
  Bytes counting = Counting(112);
  counting_packed.insert(counting_packed.end(), counting.begin(), counting.end());
  counting_packed.push_back(0xFC);

  const PackCase cases[] = {
      // Fewer than 4 bytes travel in the stop command, with no literal run.
      {"three bytes", B("abc"), B({0x10, 0xFB, 0, 0, 3, 0xFF, 0x61, 0x62, 0x63})},
      {"one byte", B("a"), B({0x10, 0xFB, 0, 0, 1, 0xFD, 0x61})},
      {"four bytes", B("abcd"), B({0x10, 0xFB, 0, 0, 4, 0xE0, 0x61, 0x62, 0x63, 0x64, 0xFC})},
      // One literal carried by a two-byte command: length 7 at distance 1.
      {"eight equal bytes", B("aaaaaaaa"), B({0x10, 0xFB, 0, 0, 8, 0x11, 0x00, 0x61, 0xFC})},
      {"repeat at distance 4", B("abcdabcd"),
       B({0x10, 0xFB, 0, 0, 8, 0xE0, 0x61, 0x62, 0x63, 0x64, 0x04, 0x03, 0xFC})},
      // The match found at position 1 runs into the zero tail and is cut to what remains.
      {"six zero bytes", Bytes(6, 0), B({0x10, 0xFB, 0, 0, 6, 0x09, 0x00, 0x00, 0xFC})},
      {"four zero bytes", Bytes(4, 0), B({0x10, 0xFB, 0, 0, 4, 0x01, 0x00, 0x00, 0xFC})},
      // No byte pair repeats: one longest literal run (0xFB is a run, not a stop).
      {"112 distinct pairs", counting, counting_packed},
  };
  for (const PackCase& c : cases) {
    Bytes out;
    ASSERT_TRUE(codec::PackTo(c.input, out)) << c.name;
    EXPECT_EQ(Hex(out, 200), Hex(c.packed, 200)) << c.name;
    Bytes in_place = c.input;
    ASSERT_TRUE(codec::Pack(in_place)) << c.name;
    EXPECT_EQ(in_place, c.packed) << c.name;
  }
}

// A repeat of `length` bytes whose earlier copy starts `distance` bytes back, in
// filler that holds no other copy of it. The bytes around both copies differ, so
// the repeat can be found only as exactly that match.
struct Repeat {
  Bytes data;
  uint32_t second;  // where the second copy starts
};

Repeat MakeRepeat(uint32_t length, uint32_t distance) {
  Repeat r;
  uint32_t state = 12345;
  auto filler = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>((state >> 16) % 0xE0);  // never 0xE0..0xFF
  };
  Bytes& d = r.data;
  for (int i = 0; i < 20; ++i) d.push_back(filler());
  d.push_back(0xE0);
  const uint32_t first = static_cast<uint32_t>(d.size());
  for (uint32_t k = 0; k < length; ++k) d.push_back(static_cast<uint8_t>(0xF0 + k));
  d.push_back(0xE1);
  while (d.size() < first + distance - 1) d.push_back(filler());
  d.push_back(0xE2);
  r.second = static_cast<uint32_t>(d.size());
  for (uint32_t k = 0; k < length; ++k) d.push_back(static_cast<uint8_t>(0xF0 + k));
  d.push_back(0xE3);
  for (int i = 0; i < 20; ++i) d.push_back(filler());
  return r;
}

TEST(CodecPack, DistanceLimitsPerLengthAndForm) {
  struct Case {
    uint32_t length;
    uint32_t distance;
    int form;  // command bytes of the match, 0 for none
  } const cases[] = {
      {3, 1024, 2},  {3, 1025, 0},  {4, 1024, 2},     {4, 1025, 3},      {4, 16384, 3},
      {4, 16385, 0}, {5, 16385, 4}, {5, 131071, 4},   {11, 1000, 3},     {68, 100, 4},
  };
  for (const Case& c : cases) {
    Repeat r = MakeRepeat(c.length, c.distance);
    Bytes packed;
    ASSERT_TRUE(codec::PackTo(r.data, packed));
    std::vector<codec_test::Command> commands;
    ASSERT_TRUE(codec_test::TraceCommands(packed, commands));
    const codec_test::Command* found = nullptr;
    for (const auto& command : commands) {
      if (command.length > 0 && command.match_start == r.second) found = &command;
    }
    if (c.form == 0) {
      EXPECT_EQ(found, nullptr) << "length " << c.length << " distance " << c.distance;
      continue;
    }
    ASSERT_NE(found, nullptr) << "length " << c.length << " distance " << c.distance;
    EXPECT_EQ(found->form, c.form) << "length " << c.length << " distance " << c.distance;
    EXPECT_EQ(found->distance, c.distance);
    EXPECT_EQ(found->length, c.length);
  }
}

TEST(CodecPack, LongestMatchIsCappedAndNeverAtWindowEdge) {
  // 5,000 equal bytes: matches of the full 1,028 bytes at distance 1.
  Bytes packed;
  ASSERT_TRUE(codec::PackTo(Bytes(5000, 0x41), packed));
  std::vector<codec_test::Command> commands;
  ASSERT_TRUE(codec_test::TraceCommands(packed, commands));
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0].form, 4);
  EXPECT_EQ(commands[0].length, 1028u);
  EXPECT_EQ(commands[0].distance, 1u);

  // A copy exactly 131,072 bytes back lies outside the window.
  Repeat far = MakeRepeat(8, 131072);
  ASSERT_TRUE(codec::PackTo(far.data, packed));
  ASSERT_TRUE(codec_test::TraceCommands(packed, commands));
  for (const auto& command : commands) {
    EXPECT_FALSE(command.length > 0 && command.match_start == far.second);
  }
}

TEST(CodecPack, RefusesAndLeavesTheBufferAsItWas) {
  Bytes empty;
  EXPECT_FALSE(codec::Pack(empty));
  EXPECT_TRUE(empty.empty());

  Bytes already = B({0x10, 0xFB, 0x00, 0x00, 0x01, 0xFD, 0x61});
  const Bytes before = already;
  EXPECT_FALSE(codec::Pack(already));
  EXPECT_EQ(already, before);

  // The 24-bit size field cannot describe a longer input.
  Bytes too_long(codec::kMaxUnpackedSize + 1, 0x20);
  EXPECT_FALSE(codec::Pack(too_long));
  EXPECT_EQ(too_long.size(), codec::kMaxUnpackedSize + 1);

  Bytes out = B({1, 2, 3});
  EXPECT_FALSE(codec::PackTo(before, out));
  EXPECT_EQ(out, B({1, 2, 3}));
}

TEST(CodecPack, LargestInputHasItsSizeInTheHeader) {
  Bytes largest(codec::kMaxUnpackedSize, 0);
  ASSERT_TRUE(codec::Pack(largest));
  EXPECT_EQ(Hex(Bytes(largest.begin(), largest.begin() + 5)), "10 FB FF FF FF");
  EXPECT_EQ(codec::GetUnpackedSize(largest), codec::kMaxUnpackedSize);
}

}  // namespace
