// The small photo made from a large one: where the face is found on its dark
// backdrop, how the crop is brought to the small photo's proportions, the area
// averaging, and the file it is written to.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gfxpak/picture_files.h"
#include "gfxpak/small_photo.h"
#include "platform/file.h"
#include "gfxpak_test_support.h"
#include "test_support.h"

namespace {

using formats::picture::Picture;
using gfxpak::PhotoCrop;
using gfxpak_test::FatalOf;
using gfxpak_test::InScratchFolder;
using gfxpak_test::Printed;
using testing_support::Bytes;
using testing_support::TempDir;

struct Rgb {
  int r, g, b;
};

// A true-colour picture whose pixel (x, y) is paint(x, y).
Picture Photo(int width, int height, const std::function<Rgb(int, int)>& paint) {
  Picture picture;
  picture.width = static_cast<int16_t>(width);
  picture.height = static_cast<int16_t>(height);
  picture.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = paint(x, y);
      uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
    }
  }
  return picture;
}

Rgb PixelOf(const Picture& picture, int x, int y) {
  const uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 3];
  return {p[0], p[1], p[2]};
}

MATCHER_P3(IsRgb, r, g, b, "") { return arg.r == r && arg.g == g && arg.b == b; }

constexpr Rgb kBackdrop{5, 9, 14};  // dark: every channel below 15
constexpr Rgb kSkin{200, 150, 120};
constexpr Rgb kShirt{30, 60, 160};

// A head of 80 x 160 pixels (columns 60-139, rows 40-199) on a 200 x 300 photo,
// shoulders filling the bottom 50 rows from side to side.
Picture Portrait() {
  return Photo(200, 300, [](int x, int y) {
    if (y >= 250) return kShirt;
    if (x >= 60 && x < 140 && y >= 40 && y < 200) return kSkin;
    return kBackdrop;
  });
}

void ExpectCrop(const PhotoCrop& crop, int left, int top, int right, int bottom) {
  EXPECT_EQ(crop.left, left);
  EXPECT_EQ(crop.top, top);
  EXPECT_EQ(crop.right, right);
  EXPECT_EQ(crop.bottom, bottom);
}

TEST(SmallPhoto, FindsTheFaceOnItsBackdropAndWidensItToTheSmallProportions) {
  // Sides: the backdrop at columns 59 and 140, widened by 10 to 49 and 150; top:
  // row 40, less 5; bottom: row 249 is the lowest with backdrop at a side, plus 4.
  // 101 x 218 is too tall for 52 x 74: 27 more columns each side make it 155 wide.
  ExpectCrop(gfxpak::FindFaceCrop(Portrait(), 52, 74), 22, 35, 177, 253);
  // The same face is wide enough already for a much taller small photo.
  ExpectCrop(gfxpak::FindFaceCrop(Portrait(), 10, 74), 49, 35, 150, 253);
}

TEST(SmallPhoto, ScalesTheCropOneWayAndFillsTheTopWithBlack) {
  const Picture portrait = Portrait();
  const PhotoCrop crop = gfxpak::FindFaceCrop(portrait, 52, 74);
  const Picture small = gfxpak::ScaleCrop(portrait, crop, 52, 74);
  ASSERT_EQ(small.width, 52);
  ASSERT_EQ(small.height, 74);
  EXPECT_EQ(gfxpak_test::Format(small), 2);
  EXPECT_TRUE(gfxpak_test::Indices(small).empty());
  EXPECT_TRUE(small.alpha.empty());
  // 218 rows at 155 / 52 source pixels an output pixel give 73 rows; one black row goes on top.
  for (int x = 0; x < 52; ++x) EXPECT_THAT(PixelOf(small, x, 0), IsRgb(0, 0, 0)) << x;
  EXPECT_THAT(PixelOf(small, 0, 1), IsRgb(5, 9, 14));
  EXPECT_THAT(PixelOf(small, 26, 30), IsRgb(200, 150, 120));
  // The last row reaches one sample into the backdrop above the shoulders: (1 x backdrop + 13 x shirt) / 14.
  EXPECT_THAT(PixelOf(small, 51, 73), IsRgb(28, 56, 150));
}

TEST(SmallPhoto, FullWidthCropsGiveUpRowsUntilTheyFitOrCannot) {
  struct Case {
    int width, height;
    bool fits;
    int top, bottom;
  };
  // Bright from edge to edge: the crop spans the width from the start, so each
  // step drops one row at the top and two at the bottom.
  const Case cases[] = {
      {40, 200, true, 48, 104},  // 56 rows: 40 x 74 >= 52 x 56
      {1, 10, true, 3, 4},       // 10, 7, 4, then 1 row
      {1, 9, false, 0, 0},       // 9, 6, 3: no row left to give up
  };
  for (const Case& c : cases) {
    const Picture picture = Photo(c.width, c.height, [](int, int) { return Rgb{90, 90, 90}; });
    if (c.fits) {
      ExpectCrop(gfxpak::FindFaceCrop(picture, 52, 74), 0, c.top, c.width, c.bottom);
    } else {
      EXPECT_EQ(FatalOf([&] { gfxpak::FindFaceCrop(picture, 52, 74); }), "original picture size totally incorrect");
    }
  }
}

TEST(SmallPhoto, AveragesSamplesEveryFifthOfAPixelAndRoundsToNearest) {
  // Three columns 0, 100, 255 to two: the first output pixel takes five samples of
  // column 0 and three of column 1 (37.5), the second two of column 1 and five of
  // column 2 (210.7). Rows are alike, so averaging down changes nothing.
  const int levels[] = {0, 100, 255};
  const Picture picture = Photo(3, 3, [&](int x, int) { return Rgb{levels[x], levels[x], 7}; });
  const Picture two = gfxpak::ScaleCrop(picture, PhotoCrop{0, 0, 3, 3}, 2, 2);
  ASSERT_EQ(two.pixels.size(), 2u * 2 * 3);
  for (int y = 0; y < 2; ++y) {
    EXPECT_THAT(PixelOf(two, 0, y), IsRgb(38, 38, 7));
    EXPECT_THAT(PixelOf(two, 1, y), IsRgb(211, 211, 7));
  }
  // A taller target gets the same two rows under two black ones.
  const Picture tall = gfxpak::ScaleCrop(picture, PhotoCrop{0, 0, 3, 3}, 2, 4);
  EXPECT_THAT(PixelOf(tall, 1, 1), IsRgb(0, 0, 0));
  EXPECT_THAT(PixelOf(tall, 1, 2), IsRgb(211, 211, 7));
  // Enlarging repeats source pixels; averaging down by rows weighs them likewise.
  const Picture rows = Photo(1, 3, [&](int, int y) { return Rgb{levels[y], 0, 0}; });
  const Picture four = gfxpak::ScaleCrop(rows, PhotoCrop{0, 0, 1, 3}, 2, 6);
  EXPECT_THAT(PixelOf(four, 0, 0), IsRgb(0, 0, 0));
  EXPECT_THAT(PixelOf(four, 1, 2), IsRgb(100, 0, 0));
  EXPECT_THAT(PixelOf(four, 0, 5), IsRgb(255, 0, 0));
}

TEST(SmallPhoto, WritesThePngUnderItsNumberAndNamesUnreadableSources) {
  InScratchFolder scratch;
  Printed printed;
  ASSERT_TRUE(gfxpak::savepicture(gfxpak::kPicturePng, "L0007", Portrait(), printed.get()));
  EXPECT_EQ(gfxpak::MakeSmallPhoto("L0007.png", 7, 36, 43, printed.get()), "S0007.png");
  Bytes written;
  ASSERT_TRUE(platform::ReadWholeFile(scratch.dir().File("S0007.png"), written));
  Picture loaded;
  ASSERT_TRUE(gfxpak::loadpicture(written, loaded, printed.get()));
  const Picture portrait = Portrait();
  const Picture expected = gfxpak::ScaleCrop(portrait, gfxpak::FindFaceCrop(portrait, 36, 43), 36, 43);
  EXPECT_EQ(loaded.width, 36);
  EXPECT_EQ(loaded.height, 43);
  EXPECT_EQ(loaded.pixels, expected.pixels);
  EXPECT_EQ(printed.Text(), "");

  ASSERT_TRUE(platform::WriteWholeFile(scratch.dir().File("L0008.png"), testing_support::B("not a picture")));
  EXPECT_EQ(FatalOf([&] { gfxpak::MakeSmallPhoto("L0008.png", 8, 36, 43, printed.get()); }),
            "'L0008.png' is not an image file");
  EXPECT_EQ(FatalOf([&] { gfxpak::MakeSmallPhoto("L0009.png", 9, 36, 43, printed.get()); }),
            "couldn't read 'L0009.png'");
}

}  // namespace
