// The palette step: the border rule for the transparent index, the nearest
// colour through the inverse colour map, and what a replaced palettised image
// and its palette become with and without "p" and transparency.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "gfxpak/shpi_create.h"
#include "gfxpak/shpi_remap.h"
#include "gfxpak_test_support.h"
#include "shpi_create_fixtures.h"
#include "test_support.h"

namespace {

using namespace shpi_fixtures;
using gfxpak::kCreateNewPalette;
using gfxpak::kCreateTransparency;
using gfxpak_test::Printed;
using testing_support::TempDir;

// The nearest colour by the weighted distance to the centre of the colour's
// cell, every colour tried, the lower index first.
int BruteNearest(const Palette256& palette, int excluded, int r, int g, int b) {
  const int cr = r / 8 * 8 + 4;
  const int cg = g / 4 * 4 + 2;
  const int cb = b / 8 * 8 + 4;
  int best = INT_MAX;
  int chosen = -1;
  for (int i = 0; i < 256; ++i) {
    if (i == excluded) continue;
    const int d = gfxpak::ColourDistance(palette[i].r - cr, palette[i].g - cg, palette[i].b - cb);
    if (d < best) {
      best = d;
      chosen = i;
    }
  }
  return chosen;
}

TEST(TransparentIndex, BorderRule) {
  const struct {
    const char* what;
    int width;
    int height;
    Bytes plane;
    int expected;
  } kCases[] = {
      {"whole border of 9", 4, 3, Bordered(4, 3, 9, 1), 9},
      {"one pixel counts four times", 1, 1, Bytes{7}, 7},
      // Both exceed (2 + 4) / 3: the lower index wins.
      {"two indices over the third", 2, 1, Bytes{7, 3}, 3},
      // Top row 5 5 5 and the corners again: 5 of 12, over 4.
      {"just over a third", 3, 3, Bytes{5, 5, 5, 1, 2, 3, 4, 6, 8}, 5},
      // Top row 5 5 1: 4 of 12, not over 4.
      {"a third is not enough", 3, 3, Bytes{5, 5, 1, 2, 9, 3, 4, 6, 8}, 0},
      {"no plane reads as zeros", 3, 3, Bytes{}, 0},
      {"no pixels", 0, 5, Bytes{}, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(gfxpak::TransparentIndex(c.plane, c.width, c.height), c.expected) << c.what;
  }
}

TEST(InverseColourMap, MatchesAFullSearchOfTheSameDistance) {
  std::mt19937 random(20021012);
  auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
  std::vector<Palette256> palettes;
  Palette256 spread;
  for (auto& c : spread) c = Colour{byte(), byte(), byte(), 255};
  palettes.push_back(spread);
  // Few colours, each many times: ties everywhere.
  Palette256 repeated;
  for (int i = 0; i < 256; ++i) repeated[i] = Colour{static_cast<uint8_t>(i % 5 * 60), 128, 7, 255};
  palettes.push_back(repeated);
  // All in one corner: most boxes keep few candidates.
  Palette256 clustered;
  for (auto& c : clustered) c = Colour{static_cast<uint8_t>(byte() / 8), static_cast<uint8_t>(byte() / 8), byte(), 255};
  palettes.push_back(clustered);
  palettes.push_back(DistinctPalette(3));

  for (std::size_t p = 0; p < palettes.size(); ++p) {
    for (const int excluded : {-1, 0, static_cast<int>(random() % 256)}) {
      gfxpak::InverseColourMap map(palettes[p], excluded);
      for (int k = 0; k < 1500; ++k) {
        const int r = byte(), g = byte(), b = byte();
        const int got = map.Nearest(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
        ASSERT_EQ(got, BruteNearest(palettes[p], excluded, r, g, b))
            << "palette " << p << " excluded " << excluded << " colour " << r << "," << g << "," << b;
      }
    }
  }
}

// One 8 x 8 image "img0" with `attached` behind its pixels (and "!pal" when
// `file_palette` is given), replaced by a PNG of `picture` over `colours`.
struct Replaced {
  std::string text;
  Bytes file;
};

Replaced Replace(const Bytes& original_plane, const Bytes& attached, const Bytes& picture, const Palette256& colours,
                 int flags, const Bytes& file_palette = {}, const Bytes& external = {}) {
  TempDir dir;
  std::vector<gfxpak::ShpiItem> items;
  if (!file_palette.empty()) items.push_back({file_palette, "!pal"});
  items.push_back({Image8(8, 8, original_plane, attached), "img0"});
  WriteShpi(dir.File("base.fsh"), items);
  WritePng(dir.File("pic.png"), 8, 8, picture, colours);
  gfxpak::CreateRequest request;
  request.args = {dir.File("base.fsh"), dir.File("pic.png"), "img0"};
  request.output = dir.File("out.fsh");
  request.flags = flags;
  request.external_palette = external;
  Printed printed;
  EXPECT_TRUE(gfxpak::createshpi(request, printed.get()));
  return {printed.Text(), ReadFile(dir.File("out.fsh"))};
}

// The palette record attached behind the pixels of an 8 x 8 image record.
Bytes AttachedOf(const Bytes& file) {
  const Bytes record = EntryData(file, "img0");
  return record.size() > 16 + 64 ? Bytes(record.begin() + 16 + 64, record.end()) : Bytes{};
}

Palette256 DecodedPalette(const Bytes& record) {
  Palette256 palette{};
  EXPECT_GT(gfxpak::decodepalette(record, palette), 0);
  return palette;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PaletteStep, TheSamePaletteKeepsThePixelsAndNormalisesAlphas) {
  Palette256 palette = DistinctPalette(1);
  palette[0].a = 0;   // the transparent index of the border
  palette[5].a = 0;   // transparent elsewhere
  palette[6].a = 99;  // half
  const Bytes picture = Bordered(8, 8, 0, 1);
  const struct {
    int flags;
    uint8_t alpha0, alpha5, alpha6;
  } kCases[] = {
      {kCreateTransparency, 0, 0, 255},
      {0, 255, 255, 255},
  };
  for (const auto& c : kCases) {
    const Replaced r = Replace(Bordered(8, 8, 0, 40), BgraPalette(palette), picture, palette, c.flags);
    EXPECT_FALSE(Contains(r.text, "palettes are different")) << r.text;
    EXPECT_EQ(Decoded(r.file, "img0").pixels, picture);
    const Palette256 written = DecodedPalette(AttachedOf(r.file));
    EXPECT_EQ(written[0].a, c.alpha0);
    EXPECT_EQ(written[5].a, c.alpha5);
    EXPECT_EQ(written[6].a, c.alpha6);
    EXPECT_EQ(written[7], palette[7]);
  }
}

TEST(PaletteStep, RemapsOntoTheFilesPaletteSparingItsTransparentIndex) {
  Palette256 target = DistinctPalette(1);
  target[3].a = 0;   // stays transparent with transparency on
  target[4].a = 99;  // made opaque either way
  Palette256 colours = DistinctPalette(77);
  colours[10] = target[0];  // nearest to the excluded colour
  const Bytes picture = Bordered(8, 8, 9, 10);
  for (const bool transparency : {true, false}) {
    const Replaced r = Replace(Bordered(8, 8, 0, 40), BgraPalette(target), picture, colours,
                               transparency ? kCreateTransparency : 0);
    EXPECT_TRUE(Contains(r.text, "palettes are different, remapping...\n")) << r.text;
    const Bytes pixels = Decoded(r.file, "img0").pixels;
    ASSERT_EQ(pixels.size(), picture.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const Colour& c = colours[picture[i]];
      if (transparency && picture[i] == 9) {
        EXPECT_EQ(pixels[i], 0) << i;
      } else {
        EXPECT_NE(pixels[i], 0) << i;
        EXPECT_EQ(pixels[i], BruteNearest(target, 0, c.r, c.g, c.b)) << i;
      }
    }
    const Palette256 written = DecodedPalette(AttachedOf(r.file));
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(written[i].a, transparency && i == 3 ? 0 : 255) << i;
      EXPECT_EQ(written[i].r, target[i].r) << i;
    }
  }
}

TEST(PaletteStep, NewPaletteSwapsTheTransparentIndices) {
  const Palette256 old_palette = DistinctPalette(1);
  const Palette256 colours = DistinctPalette(50);
  const Bytes picture = Bordered(8, 8, 5, 0);  // index 0 inside, 5 on the border
  for (const bool transparency : {true, false}) {
    const Replaced r = Replace(Bordered(8, 8, 0, 40), Rgb8Palette(old_palette), picture, colours,
                               kCreateNewPalette | (transparency ? kCreateTransparency : 0));
    EXPECT_TRUE(Contains(r.text, "creating new palette\n")) << r.text;
    EXPECT_FALSE(Contains(r.text, "palettes are different")) << r.text;
    Bytes expected = picture;
    Palette256 expected_palette = colours;
    if (transparency) {
      for (uint8_t& p : expected) p = p == 5 ? 0 : p == 0 ? 5 : p;
      std::swap(expected_palette[0], expected_palette[5]);
    }
    EXPECT_EQ(Decoded(r.file, "img0").pixels, expected);
    EXPECT_EQ(AttachedOf(r.file), Rgb8Palette(expected_palette));
  }
}

TEST(PaletteStep, APaletteFoundElsewhereOrGivenIsNeverWritten) {
  const Palette256 file_palette = DistinctPalette(1);
  const Palette256 external_palette = DistinctPalette(9);
  const Palette256 colours = DistinctPalette(30);
  const Bytes picture = Bordered(8, 8, 0, 1);
  const Bytes original = Bordered(8, 8, 0, 40);

  // The file's "!pal": remapped onto it, the entry copied as it was.
  Replaced r = Replace(original, {}, picture, colours, kCreateTransparency, Rgb8Palette(file_palette));
  EXPECT_TRUE(Contains(r.text, "palettes are different, remapping...\n")) << r.text;
  EXPECT_EQ(EntryData(r.file, "!pal"), Rgb8Palette(file_palette));
  Bytes pixels = Decoded(r.file, "img0").pixels;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Colour& c = colours[picture[i]];
    ASSERT_EQ(pixels[i], picture[i] == 0 ? 0 : BruteNearest(file_palette, 0, c.r, c.g, c.b)) << i;
  }

  // An external palette in its place.
  r = Replace(original, {}, picture, colours, kCreateTransparency, Rgb8Palette(file_palette),
              Rgb8Palette(external_palette));
  EXPECT_TRUE(Contains(r.text, "using supplied external palette file\npalettes are different, remapping...\n"))
      << r.text;
  EXPECT_EQ(EntryData(r.file, "!pal"), Rgb8Palette(file_palette));
  pixels = Decoded(r.file, "img0").pixels;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Colour& c = colours[picture[i]];
    ASSERT_EQ(pixels[i], picture[i] == 0 ? 0 : BruteNearest(external_palette, 0, c.r, c.g, c.b)) << i;
  }

  // No palette at all: the picture's indices go in as they are.
  r = Replace(original, {}, picture, colours, kCreateTransparency);
  EXPECT_TRUE(Contains(r.text, "WARNING: no palette in pack file\n")) << r.text;
  EXPECT_FALSE(Contains(r.text, "palettes are different")) << r.text;
  EXPECT_EQ(Decoded(r.file, "img0").pixels, picture);
}

}  // namespace
