#include <installer/picture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <formats/picture/jpeg_writer.h>

namespace {

using installer::Picture;

// A JPEG made here: left half red, right half blue, at high quality so that
// the colours survive the compression within a small tolerance.
std::vector<uint8_t> RedBlueJpeg(int width, int height) {
  formats::picture::Picture picture{width, height, {}, {}, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.pixels.insert(picture.pixels.end(), {uint8_t(x < width / 2 ? 255 : 0), 0, uint8_t(x < width / 2 ? 0 : 255)});
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(formats::picture::EncodeJpeg(picture, 98, bytes, error)) << error;
  return bytes;
}

Picture Grey(int width, int height, std::vector<int> values) {
  Picture p{width, height, {}};
  for (int v : values) p.rgb.insert(p.rgb.end(), 3, static_cast<uint8_t>(v));
  return p;
}

std::vector<int> Greys(const Picture& p) {
  std::vector<int> values;
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) values.push_back(p.rgb[i]);
  return values;
}

TEST(Picture, DecodesAJpegToRgbRows) {
  const auto picture = installer::DecodeJpeg(RedBlueJpeg(64, 16));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 64);
  EXPECT_EQ(picture->height, 16);
  ASSERT_EQ(picture->rgb.size(), 64u * 16 * 3);
  const auto pixel = [&](int x, int y, int c) { return int(picture->rgb[(y * 64 + x) * 3 + c]); };
  for (int y : {0, 15}) {
    EXPECT_NEAR(pixel(4, y, 0), 255, 8);
    EXPECT_NEAR(pixel(4, y, 2), 0, 8);
    EXPECT_NEAR(pixel(60, y, 0), 0, 8);
    EXPECT_NEAR(pixel(60, y, 2), 255, 8);
  }
}

TEST(Picture, RefusesWhatIsNotAJpeg) {
  std::vector<uint8_t> jpeg = RedBlueJpeg(16, 16);
  std::vector<uint8_t> no_marker(jpeg.begin() + 2, jpeg.end());
  const std::vector<uint8_t> cases[] = {{}, {'B', 'M', 0, 0}, no_marker, {jpeg.begin(), jpeg.begin() + 20}};
  for (const auto& bytes : cases) {
    std::string error;
    EXPECT_FALSE(installer::DecodeJpeg(bytes, &error)) << bytes.size();
    EXPECT_FALSE(error.empty()) << bytes.size();
  }
}

TEST(Picture, ResamplingAveragesTheCoveredArea) {
  // 4 x 2 to 2 x 1: each target pixel is the mean of a 2 x 2 block.
  EXPECT_EQ(Greys(installer::Resample(Grey(4, 2, {0, 100, 200, 40, 20, 80, 0, 0}), 2, 1)),
            (std::vector<int>{50, 60}));
  // 3 to 2: the middle source pixel is split half and half.
  EXPECT_EQ(Greys(installer::Resample(Grey(3, 1, {0, 90, 180}), 2, 1)), (std::vector<int>{30, 150}));
  // Enlarging repeats a pixel; the same size changes nothing.
  EXPECT_EQ(Greys(installer::Resample(Grey(1, 1, {77}), 3, 2)), (std::vector<int>(6, 77)));
  EXPECT_EQ(Greys(installer::Resample(Grey(2, 2, {1, 2, 3, 4}), 2, 2)), (std::vector<int>{1, 2, 3, 4}));
  // The logo's case: 400 down to 100 keeps a flat colour flat.
  const Picture flat = installer::Resample(Grey(400, 400, std::vector<int>(160000, 203)), 100, 100);
  EXPECT_EQ(Greys(flat), std::vector<int>(10000, 203));
}

TEST(Picture, ResamplingNothingGivesNothing) {
  EXPECT_EQ(installer::Resample(Picture{}, 10, 10).rgb.size(), 0u);
  EXPECT_EQ(installer::Resample(Grey(1, 1, {5}), 0, 10).rgb.size(), 0u);
}

}  // namespace
