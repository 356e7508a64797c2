/*
 * Checks the JPEG writer and reader against each other and against damaged input, with no stored
 * sample files. Small pictures are drawn in memory, encoded once, and then either decoded and
 * compared within a tolerance or cut, patched and scrambled at offsets found by searching for
 * markers. Failing calls must return false or an empty result and also leave a message in the
 * error string.
 */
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
        // Grey pixels are one palette index each, and dividing by width - 1 makes the ramp end
        // exactly at 255: at width 48, x = 47 gives 47 * 255 / 47. A grey picture therefore needs
        // a width of at least 2.
        picture.pixels.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
      } else {
        const bool left = x < width / 2;
        picture.pixels.insert(picture.pixels.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255)});
      }
    }
  return picture;
}

// A failure is recorded with EXPECT_TRUE because the ASSERT macros return without a value and
// cannot be used in a function that returns one.
Bytes Encoded(const Picture& picture, int quality = 95) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(EncodeJpeg(picture, quality, out, error)) << error;
  return out;
}

// An ASSERT here ends only this helper, not the calling test. The size check has to come before
// the loop, which indexes both pixel vectors by the length of one.
void ExpectClose(const Picture& decoded, const Picture& drawn) {
  ASSERT_EQ(decoded.width, drawn.width);
  ASSERT_EQ(decoded.height, drawn.height);
  EXPECT_EQ(decoded.palette, drawn.palette);
  EXPECT_TRUE(decoded.alpha.empty());
  ASSERT_EQ(decoded.pixels.size(), drawn.pixels.size());
  int worst = 0;
  // The bytes are promoted to int before the subtraction, so a difference can be negative and
  // std::abs gives the true distance.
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
  // One alpha value for each of the 16 x 16 pixels, all transparent. The second encoding must
  // equal the first byte for byte.
  drawn.alpha.assign(256, 0);
  EXPECT_EQ(Encoded(drawn), opaque);
}

// Where the marker FF <marker> first stands.
std::size_t MarkerAt(const Bytes& jpeg, uint8_t marker) {
  std::size_t at = 0;
  while (at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == marker)) ++at;
  // When the marker is absent the loop stops with at + 1 at the size or beyond, which this check
  // reports. The offset is still returned, so callers go on with it.
  EXPECT_LT(at + 1, jpeg.size()) << "no marker " << int{marker};
  return at;
}

// The file up to the end of its scan header, the frame header saying
// width x height: a picture whose data is missing.
Bytes HeadersOnly(const Bytes& jpeg, int width, int height) {
  const std::size_t scan = MarkerAt(jpeg, 0xDA);
  // The two bytes after the marker are a big-endian segment length that counts itself but not the
  // marker. With 00 0C the length is 12 and the copy ends at scan + 14.
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<long>(scan + 2 + (jpeg[scan + 2] << 8 | jpeg[scan + 3])));
  const std::size_t frame = MarkerAt(jpeg, 0xC0);
  // In the frame header the height comes before the width, each with its high byte first: 2048 is
  // stored as 08 00. The frame header precedes the scan header, so the offset found in the whole
  // file also holds in the shortened copy.
  out[frame + 5] = static_cast<uint8_t>(height >> 8);
  out[frame + 6] = static_cast<uint8_t>(height);
  out[frame + 7] = static_cast<uint8_t>(width >> 8);
  out[frame + 8] = static_cast<uint8_t>(width);
  return out;
}

// libjpeg would finish such files with made-up pixels (grey where the data
// ends); they are as damaged as a cut file of any other format.
TEST(JpegPicture, DamagedFilesGiveAnError) {
  const Bytes jpeg = Encoded(Drawn(64, 64, false));
  const std::size_t scan = MarkerAt(jpeg, 0xDA);
  Bytes scrambled = jpeg;
  // Stuffed FF bytes: a run of 1 bits, which no Huffman code is.
  for (std::size_t i = scan + 20; i + 3 < jpeg.size(); i += 2) {
    scrambled[i] = 0xFF;
    scrambled[i + 1] = 0x00;
  }
  const struct {
    const char* what;
    Bytes bytes;
    std::string error;  // empty: any
  } cases[] = {
      {"empty", {}, "empty data"},
      {"not a JPEG", {'B', 'M', 0, 0}, ""},
      {"no start marker", Bytes(jpeg.begin() + 2, jpeg.end()), ""},
      {"cut in the headers", Bytes(jpeg.begin(), jpeg.begin() + 20), "file ends inside the JPEG headers"},
      {"cut in the tables", Bytes(jpeg.begin(), jpeg.begin() + 200), "file ends inside the JPEG headers"},
      {"cut halfway through the data", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(scan + (jpeg.size() - scan) / 2)),
       "file ends inside the JPEG pixels"},
      {"no end marker", Bytes(jpeg.begin(), jpeg.end() - 2), "file ends inside the JPEG pixels"},
      {"no data", HeadersOnly(jpeg, 64, 64), "file ends inside the JPEG pixels"},
      {"no data for a large picture", HeadersOnly(jpeg, 2048, 2048), "file ends inside the JPEG pixels"},
      {"no data for the largest picture", HeadersOnly(jpeg, 16384, 16384), "file ends inside the JPEG pixels"},
      {"corrupt data", scrambled, "Corrupt JPEG data: bad Huffman code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(DecodeJpeg(c.bytes, error));
    EXPECT_FALSE(error.empty());
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error);
    }
  }
  // Bytes behind the end marker are no damage.
  Bytes trailed = jpeg;
  trailed.insert(trailed.end(), {0, 1, 2, 3});
  std::string error;
  EXPECT_TRUE(DecodeJpeg(trailed, error)) << error;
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
  // With 255 entries the palette no longer equals GreyRamp(), and the right column's index 255 has
  // no entry.
  other_palette.palette.pop_back();
  const struct {
    Picture picture;
    int quality;
  } cases[] = {{other_palette, 90}, {Drawn(4, 4, false), 0}, {Drawn(4, 4, false), 101}, {Picture{}, 90}};
  for (const auto& c : cases) {
    // The single byte 42 shows that a refused call leaves the output as it was.
    Bytes out = {42};
    std::string error;
    EXPECT_FALSE(EncodeJpeg(c.picture, c.quality, out, error)) << c.quality;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out, Bytes{42});
  }
}

}  // namespace
