/*
 * Checks the writers of the packed format one command at a time against fixed expected bytes. Each
 * writer takes an output pointer and returns the position after its last byte; Written turns that
 * into a byte vector, which the tests compare as hex text. The limits of MatchFits are tested
 * first on their own, then WriteMatch at the edges of each form, and last the header, the literal
 * runs and the stop command.
 */
#include <gtest/gtest.h>

#include <string>

#include "codec/packed_commands.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::Hex;

// Runs a writer on a buffer with room to spare and keeps what it wrote.
template <typename Write>
Bytes Written(Write write) {
  // Large enough for the longest case here, 232 literals, which take 235 bytes with their three
  // command bytes.
  Bytes buffer(300, 0xEE);
  uint8_t* const end = write(buffer.data());
  // The size comes from the returned pointer alone, so a writer that returns the wrong end fails
  // even when its bytes are right.
  buffer.resize(static_cast<std::size_t>(end - buffer.data()));
  return buffer;
}

TEST(PackedCommands, MatchFitsOnlyWithinEachFormsLimits) {
  struct Case {
    uint32_t distance;
    uint32_t length;
    bool fits;
  };
  const Case cases[] = {
      {1, 2, false},     {0, 3, false},      {1, 3, true},       {1, 1028, true},  {1, 1029, false},
      // Length 3 only in the two-byte form, 4 up to the three-byte form's reach.
      {1024, 3, true},   {1025, 3, false},   {16384, 4, true},   {16385, 4, false},
      {16385, 5, true},  {131072, 5, true},  {131073, 5, false}, {131072, 1028, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codec::MatchFits(c.distance, c.length), c.fits) << c.distance << " back, " << c.length << " long";
  }
}

TEST(PackedCommands, MatchTakesTheShortestFormAtEachLimit) {
  struct Case {
    uint32_t distance;
    uint32_t length;
    const char* carried;
    Bytes bytes;
  };
  // For length 11 at distance 1 with two literals, 0x80 + 11 - 4 gives 0x87, 2 << 6 gives 0x80,
  // and the last offset byte is 0 because distances are stored less one.
  const Case cases[] = {
      {1, 3, "", B({0x00, 0x00})},
      // Offset 0x3FF: its top two bits in bits 5-6, length - 3 in bits 2-4, 3 literals.
      {1024, 10, "xyz", B({0x7F, 0xFF, 'x', 'y', 'z'})},
      {1, 11, "ab", B({0x87, 0x80, 0x00, 'a', 'b'})},
      {1025, 4, "", B({0x80, 0x04, 0x00})},
      {16384, 67, "q", B({0xBF, 0x7F, 0xFF, 'q'})},
      {1, 68, "", B({0xC0, 0x00, 0x00, 0x3F})},
      {16385, 5, "", B({0xC0, 0x40, 0x00, 0x00})},
      // Offset 0x1FFFF and length - 5 = 0x3FF: every field at its widest.
      {131072, 1028, "abc", B({0xDF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'})},
  };
  for (const Case& c : cases) {
    const std::string literals = c.carried;
    const Bytes got = Written([&](uint8_t* op) {
      return codec::WriteMatch(op, c.distance, c.length, reinterpret_cast<const uint8_t*>(literals.data()),
                               static_cast<uint32_t>(literals.size()));
    });
    EXPECT_EQ(Hex(got), Hex(c.bytes)) << c.distance << " back, " << c.length << " long";
  }
}

TEST(PackedCommands, HeaderLiteralRunsAndStop) {
  Bytes input(232);
  // Values equal to their index show where a run was read from; 232 entries stay below 256, so
  // none repeats.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i);
  auto slice = [&](std::size_t from, std::size_t count) {
    return Bytes(input.begin() + static_cast<std::ptrdiff_t>(from),
                 input.begin() + static_cast<std::ptrdiff_t>(from + count));
  };
  auto concat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };

  EXPECT_EQ(Hex(Written([](uint8_t* op) { return codec::WriteHeader(op, 0x123456); })),
            Hex(B({0x10, 0xFB, 0x12, 0x34, 0x56})));

  struct RunCase {
    std::size_t count;
    Bytes bytes;  // the left-over count % 4 bytes are not written
  };
  // A run byte is 0xE0 + count / 4 - 1 for at most 112 literals: 119 splits into 112 (0xFB) and 4
  // (0xE0), with 3 left over.
  const RunCase runs[] = {
      {3, {}},
      {4, concat({B({0xE0}), slice(0, 4)})},
      {112, concat({B({0xFB}), slice(0, 112)})},
      {119, concat({B({0xFB}), slice(0, 112), B({0xE0}), slice(112, 4)})},
      {232, concat({B({0xFB}), slice(0, 112), B({0xFB}), slice(112, 112), B({0xE1}), slice(224, 8)})},
  };
  for (const RunCase& r : runs) {
    const Bytes got = Written([&](uint8_t* op) { return codec::WriteLiteralRuns(op, input.data(), r.count); });
    EXPECT_EQ(Hex(got, 300), Hex(r.bytes, 300)) << r.count << " literals";
  }

  // The command byte is 0xFC plus the literal count, so no literals give a lone 0xFC.
  EXPECT_EQ(Hex(Written([](uint8_t* op) { return codec::WriteStop(op, nullptr, 0); })), Hex(B({0xFC})));
  const Bytes abc = B("abc");
  EXPECT_EQ(Hex(Written([&](uint8_t* op) { return codec::WriteStop(op, abc.data(), 3); })),
            Hex(B({0xFF, 'a', 'b', 'c'})));
}

}  // namespace
