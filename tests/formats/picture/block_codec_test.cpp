#include <formats/picture/block_codec.h>

#include <gtest/gtest.h>

#include <platform/seeded_random.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using formats::picture::BlockAreaBytes;
using formats::picture::BlockBytes;
using formats::picture::BlockFormat;
using formats::picture::DecodeBlocks;
using formats::picture::EncodeBlocks;
using Bytes = std::vector<uint8_t>;

constexpr std::array kFormats = {BlockFormat::kDxt1, BlockFormat::kDxt3, BlockFormat::kDxt5};

std::string Name(BlockFormat format) {
  switch (format) {
    case BlockFormat::kDxt1:
      return "DXT1";
    case BlockFormat::kDxt3:
      return "DXT3";
    case BlockFormat::kDxt5:
      return "DXT5";
  }
  return "?";
}

using Rgba = std::array<int, 4>;

void Append(Bytes& out, const Rgba& pixel) {
  for (int channel : pixel) out.push_back(static_cast<uint8_t>(channel));
}

// The 16 pixels of a block, each the palette entry its index names.
Bytes Paint(const std::array<Rgba, 4>& palette, const std::array<int, 16>& indices) {
  Bytes out;
  for (int i : indices) Append(out, palette[static_cast<std::size_t>(i)]);
  return out;
}

// A block's pixels with the alphas replaced.
Bytes WithAlphas(Bytes pixels, const std::array<int, 16>& alphas) {
  for (std::size_t p = 0; p < 16; ++p) pixels[p * 4 + 3] = static_cast<uint8_t>(alphas[p]);
  return pixels;
}

// The colour ends used throughout, as RGB565 and widened by bit replication:
//   0x5423: red 10, green 33, blue 3  -> (80|2, 132|2, 24|0) = (82, 134, 24)
//   0x081F: red 1,  green 0,  blue 31 -> (8|0, 0|0, 248|7)   = (8, 0, 255)
// The index rows 0xE4, 0x1B, 0x4E, 0xB1 (two bits a pixel, the leftmost pixel in
// the lowest bits) name entries 0 1 2 3, 3 2 1 0, 2 3 0 1 and 1 0 3 2.
constexpr std::array<int, 16> kIndexRows = {0, 1, 2, 3, 3, 2, 1, 0, 2, 3, 0, 1, 1, 0, 3, 2};

// Every blend rounded down: (2 c0 + c1) / 3, (c0 + 2 c1) / 3, (c0 + c1) / 2.
// Where rounding to nearest would give one more, the comment says so.
TEST(BlockCodec, DecodesDxt1BlocksInBothColourModes) {
  struct Case {
    const char* what;
    Bytes block;
    Bytes pixels;
  };
  const Case cases[] = {
      {"colour0 > colour1: four colours",
       {0x23, 0x54,               // colour0 0x5423 (82, 134, 24)
        0x1F, 0x08,               // colour1 0x081F (8, 0, 255)
        0xE4, 0x1B, 0x4E, 0xB1},  // index rows
       Paint({{{82, 134, 24, 255},
               {8, 0, 255, 255},
               {57, 89, 101, 255},   // (164 + 8) / 3, (268 + 0) / 3, (48 + 255) / 3
               {32, 44, 178, 255}}}, // (82 + 16) / 3 (nearest 33), 134 / 3 (nearest 45), (24 + 510) / 3
             kIndexRows)},
      {"colour0 < colour1: three colours and transparent black",
       {0x1F, 0x08,               // colour0 0x081F (8, 0, 255)
        0x23, 0x54,               // colour1 0x5423 (82, 134, 24)
        0xE4, 0x1B, 0x4E, 0xB1},  // index rows
       Paint({{{8, 0, 255, 255},
               {82, 134, 24, 255},
               {45, 67, 139, 255},  // (8 + 82) / 2, 134 / 2, (255 + 24) / 2 (nearest 140)
               {0, 0, 0, 0}}},
             kIndexRows)},
      {"colour0 = colour1: three colours too",
       {0x23, 0x54, 0x23, 0x54,   // both 0x5423 (82, 134, 24)
        0xE4, 0x1B, 0x4E, 0xB1},  // index rows
       Paint({{{82, 134, 24, 255}, {82, 134, 24, 255}, {82, 134, 24, 255}, {0, 0, 0, 0}}}, kIndexRows)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeBlocks(BlockFormat::kDxt1, 4, 4, c.block), c.pixels) << c.what;
  }
}

// DXT3 and DXT5 blocks end in a colour block that always has four colours,
// whichever end is the larger: here colour0 < colour1, which in DXT1 would make
// entry 3 transparent.
const std::array<uint8_t, 8> kColoursLowFirst = {0x1F, 0x08,               // colour0 0x081F (8, 0, 255)
                                                 0x23, 0x54,               // colour1 0x5423 (82, 134, 24)
                                                 0xE4, 0x1B, 0x4E, 0xB1};  // index rows
const std::array<Rgba, 4> kColoursLowFirstPalette = {{
    {8, 0, 255, 0},
    {82, 134, 24, 0},
    {32, 44, 178, 0},  // (16 + 82) / 3 (nearest 33), 134 / 3 (nearest 45), (510 + 24) / 3
    {57, 89, 101, 0},  // (8 + 164) / 3, 268 / 3, (255 + 48) / 3
}};

Bytes Block(std::initializer_list<uint8_t> alpha_part) {
  Bytes block(alpha_part);
  block.insert(block.end(), kColoursLowFirst.begin(), kColoursLowFirst.end());
  return block;
}

TEST(BlockCodec, DecodesDxt3ExplicitAlphas) {
  // Four bits a pixel, the even pixel in the low half of each byte: pixel p has
  // 15 - p, widened to (15 - p) x 17.
  const Bytes block = Block({0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01});
  std::array<int, 16> alphas{};
  for (int p = 0; p < 16; ++p) alphas[static_cast<std::size_t>(p)] = (15 - p) * 17;
  EXPECT_EQ(DecodeBlocks(BlockFormat::kDxt3, 4, 4, block),
            WithAlphas(Paint(kColoursLowFirstPalette, kIndexRows), alphas));
}

TEST(BlockCodec, DecodesDxt5AlphasInBothModes) {
  // Bytes 2 to 7 hold three bits a pixel, pixel 0 in the lowest: 0x88 0xC6 0xFA
  // names codes 0 to 7 for pixels 0 to 7, 0x77 0x39 0x05 codes 7 down to 0 for
  // pixels 8 to 15.
  const std::array<int, 16> codes = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
  struct Case {
    const char* what;
    Bytes block;
    std::array<int, 8> alphas;  // by code
  };
  const Case cases[] = {
      {"alpha0 > alpha1: eight alphas, sevenths",
       Block({200, 10, 0x88, 0xC6, 0xFA, 0x77, 0x39, 0x05}),
       {200, 10,
        172,  // 1210 / 7 (nearest 173)
        145,  // 1020 / 7 (nearest 146)
        118,  // 830 / 7 (nearest 119)
        91,   // 640 / 7
        64,   // 450 / 7
        37}}, // 260 / 7
      {"alpha0 < alpha1: six alphas, fifths, then 0 and 255",
       Block({11, 200, 0x88, 0xC6, 0xFA, 0x77, 0x39, 0x05}),
       {11, 200,
        48,   // 244 / 5 (nearest 49)
        86,   // 433 / 5 (nearest 87)
        124,  // 622 / 5
        162,  // 811 / 5
        0, 255}},
      {"alpha0 = alpha1: six alphas too",
       Block({90, 90, 0x88, 0xC6, 0xFA, 0x77, 0x39, 0x05}),
       {90, 90, 90, 90, 90, 90, 0, 255}},
  };
  for (const Case& c : cases) {
    std::array<int, 16> alphas{};
    for (std::size_t p = 0; p < 16; ++p) alphas[p] = c.alphas[static_cast<std::size_t>(codes[p])];
    EXPECT_EQ(DecodeBlocks(BlockFormat::kDxt5, 4, 4, c.block),
              WithAlphas(Paint(kColoursLowFirstPalette, kIndexRows), alphas))
        << c.what;
  }
}

// The rules above, spelled once more as a decoder of a whole block, against
// libsquish on many made-up blocks: a build of the library that rounds
// differently anywhere shows here.
Bytes DecodeByTheRules(BlockFormat format, const uint8_t* block) {
  const uint8_t* colours = format == BlockFormat::kDxt1 ? block : block + 8;
  const int ends[2] = {colours[0] | colours[1] << 8, colours[2] | colours[3] << 8};
  std::array<Rgba, 4> palette{};
  for (int e = 0; e < 2; ++e) {
    const int r = ends[e] >> 11, g = (ends[e] >> 5) & 63, b = ends[e] & 31;
    palette[static_cast<std::size_t>(e)] = {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255};
  }
  const bool three = format == BlockFormat::kDxt1 && ends[0] <= ends[1];
  for (std::size_t i = 0; i < 3; ++i) {
    const int c0 = palette[0][i], c1 = palette[1][i];
    palette[2][i] = three ? (c0 + c1) / 2 : (2 * c0 + c1) / 3;
    palette[3][i] = three ? 0 : (c0 + 2 * c1) / 3;
  }
  palette[2][3] = 255;
  palette[3][3] = three ? 0 : 255;
  std::array<int, 16> indices{};
  for (std::size_t p = 0; p < 16; ++p) indices[p] = (colours[4 + p / 4] >> (2 * (p % 4))) & 3;
  Bytes pixels = Paint(palette, indices);

  std::array<int, 16> alphas{};
  if (format == BlockFormat::kDxt3) {
    for (std::size_t p = 0; p < 16; ++p) alphas[p] = ((block[p / 2] >> (4 * (p % 2))) & 15) * 17;
    return WithAlphas(pixels, alphas);
  }
  if (format == BlockFormat::kDxt5) {
    const int a0 = block[0], a1 = block[1];
    std::array<int, 8> by_code = {a0, a1, 0, 0, 0, 0, 0, 255};
    const int steps = a0 > a1 ? 7 : 5;
    for (int i = 1; i < steps; ++i) by_code[static_cast<std::size_t>(i + 1)] = ((steps - i) * a0 + i * a1) / steps;
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t{block[2 + i]} << (8 * i);
    for (std::size_t p = 0; p < 16; ++p) alphas[p] = by_code[(bits >> (3 * p)) & 7];
    return WithAlphas(pixels, alphas);
  }
  return pixels;
}

TEST(BlockCodec, DecoderFollowsTheRulesOnEveryBlock) {
  for (BlockFormat format : kFormats) {
    platform::SeededRandom random(platform::SeedFromName(Name(format)));
    const std::size_t size = BlockBytes(format);
    int mismatches = 0;
    for (int n = 0; n < 4096 && mismatches < 5; ++n) {
      Bytes block(size);
      for (uint8_t& b : block) b = static_cast<uint8_t>(random.Below(256));
      const Bytes expected = DecodeByTheRules(format, block.data());
      if (DecodeBlocks(format, 4, 4, block) != expected) {
        ++mismatches;
        ADD_FAILURE() << Name(format) << " block " << n << " decodes otherwise";
      }
    }
  }
}

TEST(BlockCodec, SizesAreWholeBlocks) {
  struct Case {
    int width, height;
    uint64_t blocks;
  };
  const Case cases[] = {
      {4, 4, 1},
      {1, 1, 1},
      {5, 3, 2},
      {8, 9, 6},
      {0, 4, 0},
      {4, 0, 0},
      {-4, 4, 0},
      {4, std::numeric_limits<int>::min(), 0},
      // 2^29 blocks a side: no overflow on the way.
      {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), uint64_t{1} << 58},
  };
  EXPECT_EQ(BlockBytes(BlockFormat::kDxt1), 8u);
  EXPECT_EQ(BlockBytes(BlockFormat::kDxt3), 16u);
  EXPECT_EQ(BlockBytes(BlockFormat::kDxt5), 16u);
  for (BlockFormat format : kFormats) {
    for (const Case& c : cases) {
      EXPECT_EQ(BlockAreaBytes(format, c.width, c.height), c.blocks * BlockBytes(format))
          << Name(format) << " " << c.width << " x " << c.height;
    }
  }
}

TEST(BlockCodec, RefusesShortInputAndEmptySides) {
  for (BlockFormat format : kFormats) {
    SCOPED_TRACE(Name(format));
    const Bytes blocks(BlockAreaBytes(format, 5, 3), 0);
    EXPECT_EQ(DecodeBlocks(format, 5, 3, blocks).size(), 5u * 3 * 4);
    EXPECT_TRUE(DecodeBlocks(format, 5, 3, std::span(blocks).first(blocks.size() - 1)).empty());
    EXPECT_TRUE(DecodeBlocks(format, 5, 5, blocks).empty());
    EXPECT_TRUE(DecodeBlocks(format, 0, 3, blocks).empty());
    EXPECT_TRUE(DecodeBlocks(format, 5, -3, blocks).empty());
    // Far more pixels than any memory: the blocks' check comes first.
    EXPECT_TRUE(DecodeBlocks(format, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), blocks).empty());

    const Bytes rgba(5 * 3 * 4, 0);
    EXPECT_EQ(EncodeBlocks(format, 5, 3, rgba).size(), blocks.size());
    EXPECT_TRUE(EncodeBlocks(format, 5, 3, std::span(rgba).first(rgba.size() - 1)).empty());
    EXPECT_TRUE(EncodeBlocks(format, 0, 3, rgba).empty());
    EXPECT_TRUE(EncodeBlocks(format, 5, -1, rgba).empty());
  }
}

struct Picture {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

template <typename Pixel>
Picture Make(int width, int height, Pixel pixel) {
  Picture out{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Append(out.rgba, pixel(x, y));
    }
  }
  return out;
}

// Colours that RGB565 holds exactly (each channel a widened 5- or 6-bit value)
// and alphas that every format holds exactly (multiples of 17): a block of one
// such colour decodes to it exactly.
constexpr Rgba kExactA = {8, 130, 132, 255};   // red 1, green 32, blue 16; opaque
constexpr Rgba kExactB = {255, 0, 255, 255};   // red 31, green 0, blue 31; opaque
constexpr Rgba kExactC = {66, 65, 214, 0x88};  // red 8, green 16, blue 26; 8 x 17

// Pictures of two colours a block, in an uneven pattern, come back exactly:
// both colours are the block's ends. Their sides are not multiples of 4, and
// the blocks past column 3 use a third colour; decoded at the padded size, the
// padding shows the copies of the edge pixels that were compressed. Pixels
// gathered in the wrong order would break the pattern, and padding left black
// or taken from elsewhere would be a third colour in the edge blocks.
TEST(BlockCodec, EdgeBlocksArePaddedWithTheEdgePixels) {
  for (BlockFormat format : kFormats) {
    SCOPED_TRACE(Name(format));
    // DXT1 keeps only opaque and transparent: its third colour is opaque here.
    Rgba c = kExactC;
    if (format == BlockFormat::kDxt1) c[3] = 255;
    const auto pattern = [&](int x, int y) {
      const bool first = (x * 3 + y * y + x * y) % 5 < 2;
      return x < 4 ? (first ? kExactA : kExactB) : (first ? kExactB : c);
    };
    const Picture pictures[] = {Make(5, 3, pattern), Make(7, 6, pattern), Make(1, 1, pattern)};
    for (const Picture& picture : pictures) {
      SCOPED_TRACE(std::to_string(picture.width) + " x " + std::to_string(picture.height));
      const Bytes blocks = EncodeBlocks(format, picture.width, picture.height, picture.rgba);
      ASSERT_EQ(blocks.size(), BlockAreaBytes(format, picture.width, picture.height));
      EXPECT_EQ(DecodeBlocks(format, picture.width, picture.height, blocks), picture.rgba);
      const int padded_width = (picture.width + 3) / 4 * 4;
      const int padded_height = (picture.height + 3) / 4 * 4;
      const Picture padded = Make(padded_width, padded_height, [&](int x, int y) {
        const auto at = static_cast<std::size_t>(
            (std::min(y, picture.height - 1) * picture.width + std::min(x, picture.width - 1)) * 4);
        return Rgba{picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2], picture.rgba[at + 3]};
      });
      EXPECT_EQ(DecodeBlocks(format, padded_width, padded_height, blocks), padded.rgba);
    }
  }
}

// The largest difference in each channel between two pictures, over the
// pixels `counts` selects.
template <typename Counts>
Rgba LargestErrors(const Picture& a, const Bytes& b, Counts counts) {
  Rgba largest{};
  for (std::size_t p = 0; p * 4 < a.rgba.size(); ++p) {
    if (!counts(p)) continue;
    for (std::size_t i = 0; i < 4; ++i) {
      largest[i] = std::max(largest[i], std::abs(int{a.rgba[p * 4 + i]} - int{b[p * 4 + i]}));
    }
  }
  return largest;
}

// Gradients across the picture, alpha along the diagonal: every block holds a
// narrow range of each channel, which a block represents well.
Picture Smooth(int width, int height) {
  return Make(width, height, [&](int x, int y) {
    return Rgba{x * 255 / (width - 1), y * 255 / (height - 1), 255 - (x + y) * 255 / (width + height - 2),
                (x + y) * 255 / (width + height - 2)};
  });
}

TEST(BlockCodec, SmoothPicturesComeBackClose) {
  const Picture smooth = Smooth(61, 47);
  struct Case {
    BlockFormat format;
    Rgba largest;  // the largest error allowed, by channel
  };
  // Colours: half a step of 5 bits is 4, and a block's four colours lie on one
  // line, while red runs across it and green down it (libsquish 1.15 comes to
  // 11 in red, 9 in green). Alpha: half a step of DXT3's 4 bits is 8.5; DXT5's
  // eight alphas span a block's narrow range finely (1 with libsquish 1.15).
  const Case cases[] = {
      {BlockFormat::kDxt1, {16, 16, 16, 0}},
      {BlockFormat::kDxt3, {16, 16, 16, 8}},
      {BlockFormat::kDxt5, {16, 16, 16, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.format));
    Picture picture = smooth;
    // DXT1 is tried opaque here; its alpha has its own test.
    if (c.format == BlockFormat::kDxt1) {
      for (std::size_t p = 3; p < picture.rgba.size(); p += 4) picture.rgba[p] = 255;
    }
    const Bytes decoded = DecodeBlocks(c.format, picture.width, picture.height,
                                       EncodeBlocks(c.format, picture.width, picture.height, picture.rgba));
    ASSERT_EQ(decoded.size(), picture.rgba.size());
    const Rgba largest = LargestErrors(picture, decoded, [](std::size_t) { return true; });
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LE(largest[i], c.largest[i]) << "channel " << i;
  }
}

TEST(BlockCodec, Dxt1AlphaIsOpaqueFrom128) {
  const Picture picture = Smooth(61, 47);  // alphas 0 to 255 along the diagonal
  const Bytes decoded = DecodeBlocks(BlockFormat::kDxt1, picture.width, picture.height,
                                     EncodeBlocks(BlockFormat::kDxt1, picture.width, picture.height, picture.rgba));
  ASSERT_EQ(decoded.size(), picture.rgba.size());
  int opaque = 0;
  for (std::size_t p = 0; p * 4 < decoded.size(); ++p) {
    const bool below = picture.rgba[p * 4 + 3] < 128;
    opaque += below ? 0 : 1;
    ASSERT_EQ(decoded[p * 4 + 3], below ? 0 : 255) << "pixel " << p;
    if (below) {
      ASSERT_EQ(decoded[p * 4] | decoded[p * 4 + 1] | decoded[p * 4 + 2], 0) << "pixel " << p;
    }
  }
  ASSERT_GT(opaque, 0);
  ASSERT_LT(static_cast<std::size_t>(opaque) * 4, decoded.size());
  // A block mixing both has three colours left for its opaque pixels.
  const Rgba largest =
      LargestErrors(picture, decoded, [&](std::size_t p) { return picture.rgba[p * 4 + 3] >= 128; });
  for (std::size_t i = 0; i < 3; ++i) EXPECT_LE(largest[i], 12) << "channel " << i;
}

// A picture of many blocks is compressed in bands on several threads; each of
// its blocks must be what that block's own pixels, compressed alone on this
// thread, give. The sides are not multiples of 4, so the edge blocks' crops
// are narrower or shorter and pad themselves as the whole picture does.
TEST(BlockCodec, BandsGiveTheBlocksOfEachBlockAlone) {
  constexpr int kWidth = 130, kHeight = 67;  // 33 x 17 blocks
  platform::SeededRandom random(platform::SeedFromName("block bands"));
  const Picture noise = Make(kWidth, kHeight, [&](int, int) {
    return Rgba{random.Range(0, 255), random.Range(0, 255), random.Range(0, 255), random.Range(0, 255)};
  });
  for (BlockFormat format : kFormats) {
    SCOPED_TRACE(Name(format));
    const Bytes whole = EncodeBlocks(format, kWidth, kHeight, noise.rgba);
    ASSERT_EQ(whole.size(), BlockAreaBytes(format, kWidth, kHeight));
    const std::size_t size = BlockBytes(format);
    int differing = 0;
    for (int by = 0; by * 4 < kHeight; ++by) {
      for (int bx = 0; bx * 4 < kWidth; ++bx) {
        const int w = std::min(4, kWidth - bx * 4), h = std::min(4, kHeight - by * 4);
        Bytes crop;
        for (int y = 0; y < h; ++y) {
          const auto row = noise.rgba.begin() + ((by * 4 + y) * kWidth + bx * 4) * 4;
          crop.insert(crop.end(), row, row + w * 4);
        }
        const Bytes alone = EncodeBlocks(format, w, h, crop);
        ASSERT_EQ(alone.size(), size);
        const auto at = whole.begin() + static_cast<std::ptrdiff_t>((by * 33 + bx) * size);
        if (!std::equal(alone.begin(), alone.end(), at)) {
          ++differing;
          ADD_FAILURE() << "block " << bx << ", " << by;
        }
        if (differing >= 5) return;
      }
    }
  }
}

// The Linux build takes Debian's libsquish, the Windows build its own copy
// cross-built from the same source, and both must make the same blocks, as
// the tools make the same files on both. Floating point decides the fits, so a
// copy built otherwise (with SSE, say) makes other blocks: these are libsquish
// 1.15's in plain floating point, as Debian builds it. Another version of
// libsquish may fit otherwise; take its values from the Linux build and see
// that the Windows build gives them too.
uint64_t Fnv1a(const Bytes& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

TEST(BlockCodec, BlocksAreTheSameOnEveryBuild) {
  // The builds part on about one block in a thousand: many blocks, smooth
  // ones above (where fits come close to ties) and noise below.
  platform::SeededRandom random(platform::SeedFromName("same blocks"));
  const Picture picture = Make(256, 128, [&](int x, int y) {
    if (y < 64) return Rgba{x, y * 4, (x * y) >> 6, (x + y) & 255};
    return Rgba{random.Range(0, 255), random.Range(0, 255), random.Range(0, 255), random.Range(0, 255)};
  });
  Picture opaque = picture;
  for (std::size_t p = 3; p < opaque.rgba.size(); p += 4) opaque.rgba[p] = 255;
  struct Case {
    BlockFormat format;
    const Picture* picture;
    uint64_t fnv1a;  // of the blocks
  };
  const Case cases[] = {
      {BlockFormat::kDxt1, &opaque, 0xFC059F6B868E6B3Aull},
      {BlockFormat::kDxt1, &picture, 0x4D4CD6BCBD28DF38ull},
      {BlockFormat::kDxt3, &picture, 0x54D10CBA7F6E8E8Cull},
      {BlockFormat::kDxt5, &picture, 0x60163A7FBE150AAEull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fnv1a(EncodeBlocks(c.format, c.picture->width, c.picture->height, c.picture->rgba)), c.fnv1a)
        << Name(c.format) << (c.picture == &opaque ? " opaque" : "");
  }
}

}  // namespace
