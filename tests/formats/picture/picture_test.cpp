/*
 * Tests the rules shared by the picture formats: which sizes are allowed, which combinations of
 * palette, pixels and alpha are valid, and how a picture is turned into plain colour and alpha
 * bytes. Most tests are tables that put palettised and true-colour pictures side by side, since
 * both must follow the same rules. CheckSize and CheckPicture return a message, and an empty one
 * means that nothing is wrong.
 */
#include <formats/picture/library_versions.h>
#include <formats/picture/picture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using formats::picture::CheckPicture;
using formats::picture::CheckSize;
using formats::picture::Colour;
using formats::picture::Colours;
using formats::picture::Limits;
using formats::picture::Picture;
using formats::picture::PixelAlpha;
using formats::picture::ToRgb;

TEST(Picture, SizesAreCheckedAgainstTheLimitsWithoutOverflow) {
  const struct {
    // The sides are 64-bit so that a table row can hold values whose product overflows: 2^32 *
    // 2^32 wraps to 0, which a comparison of the product alone would let through.
    uint64_t width, height;
    // Empty braces take the default limits, which allow 16384 on each side and both at once.
    Limits limits;
    bool fits;
  } cases[] = {
      {1, 1, {}, true},
      {16384, 16384, {}, true},
      {16385, 1, {}, false},
      {1, 16385, {}, false},
      {0, 5, {}, false},
      {5, 0, {}, false},
      {100, 100, {1000, 10000}, true},
      {100, 101, {1000, 10000}, false},
      // Sides whose product wraps around 64 bits.
      {uint64_t{1} << 32, uint64_t{1} << 32, {INT32_MAX, UINT64_MAX / 2}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckSize(c.width, c.height, c.limits).empty(), c.fits) << c.width << " x " << c.height;
  }
}

TEST(Picture, CheckPictureNamesWhatDoesNotHoldTogether) {
  const Picture palettised{2, 1, {{}, {}}, {0, 1}, {}};
  // True colour is marked by an empty palette. It has three bytes per pixel and, if there is an
  // alpha plane, one alpha byte per pixel.
  const Picture true_colour{2, 1, {}, {1, 2, 3, 4, 5, 6}, {0, 255}};
  EXPECT_EQ(CheckPicture(palettised), "");
  EXPECT_EQ(CheckPicture(true_colour), "");
  // Each row spoils one thing in a valid picture, and the message is compared word for word, so
  // rewording one in the code means changing it here.
  const struct {
    Picture picture;
    std::string error;
  } cases[] = {
      {{0, 1, {}, {}, {}}, "picture of no pixels"},
      {{2, 1, {{}, {}}, {0, 2}, {}}, "index past the palette"},
      {{2, 1, {{}, {}}, {0}, {}}, "index count does not match the size"},
      {{2, 1, {{}, {}}, {0, 1}, {255, 255}}, "palettised picture with an alpha plane"},
      {{2, 1, std::vector<Colour>(257), {0, 1}, {}}, "palette of more than 256 colours"},
      {{2, 1, {}, {1, 2, 3, 4, 5}, {}}, "pixel count does not match the size"},
      {{2, 1, {}, {1, 2, 3, 4, 5, 6}, {0}}, "alpha count does not match the size"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckPicture(c.picture), c.error);
}

TEST(Picture, ToRgbLaysEachPixelOverTheBackgroundByItsAlpha) {
  const Colour white{255, 255, 255, 255};
  // Opaque, transparent, half: (200 * 128 + 255 * 127) / 255 = 227.4, (10 * 128 + 255 * 127) / 255 = 132.0.
  const Picture palettised{3, 1, {{200, 0, 10, 255}, {200, 0, 10, 0}, {200, 0, 10, 128}}, {0, 1, 2}, {}};
  // The same three pixels as above, with alpha in its own plane and not in the palette, so both
  // must give the same result.
  const Picture true_colour{3, 1, {}, {200, 0, 10, 200, 0, 10, 200, 0, 10}, {255, 0, 128}};
  const std::vector<uint8_t> expected = {200, 0, 10, 255, 255, 255, 227, 127, 132};
  EXPECT_EQ(ToRgb(palettised, white), expected);
  EXPECT_EQ(ToRgb(true_colour, white), expected);
  // Over black only the pixel's share remains: 200 * 128 / 255 = 100.4 gives 100 and 10 * 128 /
  // 255 = 5.02 gives 5.
  EXPECT_EQ(ToRgb(true_colour, Colour{0, 0, 0, 255}), (std::vector<uint8_t>{200, 0, 10, 0, 0, 0, 100, 0, 5}));
  const Picture opaque{1, 1, {}, {7, 8, 9}, {}};
  EXPECT_EQ(ToRgb(opaque, white), (std::vector<uint8_t>{7, 8, 9}));
}

TEST(Picture, ColoursAndPixelAlphaKeepColourAndAlphaApart) {
  using Bytes = std::vector<uint8_t>;
  // An empty alpha result stands for a fully opaque picture. A plane that the picture already has
  // is returned even if it holds nothing but 255, as the last row shows.
  const struct {
    Picture picture;
    Bytes colours;
    Bytes alpha;
  } cases[] = {
      // Alpha is not applied to the colours; an index past the palette is opaque black.
      {{3, 1, {{200, 0, 10, 255}, {1, 2, 3, 0}}, {1, 0, 2}, {}}, {1, 2, 3, 200, 0, 10, 0, 0, 0}, {0, 255, 255}},
      // Only colours the pixels use count: here all of them are opaque.
      {{2, 1, {{4, 5, 6, 255}, {1, 2, 3, 0}}, {0, 0}, {}}, {4, 5, 6, 4, 5, 6}, {}},
      {{2, 1, {}, {1, 2, 3, 4, 5, 6}, {}}, {1, 2, 3, 4, 5, 6}, {}},
      {{2, 1, {}, {1, 2, 3, 4, 5, 6}, {255, 255}}, {1, 2, 3, 4, 5, 6}, {255, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Colours(c.picture), c.colours);
    EXPECT_EQ(PixelAlpha(c.picture), c.alpha);
  }
}

TEST(Picture, TheLinkedLibrariesReportTheirVersions) {
  // Only the presence of a version is checked, because its text depends on the libraries the build
  // is linked with.
  const formats::picture::LibraryVersions linked = formats::picture::LinkedLibraryVersions();
  EXPECT_FALSE(linked.png.empty());
  EXPECT_FALSE(linked.jpeg.empty());
  EXPECT_FALSE(linked.zlib.empty());
}

}  // namespace
