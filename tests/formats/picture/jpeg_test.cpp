#include <formats/picture/jpeg_reader.h>
#include <formats/picture/jpeg_writer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using formats::picture::DecodeJpeg;
using formats::picture::EncodeJpeg;
using formats::picture::GreyRamp;
using formats::picture::Limits;
using formats::picture::Picture;
using Bytes = std::vector<uint8_t>;

// Left half red, right half blue; or, grey, a ramp from left to right.
Picture Drawn(int width, int height, bool grey) {
  Picture picture{width, height, grey ? GreyRamp() : std::vector<formats::picture::Colour>{}, {}, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (grey) {
        picture.pixels.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
      } else {
        const bool left = x < width / 2;
        picture.pixels.insert(picture.pixels.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255)});
      }
    }
  return picture;
}

Bytes Encoded(const Picture& picture, int quality = 95) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(EncodeJpeg(picture, quality, out, error)) << error;
  return out;
}

void ExpectClose(const Picture& decoded, const Picture& drawn) {
  ASSERT_EQ(decoded.width, drawn.width);
  ASSERT_EQ(decoded.height, drawn.height);
  EXPECT_EQ(decoded.palette, drawn.palette);
  EXPECT_TRUE(decoded.alpha.empty());
  ASSERT_EQ(decoded.pixels.size(), drawn.pixels.size());
  int worst = 0;
  for (std::size_t i = 0; i < drawn.pixels.size(); ++i) worst = std::max(worst, std::abs(decoded.pixels[i] - drawn.pixels[i]));
  EXPECT_LE(worst, 12);
}

TEST(JpegPicture, ColourAndGreySurviveARoundTripWithinTheLoss) {
  for (bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    const Picture drawn = Drawn(48, 16, grey);
    std::string error;
    const auto decoded = DecodeJpeg(Encoded(drawn), error);
    ASSERT_TRUE(decoded) << error;
    // Grey comes back palettised over the 256 greys.
    ExpectClose(*decoded, drawn);
  }
}

TEST(JpegPicture, TheAlphaPlaneIsLeftOut) {
  Picture drawn = Drawn(16, 16, false);
  const Bytes opaque = Encoded(drawn);
  drawn.alpha.assign(256, 0);
  EXPECT_EQ(Encoded(drawn), opaque);
}

TEST(JpegPicture, DamagedHeadersGiveAnErrorAndACutPictureIsFinishedInGrey) {
  const Bytes jpeg = Encoded(Drawn(64, 64, false));
  const Bytes cases[] = {
      {},
      {'B', 'M', 0, 0},
      Bytes(jpeg.begin() + 2, jpeg.end()),  // no start marker
      Bytes(jpeg.begin(), jpeg.begin() + 20),
      Bytes(jpeg.begin(), jpeg.begin() + 200),
  };
  for (const Bytes& bytes : cases) {
    std::string error;
    EXPECT_FALSE(DecodeJpeg(bytes, error)) << bytes.size();
    EXPECT_FALSE(error.empty()) << bytes.size();
  }
  std::string error;
  // Cut halfway through the data after the scan header (marker FF DA).
  std::size_t scan = 0;
  while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA)) ++scan;
  ASSERT_LT(scan + 1, jpeg.size());
  const std::size_t half = scan + (jpeg.size() - scan) / 2;
  const auto cut = DecodeJpeg(Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(half)), error);
  ASSERT_TRUE(cut) << error;
  EXPECT_EQ(cut->width, 64);
  EXPECT_EQ(cut->height, 64);
  const std::size_t last = cut->pixels.size() - 3;
  EXPECT_EQ((Bytes(cut->pixels.begin() + static_cast<long>(last), cut->pixels.end())), (Bytes{128, 128, 128}));
}

TEST(JpegPicture, PicturesOutsideTheLimitsAreRefused) {
  const Bytes jpeg = Encoded(Drawn(20, 10, false));
  const struct {
    Limits limits;
    bool decodes;
  } cases[] = {{{20, 200}, true}, {{19, 200}, false}, {{20, 199}, false}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(DecodeJpeg(jpeg, error, c.limits).has_value(), c.decodes) << c.limits.max_side << " " << c.limits.max_pixels;
    EXPECT_EQ(error.empty(), c.decodes) << error;
  }
}

TEST(JpegPicture, WriterRefusesWhatAJpegCannotHold) {
  Picture other_palette = Drawn(4, 4, true);
  other_palette.palette.pop_back();
  const struct {
    Picture picture;
    int quality;
  } cases[] = {{other_palette, 90}, {Drawn(4, 4, false), 0}, {Drawn(4, 4, false), 101}, {Picture{}, 90}};
  for (const auto& c : cases) {
    Bytes out = {42};
    std::string error;
    EXPECT_FALSE(EncodeJpeg(c.picture, c.quality, out, error)) << c.quality;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out, Bytes{42});
  }
}

}  // namespace
