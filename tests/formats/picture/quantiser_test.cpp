#include <formats/picture/picture.h>
#include <formats/picture/quantiser.h>

#include <gtest/gtest.h>

#include <platform/seeded_random.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using formats::picture::dl1quant;
using formats::picture::kMaxSide;
using formats::picture::QuantisedPicture;
using Bytes = std::vector<uint8_t>;

struct Rgb {
  int width = 0;
  int height = 0;
  Bytes pixels;  // red, green, blue a pixel
};

template <typename Colour>
Rgb Make(int width, int height, Colour colour) {
  Rgb out{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto [r, g, b] = colour(x, y);
      out.pixels.push_back(static_cast<uint8_t>(r));
      out.pixels.push_back(static_cast<uint8_t>(g));
      out.pixels.push_back(static_cast<uint8_t>(b));
    }
  }
  return out;
}

// Noise over the whole cube: every leaf of the cube is likely to be hit.
Rgb Noise(int width, int height, uint64_t seed) {
  platform::SeededRandom random(seed);
  return Make(width, height, [&](int, int) {
    return std::tuple{random.Below(256), random.Below(256), random.Below(256)};
  });
}

// A colour ramp along a line through the cube, left to right.
Rgb Ramp(int width, int height) {
  return Make(width, height, [&](int x, int) {
    const int v = x * 255 / (width - 1);
    return std::tuple{v, 64 + v / 2, 255 - v};
  });
}

QuantisedPicture Quantised(const Rgb& picture, int colours, bool dither) {
  const auto q = dl1quant(picture.pixels, picture.width, picture.height, colours, dither);
  EXPECT_TRUE(q.has_value());
  return q.value_or(QuantisedPicture{});
}

// The palette colour of every pixel, laid out as the input.
Bytes Rendered(const QuantisedPicture& q) {
  Bytes out;
  for (uint8_t index : q.indices) {
    out.push_back(q.red[index]);
    out.push_back(q.green[index]);
    out.push_back(q.blue[index]);
  }
  return out;
}

double MeanSquaredError(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum / static_cast<double>(a.size() / 3);
}

// The squared error of the means of each 4 x 4 block: what the eye sees from
// a distance.
double BlockError(const Rgb& original, const Bytes& shown) {
  double sum = 0;
  for (int by = 0; by + 4 <= original.height; by += 4) {
    for (int bx = 0; bx + 4 <= original.width; bx += 4) {
      for (int c = 0; c < 3; ++c) {
        int difference = 0;
        for (int y = by; y < by + 4; ++y)
          for (int x = bx; x < bx + 4; ++x) {
            const std::size_t at = static_cast<std::size_t>((y * original.width + x) * 3 + c);
            difference += shown[at] - original.pixels[at];
          }
        sum += (difference / 16.0) * (difference / 16.0);
      }
    }
  }
  return sum;
}

// Checks what every result must satisfy, whatever the input.
void ExpectWellFormed(const QuantisedPicture& q, const Rgb& picture, int asked) {
  EXPECT_GE(q.colours, 1);
  EXPECT_LE(q.colours, asked);
  ASSERT_EQ(q.indices.size(), static_cast<std::size_t>(picture.width * picture.height));
  for (uint8_t index : q.indices) ASSERT_LT(index, q.colours);
  for (int i = q.colours; i < 256; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    ASSERT_EQ(q.red[at] | q.green[at] | q.blue[at], 0) << "entry " << i << " past those in use";
  }
}

TEST(Quantiser, FewColoursComeBackExactWithoutError) {
  // Six colours scattered, two of them a single step apart.
  const uint8_t kColours[6][3] = {{0, 0, 0}, {255, 255, 255}, {200, 10, 10}, {201, 10, 10}, {3, 90, 250}, {7, 7, 7}};
  platform::SeededRandom random(6);
  const Rgb picture = Make(13, 7, [&](int, int) {
    const uint8_t* c = kColours[random.Below(6)];
    return std::tuple{c[0], c[1], c[2]};
  });
  for (const int asked : {6, 7, 255, 256}) {
    for (const bool dither : {false, true}) {
      SCOPED_TRACE("asked " + std::to_string(asked) + (dither ? ", dithered" : ""));
      const QuantisedPicture q = Quantised(picture, asked, dither);
      ExpectWellFormed(q, picture, asked);
      EXPECT_EQ(q.colours, 6);
      EXPECT_EQ(Rendered(q), picture.pixels);
    }
  }
  // One colour, asked for one.
  const Rgb flat = Make(5, 3, [](int, int) { return std::tuple{1, 2, 3}; });
  EXPECT_EQ(Rendered(Quantised(flat, 1, true)), flat.pixels);
}

TEST(Quantiser, ManyColoursFillExactlyTheCountAsked) {
  const Rgb noise = Noise(64, 48, 1);
  for (const int asked : {1, 2, 16, 255, 256}) {
    for (const bool dither : {false, true}) {
      SCOPED_TRACE("asked " + std::to_string(asked) + (dither ? ", dithered" : ""));
      const QuantisedPicture q = Quantised(noise, asked, dither);
      ExpectWellFormed(q, noise, asked);
      EXPECT_EQ(q.colours, asked);
    }
  }
}

TEST(Quantiser, OneColourIsTheMean) {
  const Rgb picture = Make(4, 1, [](int x, int) { return std::tuple{x * 10, 200 - x, x == 3 ? 255 : 0}; });
  const QuantisedPicture q = Quantised(picture, 1, false);
  ASSERT_EQ(q.colours, 1);
  // Means 15, 198.5 and 63.75, rounded.
  EXPECT_EQ(std::tuple(q.red[0], q.green[0], q.blue[0]), std::tuple(15, 199, 64));
}

TEST(Quantiser, CloseColoursStillUseEveryEntry) {
  // 320 distinct colours, all within one 8 x 8 x 8 box of the cube: the box
  // alone would give a single colour.
  const Rgb picture = Make(320, 2, [](int x, int y) { return std::tuple{x % 8, (x / 8) % 8, (x / 64 + y) % 5}; });
  const QuantisedPicture q = Quantised(picture, 256, false);
  ExpectWellFormed(q, picture, 256);
  EXPECT_EQ(q.colours, 256);
  EXPECT_LT(MeanSquaredError(Rendered(q), picture.pixels), 0.5);
}

TEST(Quantiser, ARampKeepsItsShapeAndDitheringItsLocalAverages) {
  const Rgb ramp = Ramp(256, 32);
  const QuantisedPicture plain = Quantised(ramp, 16, false);
  const QuantisedPicture dithered = Quantised(ramp, 16, true);
  ExpectWellFormed(plain, ramp, 16);
  ExpectWellFormed(dithered, ramp, 16);
  // 16 equal steps along the line would give (16^2 - 1) / 12 x 2.25 = 47.8.
  EXPECT_LT(MeanSquaredError(Rendered(plain), ramp.pixels), 55);
  const double plain_blocks = BlockError(ramp, Rendered(plain));
  const double dithered_blocks = BlockError(ramp, Rendered(dithered));
  EXPECT_LT(dithered_blocks * 4, plain_blocks) << plain_blocks << " undithered, " << dithered_blocks << " dithered";
}

TEST(Quantiser, RefusesArgumentsOutOfRange) {
  const Bytes six(6, 100);  // 2 x 1
  struct Case {
    const char* what;
    std::size_t bytes;
    int width, height, colours;
  };
  const Case kCases[] = {
      {"no colours", 6, 2, 1, 0},
      {"257 colours", 6, 2, 1, 257},
      {"negative colours", 6, 2, 1, -1},
      {"no width", 0, 0, 1, 16},
      {"no height", 0, 2, 0, 16},
      {"negative width", 6, -2, -1, 16},
      {"bytes short of the size", 5, 2, 1, 16},
      {"bytes past the size", 6, 1, 1, 16},
      {"wider than the limit", 6, kMaxSide + 1, 1, 16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::span<const uint8_t> bytes(six.data(), c.bytes);
    EXPECT_FALSE(dl1quant(bytes, c.width, c.height, c.colours, false).has_value());
    EXPECT_FALSE(dl1quant(bytes, c.width, c.height, c.colours, true).has_value());
  }
}

// A fixed fingerprint of the output, so that a build for another platform that
// rounds or orders anything differently fails here.
uint64_t Fingerprint(const QuantisedPicture& q) {
  uint64_t h = 0xCBF29CE484222325ull;
  const auto mix = [&](uint8_t byte) { h = (h ^ byte) * 0x100000001B3ull; };
  for (uint8_t i : q.indices) mix(i);
  for (int i = 0; i < 256; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    mix(q.red[at]);
    mix(q.green[at]);
    mix(q.blue[at]);
  }
  return h ^ static_cast<uint64_t>(q.colours);
}

TEST(Quantiser, SameInputSameOutputOnEveryPlatform) {
  // Smooth colour with noise on top, so that both the merging and the
  // refinement see many near ties.
  platform::SeededRandom random(9);
  const Rgb picture = Make(96, 64, [&](int x, int y) {
    return std::tuple{(x * 2 + random.Range(0, 40)) % 256, (y * 3 + random.Range(0, 40)) % 256, (x + y) % 256};
  });
  const uint64_t kExpected[2] = {0xab80b40813a441f3, 0x291ffaac2957aa7e};
  for (const bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dithered" : "plain");
    const QuantisedPicture first = Quantised(picture, 255, dither);
    const QuantisedPicture second = Quantised(picture, 255, dither);
    EXPECT_EQ(first.indices, second.indices);
    EXPECT_EQ(Fingerprint(first), Fingerprint(second));
    EXPECT_EQ(Fingerprint(first), kExpected[dither]) << std::hex << Fingerprint(first);
  }
}

}  // namespace
