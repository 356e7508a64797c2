#include <gtest/gtest.h>

#include <string>

#include "codec/packed_stream.h"
#include "platform/file.h"
#include "platform/seeded_random.h"
#include "test_support.h"

namespace {

using testing_support::Bytes;

// The encoder written the plain way, position by position and byte by byte, with
// none of the shortcuts of the real one. Both must write the same bytes.
Bytes ReferencePack(const Bytes& input) {
  const int n = static_cast<int>(input.size());
  Bytes work = input;
  work.resize(input.size() + 1028, 0);
  std::vector<int> head(65536, -1);
  std::vector<int> chain(131072, -1);
  Bytes out = {0x10, 0xFB, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  int e = 0;
  auto literal_runs = [&](int end) {
    while (end - e >= 4) {
      int run = std::min(4 * ((end - e) / 4), 112);
      out.push_back(static_cast<uint8_t>(0xE0 + run / 4 - 1));
      for (int k = 0; k < run; ++k) out.push_back(work[e + k]);
      e += run;
    }
  };
  for (int i = 0; i < n; ++i) {
    int key = work[i] * 256 + work[i + 1];
    int c = head[key];
    chain[i % 131072] = c;
    head[key] = i;
    if (i < e) continue;
    int best = 0, distance = 0, tries = 0;
    while (c >= 0 && i - c < 131072 && tries < 50) {
      ++tries;
      int length = 2;
      if (work[c + 2] == work[i + 2]) {
        length = 0;
        while (length < 1028 && work[c + length] == work[i + length]) ++length;
      }
      if (length > best) {
        best = length;
        distance = i - c;
      }
      c = chain[c % 131072];
    }
    if (best > n - i) best = n - i;
    if (best <= 2 || (best == 3 && distance > 1024) || (best == 4 && distance > 16384)) continue;
    literal_runs(i);
    int p = i - e, o = distance - 1;
    if (best <= 10 && distance <= 1024) {
      out.push_back(static_cast<uint8_t>(((o >> 8) << 5) | ((best - 3) << 2) | p));
      out.push_back(static_cast<uint8_t>(o & 0xFF));
    } else if (best <= 67 && distance <= 16384) {
      out.push_back(static_cast<uint8_t>(0x80 + best - 4));
      out.push_back(static_cast<uint8_t>((p << 6) | (o >> 8)));
      out.push_back(static_cast<uint8_t>(o & 0xFF));
    } else {
      int m = best - 5;
      out.push_back(static_cast<uint8_t>(0xC0 | ((o >> 16) << 4) | ((m >> 8) << 2) | p));
      out.push_back(static_cast<uint8_t>((o >> 8) & 0xFF));
      out.push_back(static_cast<uint8_t>(o & 0xFF));
      out.push_back(static_cast<uint8_t>(m & 0xFF));
    }
    for (int k = 0; k < p; ++k) out.push_back(work[e + k]);
    e = i + best;
  }
  literal_runs(n);
  int p = n - e;
  out.push_back(static_cast<uint8_t>(0xFC + p));
  for (int k = 0; k < p; ++k) out.push_back(work[e + k]);
  return out;
}

// Data shapes that exercise different parts of the encoder: no matches, runs,
// short periods, long matches, far matches near the window's edge, text.
Bytes MakeData(const std::string& shape, std::size_t n, uint32_t seed) {
  platform::SeededRandom random(seed);
  auto rng = [&random] { return static_cast<uint32_t>(random.Next() >> 32); };
  Bytes d(n);
  if (shape == "random") {
    for (auto& b : d) b = static_cast<uint8_t>(rng());
  } else if (shape == "zeros") {
    // all zero
  } else if (shape == "small alphabet") {
    for (auto& b : d) b = static_cast<uint8_t>('a' + rng() % 3);
  } else if (shape == "periodic") {
    std::size_t period = 1 + rng() % 37;
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>((i % period) * 7 + seed);
  } else if (shape == "text") {
    static const char* const words[] = {"the ", "puck ", "goalie ", "shoots ", "and ", "scores ", "line ",
                                        "rink, ", "period.\n", "Morvu ", "roster ", "2022 "};
    std::size_t i = 0;
    while (i < n) {
      for (const char* w = words[rng() % 12]; *w && i < n; ++w) d[i++] = static_cast<uint8_t>(*w);
    }
  } else if (shape == "rgba noise") {
    // Pixels with a constant alpha: every three-byte key ending in it is as
    // common as its two-byte key, which stresses the 50-candidate limit.
    for (std::size_t i = 0; i < n; ++i) {
      d[i] = (i % 4 == 3) ? 0xFF : static_cast<uint8_t>(80 + rng() % 21);
    }
  } else if (shape == "colliding keys") {
    // Four-byte keys that all fall into one slot of the encoder's hash table (its
    // multiplier, inverted), written in random order: the chains it walks fill
    // with other keys, and it must still find exactly the defined matches.
    const uint32_t multiplier = 2654435761u;
    uint32_t inverse = multiplier;
    for (int k = 0; k < 5; ++k) inverse *= 2u - multiplier * inverse;
    std::vector<uint32_t> keys;
    for (uint32_t low = 0; low < 300; ++low) keys.push_back(((12345u << 15) | low * 97) * inverse);
    for (std::size_t i = 0; i < n; ++i) {
      if (i % 4 == 0) {
        const uint32_t key = keys[rng() % keys.size()];
        for (std::size_t b = 0; b < 4 && i + b < n; ++b) d[i + b] = static_cast<uint8_t>(key >> (8 * b));
      }
    }
  } else if (shape == "far copies") {
    // Random blocks copied from up to 140,000 bytes back, with a few edits.
    for (std::size_t i = 0; i < n;) {
      std::size_t len = 3 + rng() % 300;
      if (i > 1000 && rng() % 3 != 0) {
        std::size_t back = 1 + rng() % std::min<std::size_t>(i, 140000);
        for (std::size_t k = 0; k < len && i < n; ++k, ++i) d[i] = d[i - back];
      } else {
        for (std::size_t k = 0; k < len && i < n; ++k, ++i) d[i] = static_cast<uint8_t>(rng());
      }
    }
  }
  return d;
}

const char* const kShapes[] = {"random", "zeros", "small alphabet", "periodic", "text", "rgba noise", "colliding keys", "far copies"};

TEST(CodecRoundTrip, EveryShortLengthMatchesTheReferenceAndComesBack) {
  for (const char* shape : kShapes) {
    for (std::size_t n = 1; n <= 300; ++n) {
      Bytes data = MakeData(shape, n, static_cast<uint32_t>(n));
      if (codec::IsPacked(data)) continue;
      Bytes packed;
      ASSERT_TRUE(codec::PackTo(data, packed)) << shape << " " << n;
      ASSERT_EQ(packed, ReferencePack(data)) << shape << " " << n;
      ASSERT_LE(packed.size(), codec::MaxPackedSize(n));
      Bytes back;
      ASSERT_TRUE(codec::UnpackTo(packed, back)) << shape << " " << n;
      ASSERT_EQ(back, data) << shape << " " << n;
    }
  }
}

TEST(CodecRoundTrip, LargeInputsMatchTheReferenceAndComeBack) {
  const std::size_t sizes[] = {1027, 1028, 1029, 4096 + 3, 70000, 300000};
  for (const char* shape : kShapes) {
    for (std::size_t n : sizes) {
      Bytes data = MakeData(shape, n, 7);
      if (codec::IsPacked(data)) data[0] ^= 1;
      Bytes packed;
      ASSERT_TRUE(codec::PackTo(data, packed)) << shape << " " << n;
      ASSERT_TRUE(packed == ReferencePack(data)) << shape << " " << n;
      ASSERT_LE(packed.size(), codec::MaxPackedSize(n));
      Bytes back = packed;
      ASSERT_TRUE(codec::Unpack(back)) << shape << " " << n;
      ASSERT_TRUE(back == data) << shape << " " << n;
    }
  }
}

TEST(CodecRoundTrip, RealPicturePackMatchesTheReference) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  Bytes data;
  ASSERT_TRUE(platform::ReadWholeFile(testing_support::RealDataPath("shpi/AL1.FSH"), data));
  Bytes packed;
  ASSERT_TRUE(codec::PackTo(data, packed));
  EXPECT_TRUE(packed == ReferencePack(data));
}

TEST(CodecRoundTrip, IncompressibleInputStaysWithinTheBound) {
  // Random bytes leave almost everything to literal runs, close to the bound.
  Bytes data = MakeData("random", 112 * 50, 99);
  Bytes packed;
  ASSERT_TRUE(codec::PackTo(data, packed));
  EXPECT_LE(packed.size(), codec::MaxPackedSize(data.size()));
  Bytes back;
  ASSERT_TRUE(codec::UnpackTo(packed, back));
  EXPECT_TRUE(back == data);
}

}  // namespace
