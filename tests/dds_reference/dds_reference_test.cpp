// Our DDS reading and writing against ImageMagick, which runs on the host: it
// writes DDS files and decodes them (make_fixtures.sh), this program reads them
// (natively, or under Wine in the Windows build) and writes DDS files of its
// own with what it decoded from each, and the host decodes those with
// ImageMagick in turn (tests/support/check_written_pictures.sh). The fixture
// folder comes from the command line or MORVU_DDS_FIXTURES; without a manifest
// in it the tests skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/picture/block_codec.h"
#include "formats/picture/dds_file.h"
#include "platform/file.h"
#include "reference_fixtures.h"

#ifndef DDS_REFERENCE_BUILD
#define DDS_REFERENCE_BUILD "unnamed"
#endif

namespace {

namespace fp = formats::picture;
using Bytes = std::vector<uint8_t>;

using testing_support::Compare;
using testing_support::Describe;
using testing_support::Difference;
using Entry = testing_support::FixtureEntry;

class DdsReference : public testing_support::ReferenceFixtures {
 protected:
  DdsReference() : ReferenceFixtures("DDS", "MORVU_DDS_FIXTURES") {}
};

std::optional<fp::DdsPixels> KindNamed(const std::string& name) {
  if (name == "dxt1") return fp::DdsPixels::kDxt1;
  if (name == "dxt5") return fp::DdsPixels::kDxt5;
  if (name == "bgra32") return fp::DdsPixels::kBgra32;
  if (name == "rgb24") return fp::DdsPixels::kRgb24;
  return std::nullopt;
}

TEST_F(DdsReference, ImageMagicksFilesReadAsImageMagickDecodesThem) {
  std::printf("%s\n", tools_.c_str());
  const std::vector<Entry> files = Of("im");
  ASSERT_FALSE(files.empty());
  int worst = 0;
  std::size_t pixels = 0;
  for (const Entry& entry : files) {
    SCOPED_TRACE(entry.file);
    const Bytes dds = Read(entry.file);
    const Bytes want = Read(entry.file + ".rgba");
    std::string error;
    const std::optional<fp::DdsTexture> texture = fp::ParseDds(dds, error);
    ASSERT_TRUE(texture.has_value()) << error;
    EXPECT_EQ(texture->pixels, KindNamed(entry.kind));
    EXPECT_EQ(texture->width, entry.width);
    EXPECT_EQ(texture->height, entry.height);
    EXPECT_EQ(texture->levels.size(), static_cast<std::size_t>(entry.levels));
    // Our level sizes and ImageMagick's agree when the levels fill the file.
    uint64_t total = 128;
    for (const Bytes& level : texture->levels) total += level.size();
    EXPECT_EQ(total, dds.size());

    const Bytes got = fp::DecodeDdsLevel(*texture, 0);
    ASSERT_EQ(got.size(), want.size());
    const Difference d = Compare(got, want, entry.width);
    EXPECT_EQ(d.pixels_off, 0u) << Describe(d);
    worst = std::max(worst, d.max);
    pixels += got.size() / 4;

    // The picture the tools load is the same pixels, alpha apart when opaque.
    const fp::ReadResult read = fp::DecodeDds(dds);
    ASSERT_EQ(read.outcome, fp::ReadResult::Outcome::kPicture) << read.reason;
    const std::size_t count = got.size() / 4;
    bool opaque = true;
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(std::equal(&got[i * 4], &got[i * 4 + 3], &read.picture.pixels[i * 3])) << "pixel " << i;
      opaque = opaque && got[i * 4 + 3] == 255;
    }
    EXPECT_EQ(read.picture.alpha.empty(), opaque);
    for (std::size_t i = 0; i < read.picture.alpha.size(); ++i) ASSERT_EQ(read.picture.alpha[i], got[i * 4 + 3]);
  }
  std::printf("%zu files, %zu pixels: largest difference from ImageMagick's decoding %d\n", files.size(), pixels,
              worst);
}

// Half the picture above, each pixel the mean of the four it covers (the edge
// repeated where a side is odd or 1): any fair mipmap does, the point is that
// the levels differ.
Bytes HalfSize(const Bytes& rgba, int width, int height) {
  const auto at = [](int x, int y, int row) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(row) + static_cast<std::size_t>(x)) * 4;
  };
  const int w = std::max(1, width / 2), h = std::max(1, height / 2);
  Bytes out(at(0, h, w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (std::size_t c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy) {
          const int sy = std::min(height - 1, 2 * y + dy);
          for (int dx = 0; dx < 2; ++dx) sum += rgba[at(std::min(width - 1, 2 * x + dx), sy, width) + c];
        }
        out[at(x, y, w) + c] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  }
  return out;
}

// Blue, green, red, alpha of red, green, blue, alpha pixels.
Bytes Bgra(Bytes rgba) {
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  return rgba;
}

struct Written {
  const char* name;
  fp::DdsPixels pixels;
};

constexpr Written kWritten[] = {
    {"dxt1", fp::DdsPixels::kDxt1},
    {"dxt3", fp::DdsPixels::kDxt3},
    {"dxt5", fp::DdsPixels::kDxt5},
    {"bgra32", fp::DdsPixels::kBgra32},
};

TEST_F(DdsReference, OurFilesAreLeftForImageMagickWithTheirPixels) {
  const std::string written = folder_ + "/written-" DDS_REFERENCE_BUILD;
  std::error_code ec;
  std::filesystem::remove_all(written, ec);
  ASSERT_TRUE(std::filesystem::create_directories(written, ec)) << written << ": " << ec.message();

  // What check_written_pictures.sh is to find: file, ImageMagick's name for the format, size.
  std::string listing;
  const std::vector<Entry> sources = Of("source");
  ASSERT_FALSE(sources.empty());
  for (const Entry& source : sources) {
    SCOPED_TRACE(source.file);
    const Bytes rgba = Read(source.file);
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) * 4);
    const std::string base = std::filesystem::path(source.file).stem().string();

    // Every level down to 1 x 1, odd sides too.
    std::vector<Bytes> chain = {rgba};
    for (int w = source.width, h = source.height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2))
      chain.push_back(HalfSize(chain.back(), w, h));

    std::vector<std::pair<std::string, Bytes>> files;
    for (const Written& kind : kWritten) {
      SCOPED_TRACE(kind.name);
      fp::DdsTexture texture;
      texture.pixels = kind.pixels;
      texture.width = source.width;
      texture.height = source.height;
      for (std::size_t level = 0; level < chain.size(); ++level) {
        const int w = std::max(1, source.width >> level), h = std::max(1, source.height >> level);
        const std::optional<fp::BlockFormat> format = fp::DdsBlockFormat(kind.pixels);
        texture.levels.push_back(format ? fp::EncodeBlocks(*format, w, h, chain[level]) : Bgra(chain[level]));
      }
      Bytes dds;
      std::string error;
      ASSERT_TRUE(fp::EncodeDds(texture, dds, error)) << error;
      files.emplace_back("ours_" + base + "_" + kind.name + ".dds", dds);
    }
    fp::Picture picture{source.width, source.height, {}, {}, {}};
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      picture.pixels.insert(picture.pixels.end(), &rgba[i], &rgba[i + 3]);
      picture.alpha.push_back(rgba[i + 3]);
    }
    Bytes dds;
    std::string error;
    ASSERT_TRUE(fp::EncodeDdsPicture(picture, dds, error)) << error;
    files.emplace_back("ours_" + base + "_picture.dds", dds);

    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(name);
      const std::optional<fp::DdsTexture> back = fp::ParseDds(bytes, error);
      ASSERT_TRUE(back.has_value()) << error;
      const Bytes decoded = fp::DecodeDdsLevel(*back, 0);
      ASSERT_EQ(decoded.size(), rgba.size());
      if (back->pixels == fp::DdsPixels::kBgra32) {
        EXPECT_EQ(decoded, rgba);
      }
      ASSERT_TRUE(platform::WriteWholeFile(written + "/" + name, bytes));
      ASSERT_TRUE(platform::WriteWholeFile(written + "/" + name + ".rgba", decoded));
      listing += name + "\tDDS\t" + std::to_string(source.width) + "\t" + std::to_string(source.height) + "\n";
    }
  }
  ASSERT_TRUE(platform::WriteWholeFile(written + "/expected.txt", Bytes(listing.begin(), listing.end())));
}

}  // namespace
