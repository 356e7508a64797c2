#include <formats/picture/png_reader.h>
#include <formats/picture/png_writer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_files.h"

namespace {

using formats::picture::Colour;
using formats::picture::DecodePng;
using formats::picture::EncodePng;
using formats::picture::Limits;
using formats::picture::Picture;
using png_files::Bytes;
using png_files::Header;

Bytes Encoded(const Picture& picture) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(EncodePng(picture, out, error)) << error;
  return out;
}

Picture Decoded(const Bytes& png, const Limits& limits = {}) {
  std::string error;
  const auto picture = DecodePng(png, error, limits);
  EXPECT_TRUE(picture) << error;
  return picture.value_or(Picture{});
}

// A picture of every kind the writer makes, 3 x 2 so that rows and columns
// cannot be confused.
const Picture kKinds[] = {
    {3, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}, {0, 1, 2, 2, 1, 0}, {}},
    {3, 2, {{255, 0, 0, 255}, {0, 0, 0, 0}, {9, 9, 9, 128}, {1, 2, 3, 255}}, {0, 1, 2, 3, 3, 1}, {}},
    {3, 2, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {}},
    {3, 2, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {0, 64, 128, 255, 255, 1}},
};

TEST(PngPicture, EveryKindSurvivesARoundTrip) {
  for (const Picture& picture : kKinds) {
    SCOPED_TRACE(std::to_string(picture.palette.size()) + " palette entries, alpha " +
                 std::to_string(picture.alpha.size()));
    EXPECT_EQ(Decoded(Encoded(picture)), picture);
  }
}

TEST(PngPicture, PaletteAlphasGoInATrnsChunkOnlyWhenSomeAreBelowFull) {
  // Opaque palette: no tRNS.
  EXPECT_EQ(png_files::ChunkTypes(Encoded(kKinds[0])), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  // Translucent entries 1 and 2 of 4: every entry's alpha, the opaque last one too.
  const Bytes png = Encoded(kKinds[1]);
  EXPECT_EQ(png_files::ChunkTypes(png), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
  EXPECT_EQ(png_files::ChunkData(png, "tRNS"), (Bytes{255, 0, 128, 255}));
}

TEST(PngPicture, AnOpaqueAlphaPlaneIsWrittenButReadBackAsNone) {
  Picture picture = kKinds[2];
  picture.alpha.assign(6, 255);
  const Bytes png = Encoded(picture);
  EXPECT_EQ(png_files::ChunkData(png, "IHDR")[9], 6) << "written as RGBA";
  EXPECT_EQ(Decoded(png), kKinds[2]);
}

// Adam7: the seven passes of a picture of 8-bit grey samples, each pass's
// rows with their filter byte.
Bytes Interlaced(int width, int height, const Bytes& grey) {
  static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  Bytes out;
  for (const auto& [x0, y0, dx, dy] : kPasses) {
    if (x0 >= width || y0 >= height) continue;
    for (int y = y0; y < height; y += dy) {
      out.push_back(0);
      for (int x = x0; x < width; x += dx) out.push_back(grey[static_cast<std::size_t>(y * width + x)]);
    }
  }
  return out;
}

TEST(PngPicture, ReadsTheKindsItDoesNotWrite) {
  const Bytes grey9 = {0, 10, 20, 30, 40, 50, 60, 70, 255};
  Bytes grey9_rgb;
  for (uint8_t v : grey9) grey9_rgb.insert(grey9_rgb.end(), 3, v);
  const struct {
    const char* name;
    Header header;
    std::vector<std::pair<std::string, Bytes>> chunks;
    Bytes filtered;
    Picture expected;
  } cases[] = {
      {"grey", {3, 1, 8, 0}, {}, png_files::Unfiltered({{0, 128, 255}}),
       {3, 1, {}, {0, 0, 0, 128, 128, 128, 255, 255, 255}, {}}},
      {"1-bit grey", {3, 1, 1, 0}, {}, png_files::Unfiltered({{0b10100000}}),
       {3, 1, {}, {255, 255, 255, 0, 0, 0, 255, 255, 255}, {}}},
      {"grey and alpha", {2, 1, 8, 4}, {}, png_files::Unfiltered({{100, 0, 200, 255}}),
       {2, 1, {}, {100, 100, 100, 200, 200, 200}, {0, 255}}},
      {"grey with a transparent grey", {2, 1, 8, 0}, {{"tRNS", {0, 7}}}, png_files::Unfiltered({{7, 8}}),
       {2, 1, {}, {7, 7, 7, 8, 8, 8}, {0, 255}}},
      // 16-bit samples scaled to the nearest 8-bit value: 0x12FF is 18.9, not its high byte 0x12.
      {"16-bit RGB", {2, 1, 16, 2}, {}, png_files::Unfiltered({{0xFF, 0xFF, 0, 0, 0x12, 0xFF, 0x80, 0x80, 0, 0x7F, 1, 0}}),
       {2, 1, {}, {255, 0, 19, 128, 0, 1}, {}}},
      {"16-bit RGBA", {1, 1, 16, 6}, {}, png_files::Unfiltered({{0, 0, 0xFF, 0xFF, 0x12, 0xFF, 0x80, 0x80}}),
       {1, 1, {}, {0, 255, 19}, {128}}},
      {"4-bit palette with tRNS", {3, 1, 4, 3}, {{"PLTE", {1, 2, 3, 4, 5, 6}}, {"tRNS", {10}}},
       png_files::Unfiltered({{0x10, 0x10}}), {3, 1, {{1, 2, 3, 10}, {4, 5, 6, 255}}, {1, 0, 1}, {}}},
      // libpng only warns about an index past the palette; the entry is added, black.
      {"index past the palette", {2, 1, 8, 3}, {{"PLTE", {1, 2, 3}}}, png_files::Unfiltered({{0, 2}}),
       {2, 1, {{1, 2, 3, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}, {0, 2}, {}}},
      {"interlaced grey", {3, 3, 8, 0, 1}, {}, Interlaced(3, 3, grey9), {3, 3, {}, grey9_rgb, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decoded(png_files::File(c.header, c.chunks, c.filtered)), c.expected);
  }
}

TEST(PngPicture, DamagedDataGivesAnErrorNotAPicture) {
  const Bytes good = Encoded(kKinds[3]);
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"not a PNG", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // Every cut, the end chunk's last byte included.
  for (std::size_t size = 0; size < good.size(); ++size)
    cases.push_back({"cut to " + std::to_string(size), Bytes(good.begin(), good.begin() + static_cast<long>(size))});
  // A flipped bit in each part of the pixels' chunk (length 4, type 4, data, check 4).
  const std::size_t idat = 8 + 25;  // after the signature and the header chunk
  for (std::size_t at : {idat + 3, idat + 5, idat + 10, good.size() - 12 - 2}) {
    Bytes bad = good;
    bad[at] ^= 0x04;
    cases.push_back({"bit flipped at " + std::to_string(at), bad});
  }
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(DecodePng(bytes, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(PngPicture, PicturesOutsideTheLimitsAreRefusedBeforeTheirPixels) {
  const Bytes png = png_files::File({20, 10, 8, 0}, {}, png_files::Unfiltered(std::vector<Bytes>(10, Bytes(20, 0))));
  const struct {
    Limits limits;
    bool decodes;
  } cases[] = {
      {{20, 200}, true},
      {{19, 200}, false},
      {{20, 199}, false},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(DecodePng(png, error, c.limits).has_value(), c.decodes) << c.limits.max_side << " " << c.limits.max_pixels;
    EXPECT_EQ(error.empty(), c.decodes) << error;
  }
  // Only a header: the size is refused, not the missing data.
  Bytes huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png_files::AppendChunk(huge, "IHDR", png_files::Ihdr({16384, 16385, 8, 6}));
  std::string error;
  EXPECT_FALSE(DecodePng(huge, error));
  EXPECT_EQ(error, "picture larger than 16384 x 16384");
}

TEST(PngPicture, WriterRefusesPicturesThatDoNotHoldTogether) {
  Picture index_past_palette = kKinds[0];
  index_past_palette.pixels[5] = 3;
  Picture short_alpha = kKinds[3];
  short_alpha.alpha.pop_back();
  for (const Picture& picture : {Picture{}, index_past_palette, short_alpha}) {
    Bytes out = {42};
    std::string error;
    EXPECT_FALSE(EncodePng(picture, out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out, Bytes{42});
  }
}

}  // namespace

namespace {

TEST(PngPicture, ComposedOntoABackgroundInLinearLight) {
  // Black at half alpha over white: an 8-bit blend would give 128; composed in
  // linear light and brought back to sRGB it is much lighter. Opaque pixels and
  // fully transparent ones come out as they are and as the background.
  Picture picture{3, 1, {}, {0, 0, 0, 0, 0, 0, 10, 200, 30}, {128, 0, 255}};
  std::string error;
  const auto composed = formats::picture::DecodePngOnto(Encoded(picture), {255, 255, 255, 255}, error);
  ASSERT_TRUE(composed) << error;
  EXPECT_FALSE(composed->Palettised());
  EXPECT_TRUE(composed->alpha.empty());
  ASSERT_EQ(composed->pixels.size(), 9u);
  EXPECT_GT(composed->pixels[0], 170);
  EXPECT_LT(composed->pixels[0], 200);
  EXPECT_EQ(composed->pixels[0], composed->pixels[1]);
  EXPECT_EQ(Bytes(composed->pixels.begin() + 3, composed->pixels.end()), (Bytes{255, 255, 255, 10, 200, 30}));

  const Bytes png = Encoded(kKinds[0]);
  EXPECT_FALSE(formats::picture::DecodePngOnto(Bytes(png.begin(), png.begin() + 40), {}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(formats::picture::DecodePngOnto(png, {}, error, Limits{2, 100}));
}

}  // namespace
