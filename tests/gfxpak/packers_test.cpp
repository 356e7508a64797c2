/*
 * Checks the two packers behind packstream(): the literal one, which stores its input in runs
 * without looking for repeats, and the full one, which replaces repeats by references to earlier
 * copies. Short streams are compared byte for byte; longer ones are unpacked again or read as a
 * list of commands, so that the place, distance and length of a match can be checked. Generated
 * inputs come from fixed seeds or plain patterns and are the same on each run. The matches for
 * larger inputs are also compared with a list worked out separately from the same data.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../codec/command_trace.h"
#include "full_packer_rules.h"
#include "codec/packed_stream.h"
#include "gfxpak/fatal.h"
#include "gfxpak/packers.h"
#include "gfxpak_test_support.h"
#include "platform/file.h"
#include "platform/seeded_random.h"
#include "gfxpak_test_support.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::Hex;
using testing_support::TempDir;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

using Rng = platform::SeededRandom;

// The values run from 0 to below - 1, so a small bound gives data full of short repeats and 256
// gives noise. The same seed gives the same bytes again.
Bytes Random(std::size_t size, uint32_t below, uint64_t seed) {
  Rng rng(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng.Below(below));
  return out;
}

// Big-endian 16-bit counting: no three bytes ever occur twice, so nothing can
// be matched and every position is searched in turn.
Bytes NoRepeats(std::size_t size) {
  Bytes out;
  // Each step adds two bytes, so the loop may pass an odd size by one and the resize cuts that
  // off. The counter fits 16 bits only up to 131,072 bytes; a longer result would start to repeat.
  for (uint32_t v = 0; out.size() < size; ++v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  out.resize(size);
  return out;
}

std::vector<codec_test::Command> Trace(const Bytes& packed) {
  std::vector<codec_test::Command> commands;
  EXPECT_TRUE(codec_test::TraceCommands(packed, commands)) << Hex(packed);
  return commands;
}

// Commands of length 0 copy nothing and are passed over. The result points into the vector, so it
// holds only while that lives unchanged; it is null when no match begins exactly at start.
const codec_test::Command* MatchAt(const std::vector<codec_test::Command>& commands,
                                   uint32_t start) {
  for (const auto& c : commands)
    if (c.length != 0 && c.match_start == start) return &c;
  return nullptr;
}

// An empty input is checked against its fixed six-byte stream instead of being unpacked. The
// literal packer's caller passes false for bounded and checks the exact size itself.
void ExpectRoundTrip(const Bytes& data, const Bytes& packed, const std::string& name,
                     bool bounded = true) {
  Bytes back;
  if (data.empty()) {
    EXPECT_EQ(packed, B({0x10, 0xFB, 0, 0, 0, 0xFC})) << name;
    return;
  }
  ASSERT_TRUE(codec::UnpackTo(packed, back)) << name;
  // Only the two sizes are printed on a mismatch, as the data can be more than a megabyte long.
  EXPECT_TRUE(back == data) << name << ": " << back.size() << " bytes back for " << data.size();
  if (bounded) {
    EXPECT_LE(packed.size(), codec::MaxPackedSize(data.size())) << name;
  }
}

// ---------------------------------------------------------------------------------
// The literal packer

TEST(LiteralPacker, CutsTheInputIntoRunsOf64) {
  const Bytes eight = B("abcdefgh");
  // The stream opens with two signature bytes and the size in three, here 0x000080 for 128. A
  // command for n literal bytes is 0xE0 + n / 4 - 1, so 64 bytes give 0xEF and 8 bytes give 0xE1;
  // 0xFC ends the stream.
  Bytes twice_64 = B({0x10, 0xFB, 0x00, 0x00, 0x80, 0xEF});
  const Bytes counting = Random(128, 256, 7);
  twice_64.insert(twice_64.end(), counting.begin(), counting.begin() + 64);
  twice_64.push_back(0xEF);
  twice_64.insert(twice_64.end(), counting.begin() + 64, counting.end());
  twice_64.push_back(0xFC);

  const struct {
    const char* name;
    Bytes input;
    Bytes packed;
  } cases[] = {
      {"eight bytes", eight, Concat({B({0x10, 0xFB, 0, 0, 8, 0xE1}), eight, B({0xFC})})},
      {"128 bytes", counting, twice_64},
      {"empty", {}, B({0x10, 0xFB, 0, 0, 0, 0xFC})},
  };
  gfxpak::SilentReporter quiet;
  for (const auto& c : cases) {
    const Bytes packed = gfxpak::PackLiteral(c.input);
    EXPECT_EQ(Hex(packed, 300), Hex(c.packed, 300)) << c.name;
    // With false as its second argument, packstream() must give the literal packer's result
    // unchanged.
    EXPECT_EQ(gfxpak::packstream(c.input, false, quiet), packed) << c.name;
  }
  // Five bytes of header, one command, eight literals and the stop command.
  EXPECT_EQ(gfxpak::PackLiteral(eight).size(), 15u);
}

TEST(LiteralPacker, RoundTripsEveryBlockLength) {
  // All sizes are multiples of 4, as the packer demands, and most lie on or next to a multiple of
  // 64, where a further command becomes necessary.
  for (std::size_t size : {4u, 60u, 64u, 68u, 124u, 132u, 4096u, 100004u}) {
    const Bytes data = Random(size, 256, size);
    const Bytes packed = gfxpak::PackLiteral(data);
    ExpectRoundTrip(data, packed, std::to_string(size) + " bytes", false);
    // The 6 is the header and the stop command, and the last term is one command for each run of
    // 64 that is begun: 68 bytes need two, which makes 6 + 68 + 2 = 76.
    EXPECT_EQ(packed.size(), 6 + size + (size + 63) / 64) << size;
  }
}

TEST(LiteralPacker, RefusesLengthsNotDivisibleBy4) {
  for (std::size_t size : {1u, 2u, 3u, 6u, 69u, 1023u}) {
    EXPECT_EQ(gfxpak_test::FatalOf([&] { gfxpak::PackLiteral(Bytes(size, 0x41)); }),
              "tried to compress data not divisible by 4")
        << size;
  }
}

// ---------------------------------------------------------------------------------
// The full packer

TEST(FullPacker, SmallInputsGoOutAsLiterals) {
  // The stop command carries the last 0 to 3 bytes itself, as 0xFC plus their number. Five bytes
  // therefore become 0xE0 with four literals, then 0xFD with one.
  const struct {
    const char* name;
    Bytes input;
    Bytes packed;
  } cases[] = {
      {"empty", {}, B({0x10, 0xFB, 0, 0, 0, 0xFC})},
      {"one byte", B("a"), B({0x10, 0xFB, 0, 0, 1, 0xFD, 0x61})},
      {"two bytes", B("aa"), B({0x10, 0xFB, 0, 0, 2, 0xFE, 0x61, 0x61})},
      {"three bytes", B("aaa"), B({0x10, 0xFB, 0, 0, 3, 0xFF, 0x61, 0x61, 0x61})},
      {"four bytes", B("aaaa"), B({0x10, 0xFB, 0, 0, 4, 0xE0, 0x61, 0x61, 0x61, 0x61, 0xFC})},
      // One position is searched; the run is one index entry, the newest, never examined.
      {"five bytes", B("aaaaa"),
       B({0x10, 0xFB, 0, 0, 5, 0xE0, 0x61, 0x61, 0x61, 0x61, 0xFD, 0x61})},
      // "abcab": position 3 is never searched (the end is length - 3).
      {"short repeat at the end", B("abcabc"),
       B({0x10, 0xFB, 0, 0, 6, 0xE0, 0x61, 0x62, 0x63, 0x61, 0xFE, 0x62, 0x63})},
  };
  for (const auto& c : cases) {
    const Bytes packed = gfxpak::PackFull(c.input, nullptr);
    EXPECT_EQ(Hex(packed), Hex(c.packed)) << c.name;
  }
}

TEST(FullPacker, ARunOfZerosIsNeverMatched) {
  // The whole run fits in one index entry, which is the newest and so is not examined. The size is
  // 5 + 8 * 113 + 105 + 1 = 1015.
  const Bytes zeros(1000, 0);
  const Bytes packed = gfxpak::PackFull(zeros, nullptr);  // self-test included
  ASSERT_EQ(packed.size(), 1015u);
  Bytes expected = B({0x10, 0xFB, 0x00, 0x03, 0xE8});
  // A command covers at most 112 literals, 0xE0 + 27 = 0xFB, because the next code, 0xFC, already
  // means stop. Eight of them take 896 bytes and leave 104, which is 0xE0 + 25 = 0xF9.
  for (int i = 0; i < 8; ++i) {
    expected.push_back(0xFB);
    expected.insert(expected.end(), 112, 0);
  }
  expected.push_back(0xF9);  // 104 bytes
  expected.insert(expected.end(), 104, 0);
  expected.push_back(0xFC);
  EXPECT_EQ(packed, expected);
}

// One run entry covers at most 65,535 positions (a count up to 65,534). The
// position after them starts a new entry, the newest, so the search reaches the
// old entry at once.
TEST(FullPacker, RunCountStopsAt65534) {
  const Bytes zeros(70000, 0);
  const Bytes packed = gfxpak::PackFull(zeros, nullptr);
  ExpectRoundTrip(zeros, packed, "70000 zeros");
  const auto commands = Trace(packed);
  // The literals come first, so the first command with a length shows where the search began to
  // succeed.
  const codec_test::Command* first = nullptr;
  for (const auto& c : commands)
    if (c.length != 0) {
      first = &c;
      break;
    }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->match_start, 65535u);
  // Equal to the position, so the copy is read from the very start of the data.
  EXPECT_EQ(first->distance, 65535u);
  // The longest length a single command can hold, although more than 4,000 zeros are still to
  // come.
  EXPECT_EQ(first->length, 1028u);
  EXPECT_EQ(first->form, 4);
}

// A repeat of `length` bytes whose earlier copy starts `distance` bytes back. The
// repeated bytes (0xC0 and up) and the unique marks around each copy never occur
// in the filler, so the copy can only be found as exactly that match.
Bytes RepeatAt(uint32_t distance, uint32_t length, uint64_t seed) {
  Bytes pattern;
  // After 64 bytes the values go up in steps of two. Starting again with 0xC0, 0xC1, 0xC2 would
  // repeat the pattern's own beginning and give a match inside it. Up to a length of 96 the values
  // stay at 0xC0 or above.
  for (uint32_t i = 0; i < length; ++i)
    pattern.push_back(static_cast<uint8_t>(i < 64 ? 0xC0 + i : 0xC0 + 2 * (i - 64)));
  const Bytes head = Random(300, 0xBC, seed);
  // The first copy, two marks and this filler add up to the distance, so the distance must be at
  // least length + 2; anything less would wrap around.
  const Bytes middle = Random(distance - length - 2, 0xBC, seed + 1);
  const Bytes tail = Random(300, 0xBC, seed + 2);
  return Concat({head, B({0xBC}), pattern, B({0xBD}), middle, B({0xBE}), pattern, B({0xBF}),
                 tail});
}

TEST(FullPacker, ChoosesTheFormByDistanceAndLength) {
  // The cases sit on both sides of each limit. Form 2 reaches back 1024 bytes for lengths 3 to 10,
  // form 3 reaches 16,384 for 4 to 67, and form 4 reaches 131,072 from length 5 on. So 3 bytes at
  // 1025 fit none of them, while 4 bytes at that distance take form 3.
  const struct {
    uint32_t distance;
    uint32_t length;
    int form;  // 0: not matched
  } cases[] = {
      {1024, 3, 2},   {1025, 3, 0},   {1024, 10, 2},  {1024, 11, 3},  {1025, 4, 3},
      {16384, 4, 3},  {16385, 4, 0},  {16384, 67, 3}, {16384, 68, 4}, {16385, 5, 4},
      {16385, 10, 4}, {16385, 11, 4}, {16385, 67, 4}, {131072, 5, 4}, {131073, 5, 0},
  };
  for (const auto& c : cases) {
    const Bytes data = RepeatAt(c.distance, c.length, c.distance + c.length);
    // Where the second copy starts: the head, its mark, the first copy, a mark, the filler and a
    // mark. For distance 1024 and length 3 this is 300 + 1 + 3 + 1 + 1019 + 1 = 1325, and 1325 -
    // 1024 = 301, the start of the first copy.
    const uint32_t second = 300 + 1 + c.length + 1 + (c.distance - c.length - 2) + 1;
    ASSERT_EQ(second - c.distance, 301u);
    const Bytes packed = gfxpak::PackFull(data, nullptr);
    ExpectRoundTrip(data, packed, "distance " + std::to_string(c.distance));
    const auto commands = Trace(packed);
    const codec_test::Command* match = MatchAt(commands, second);
    const std::string name =
        "distance " + std::to_string(c.distance) + " length " + std::to_string(c.length);
    // Here the repeat is too short for its distance, so no match may begin at the second copy.
    if (c.form == 0) {
      EXPECT_EQ(match, nullptr) << name;
      continue;
    }
    ASSERT_NE(match, nullptr) << name;
    EXPECT_EQ(match->form, c.form) << name;
    EXPECT_EQ(match->distance, c.distance) << name;
    EXPECT_EQ(match->length, c.length) << name;
  }
}

// Each index block's newest entry is passed over: the 33rd and 65th copies of a
// string cannot see the copy right before them (the newest of a full block) and
// take the one before that.
TEST(FullPacker, SkipsTheNewestEntryOfEachBlock) {
  Bytes data;
  const Bytes copy = B({0xC1, 0xC2, 0xC3, 0xC4, 0xC5});
  // Each round adds 7 bytes, so copy k starts at 7 * k + 1. The bytes around the copies, 0x00 to
  // 0x45 before and 0x50 to 0x95 behind, differ from round to round and keep each match at exactly
  // 5 bytes.
  for (int k = 0; k < 70; ++k) {
    data.push_back(static_cast<uint8_t>(k));
    data.insert(data.end(), copy.begin(), copy.end());
    data.push_back(static_cast<uint8_t>(0x50 + k));
  }
  const Bytes packed = gfxpak::PackFull(data, nullptr);
  ExpectRoundTrip(data, packed, "70 copies");
  const auto commands = Trace(packed);
  // Copy 0 has nothing before it to match, so the check starts with copy 1.
  for (uint32_t k = 1; k < 70; ++k) {
    const codec_test::Command* match = MatchAt(commands, 7 * k + 1);
    ASSERT_NE(match, nullptr) << "copy " << k;
    EXPECT_EQ(match->length, 5u) << "copy " << k;
    // Copies 0 to 31 fill one block of 32. Copy 32, at 225, therefore misses copy 31 and takes
    // copy 30, at 211, which is 14 back. Copy 64 meets the same edge one block later.
    EXPECT_EQ(match->distance, (k == 32 || k == 64) ? 14u : 7u) << "copy " << k;
  }
}

using gfxpak_test::Choice;

TEST(FullPacker, ChoosesTheMatchesItsRulesDescribe) {
  Bytes repeats;  // copies near and far, some beyond the window
  Rng rng(31);
  const Bytes source = Random(20000, 64, 32);
  while (repeats.size() < 400000) {
    if (rng.Below(2) == 0) {
      // The growing size serves as the seed, so each piece of noise is a new one.
      const Bytes noise = Random(rng.Below(3000) + 1, 64, repeats.size());
      repeats.insert(repeats.end(), noise.begin(), noise.end());
    } else {
      // A start below 19,000 and at most 1000 bytes keep the slice inside the 20,000 bytes of
      // source.
      const uint32_t at = rng.Below(19000);
      repeats.insert(repeats.end(), source.begin() + at, source.begin() + at + rng.Below(1000) + 1);
    }
  }
  Bytes words;  // a small vocabulary: many places share 3 to 20 bytes, few share more
  {
    std::vector<Bytes> vocabulary;
    for (int i = 0; i < 300; ++i) {
      Bytes word = Random(rng.Below(8) + 1, 6, 100 + i);
      for (uint8_t& b : word) b = static_cast<uint8_t>('a' + b);
      vocabulary.push_back(word);
    }
    while (words.size() < 60000) {
      // Half of the draws come from the first 20 words only, so those turn up often and give the
      // search many candidates to choose between.
      const Bytes& word = vocabulary[rng.Below(rng.Below(2) == 0 ? 20 : 300)];
      words.insert(words.end(), word.begin(), word.end());
      words.push_back(' ');
    }
  }
  // In the last case, 140,000 equal bytes exceed two full run entries, 2 * 65,535 = 131,070, and
  // so need a third. The random parts there hold only values below 3, so the sevens appear in the
  // long runs alone.
  const std::pair<std::string, Bytes> cases[] = {
      {"few values", Random(30000, 6, 33)},
      {"words", words},
      {"copies", repeats},
      {"runs past the count limit", Concat({Random(1000, 3, 34), Bytes(140000, 7), Random(1000, 3, 35),
                                            Bytes(70000, 7)})},
  };
  for (const auto& [name, data] : cases) {
    const Bytes packed = gfxpak::PackFull(data, nullptr);
    std::vector<Choice> chosen;
    ASSERT_TRUE(gfxpak_test::ChoicesOf(packed, chosen)) << name;
    // The expected list is made from the input and the chosen one from the packed stream. A stream
    // that unpacks correctly can still fail here, if it took another match than the rules give.
    const std::vector<Choice> expected = gfxpak_test::PlainChoices(data);
    // The loop below indexes both lists, so their sizes must agree first.
    ASSERT_EQ(chosen.size(), expected.size()) << name;
    for (std::size_t i = 0; i < chosen.size(); ++i)
      ASSERT_TRUE(chosen[i] == expected[i])
          << name << " match " << i << ": at " << chosen[i].start << " length " << chosen[i].length
          << " distance " << chosen[i].distance << ", expected at " << expected[i].start
          << " length " << expected[i].length << " distance " << expected[i].distance;
    // Two empty lists would also agree, so each input must really have led to matches.
    EXPECT_GT(chosen.size(), 10u) << name;
  }
}

TEST(FullPacker, PrintsProgressEvery10000Bytes) {
  gfxpak_test::Printed reported;
  const Bytes data = NoRepeats(25000);
  const Bytes packed = gfxpak::packstream(data, true, reported);
  // 223 runs of 112, one of 24 and the stop command.
  EXPECT_EQ(packed.size(), 25230u);

  const std::string printed = reported.Text();
  // The first line is printed at position 1 with the 5 header bytes written, hence 5 * 100 / 1 =
  // 500%. OUT stays at 5 because without a match the literals are held back until the end. The 79
  // spaces wipe the last progress line before the result is printed.
  const std::string expected = "compressing 1/25000 (0%) (OUT 5 500%)\r"
                               "compressing 10000/25000 (40%) (OUT 5 0%)\r"
                               "compressing 20000/25000 (80%) (OUT 5 0%)\r" +
                               std::string(79, ' ') + "\r" + "old size 25000, new size 25230\n";
  EXPECT_EQ(std::string(printed.begin(), printed.end()), expected);
}

TEST(FullPacker, ProgressCountsWrittenBytes) {
  // Text with repeats: the OUT figures grow as matches are written.
  std::string text;
  for (int i = 0; text.size() < 29000; ++i)
    text += "line " + std::to_string(i % 97) + ": the quick brown fox " + std::to_string(i) + "\n";
  text.resize(29000);
  const Bytes data = B(text);
  gfxpak_test::Printed reported;
  const Bytes packed = gfxpak::PackFull(data, &reported);
  const std::string printed = reported.Text();
  const std::string out(printed.begin(), printed.end());
  const std::string last = std::string(79, ' ') + "\r" + "old size " +
                           std::to_string(data.size()) + ", new size " +
                           std::to_string(packed.size()) + "\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  int lines = 0;
  std::size_t at = 0;
  // Starts below 0 so that the first line, whose position divided by 10,000 is 0, counts as a step
  // up.
  int previous = -1;
  while (out.compare(at, 12, "compressing ") == 0) {
    const std::size_t end = out.find('\r', at);
    ASSERT_NE(end, std::string::npos);
    int pos = 0, len = 0, pct = 0, written = 0, ratio = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "compressing %d/%d (%d%%) (OUT %d %d%%)", &pos, &len,
                          &pct, &written, &ratio),
              5)
        << out.substr(at, end - at);
    EXPECT_EQ(len, static_cast<int>(data.size()));
    EXPECT_EQ(pct, pos * 100 / len);
    EXPECT_EQ(ratio, written * 100 / pos);
    // A match can carry the position past a multiple of 10,000, so the test asks only that each
    // line falls in a later block of 10,000.
    EXPECT_GT(pos / 10000, previous);
    previous = pos / 10000;
    ++lines;
    at = end + 1;
  }
  // One line each for the blocks starting at 0, 10,000 and 20,000; the data ends at 29,000.
  EXPECT_EQ(lines, 3);
  // Nothing may stand between the last progress line and the closing text.
  EXPECT_EQ(at + last.size(), out.size());
}

TEST(FullPacker, RoundTripsVariedData) {
  std::vector<std::pair<std::string, Bytes>> cases;
  // Covers inputs too short to be searched at all, up to 4 bytes, and the first few that are.
  for (std::size_t size = 1; size <= 12; ++size) {
    cases.push_back({"zeros " + std::to_string(size), Bytes(size, 0)});
    cases.push_back({"random " + std::to_string(size), Random(size, 256, size)});
    cases.push_back({"two values " + std::to_string(size), Random(size, 2, size)});
  }
  std::string text;
  for (int i = 0; text.size() < 200000; ++i)
    text += "Player " + std::to_string(i % 613) + " scores in period " +
            std::to_string(i % 3 + 1) + ", assisted by number " + std::to_string(i % 41) + ".\n";
  cases.push_back({"text", B(text)});
  Bytes runs;
  Rng rng(5);
  while (runs.size() < 150000) runs.insert(runs.end(), rng.Below(3000) + 1, static_cast<uint8_t>(rng.Below(4)));
  cases.push_back({"runs", runs});
  cases.push_back({"random", Random(150000, 256, 11)});
  cases.push_back({"few values", Random(150000, 3, 12)});
  // Copies from up to and beyond the window.
  const Bytes block = Random(40000, 256, 13);
  // The second block starts at 100,000, so the first is within the 131,072 bytes that can be
  // reached. The third starts at 230,000: the second is 130,000 back and just in reach, the first
  // is not.
  cases.push_back({"long-distance copies",
                   Concat({block, Random(60000, 256, 14), block, Random(90000, 256, 15), block})});
  for (const auto& [name, data] : cases) ExpectRoundTrip(data, gfxpak::PackFull(data, nullptr), name);
}

TEST(FullPacker, LargeInputRoundTrips) {
  Bytes data;
  Rng rng(21);
  const Bytes words = B("goal save shot pass check icing offside penalty faceoff ");
  // More than eleven times the reach of a match, so old positions keep dropping out of range while
  // the packer works.
  while (data.size() < 1500000) {
    switch (rng.Below(3)) {
      case 0: data.insert(data.end(), rng.Below(500) + 1, static_cast<uint8_t>(rng.Below(256))); break;
      case 1: {
        // The start is always inside the word list, so at least one byte is added.
        const std::size_t start = rng.Below(static_cast<uint32_t>(words.size()));
        data.insert(data.end(), words.begin() + static_cast<std::ptrdiff_t>(start), words.end());
        break;
      }
      default: {
        const Bytes noise = Random(rng.Below(200) + 1, 256, data.size());
        data.insert(data.end(), noise.begin(), noise.end());
      }
    }
  }
  ExpectRoundTrip(data, gfxpak::PackFull(data, nullptr), "1.5 MB mix");
}

TEST(FullPacker, RefusesInputsTheHeaderCannotDescribe) {
  // One more than 16,777,215, the largest number the three size bytes of the header can hold.
  const Bytes too_big(gfxpak::kMaxPackInput + 1, 0);
  const std::string full = gfxpak_test::FatalOf([&] { gfxpak::PackFull(too_big, nullptr); });
  EXPECT_NE(full.find("16777216"), std::string::npos) << full;
  // This size, 16,777,220, is a multiple of 4, so the literal packer cannot be refusing it for its
  // divisibility.
  const Bytes too_big_4(gfxpak::kMaxPackInput + 5, 0);
  const std::string literal = gfxpak_test::FatalOf([&] { gfxpak::PackLiteral(too_big_4); });
  EXPECT_NE(literal.find("16777220"), std::string::npos) << literal;
}

TEST(FullPacker, PacksARealImagePack) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  const std::string path = testing_support::RealDataPath("shpi/AL1.FSH");
  Bytes data;
  ASSERT_TRUE(platform::ReadWholeFile(path, data)) << path;
  const Bytes packed = gfxpak::PackFull(data, nullptr);
  ExpectRoundTrip(data, packed, "AL1.FSH");
  // Literals alone would make the result longer than the input, so a smaller one shows that
  // matches were used.
  EXPECT_LT(packed.size(), data.size());
}

}  // namespace
