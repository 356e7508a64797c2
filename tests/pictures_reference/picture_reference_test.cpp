// gfxpak's picture loading and writing against pictures ImageMagick and netpbm
// wrote (make_fixtures.sh, run on the host), and our written files left for
// the host to check with ImageMagick (tests/support/check_written_pictures.sh). The fixture folder
// comes from the command line or MORVU_PICTURE_FIXTURES; without either the
// tests skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfxpak/console_reporter.h"
#include "gfxpak/fatal.h"
#include "gfxpak/picture_files.h"
#include "platform/file.h"
#include "test_support.h"

#ifndef PICTURE_REFERENCE_BUILD
#define PICTURE_REFERENCE_BUILD "unnamed"
#endif

namespace {

using formats::picture::Colours;
using formats::picture::Picture;
using Bytes = std::vector<uint8_t>;

struct Fixture {
  std::string file;
  std::string kind;  // exact, lossy, placeholder, fatal
  int width = 0;
  int height = 0;
  std::string extra;  // lossy: "MEAN MAX"; fatal: the message
};

std::string FixtureFolder() {
  // The first argument that is not one of GoogleTest's flags.
  const std::vector<std::string> args = ::testing::internal::GetArgvs();
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i].rfind("--", 0) != 0) return args[i];
  const char* env = std::getenv("MORVU_PICTURE_FIXTURES");
  return env ? env : "";
}

struct Manifest {
  std::string tools;
  std::vector<Fixture> fixtures;
};

std::optional<Manifest> ReadManifest(const std::string& folder) {
  Bytes bytes;
  if (!platform::ReadWholeFile(folder + "/manifest.txt", bytes)) return std::nullopt;
  Manifest manifest;
  std::istringstream text(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(text, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      manifest.tools = line;
      continue;
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    if (fields.size() < 4) return std::nullopt;
    Fixture fixture{fields[0], fields[1], std::atoi(fields[2].c_str()), std::atoi(fields[3].c_str()),
                    fields.size() > 4 ? fields[4] : ""};
    manifest.fixtures.push_back(fixture);
  }
  return manifest;
}

// The fixtures, read once for every test; the tests skip when no folder is given.
class PictureReference : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FixtureFolder();
    if (folder_.empty()) GTEST_SKIP() << "no fixture folder: pass one or set MORVU_PICTURE_FIXTURES";
    const std::optional<Manifest> manifest = ReadManifest(folder_);
    ASSERT_TRUE(manifest.has_value()) << "no readable manifest in " << folder_;
    manifest_ = *manifest;
  }

  std::vector<Fixture> OfKind(const std::string& kind) const {
    std::vector<Fixture> out;
    for (const Fixture& fixture : manifest_.fixtures)
      if (fixture.kind == kind) out.push_back(fixture);
    return out;
  }

  std::string Path(const std::string& file) const { return folder_ + "/" + file; }

  std::string folder_;
  Manifest manifest_;
};

// Loads a file, with whatever the loader printed on the side.
struct Loaded {
  bool recognised = false;
  Picture picture;
  std::string printed;
};

// What the loader reports, as the console would show it.
class Messages final : public gfxpak::Reporter {
 public:
  std::string text;

 protected:
  void Deliver(gfxpak::ReportKind, std::string_view part) override { text += part; }
  void DeliverFailure(const gfxpak::FailureReport& failure) override { text += gfxpak::FailureText(failure); }
};

Loaded Load(const Bytes& bytes) {
  Loaded loaded;
  Messages messages;
  loaded.recognised = gfxpak::loadpicture(bytes, loaded.picture, messages);
  loaded.printed = messages.text;
  return loaded;
}

// Empty when the planes agree with the size and the kind; else what is wrong.
std::string Inconsistency(const Picture& picture) {
  if (picture.width < 1 || picture.height < 1) return "no pixels";
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  if (!picture.alpha.empty() && picture.alpha.size() != count) return "alpha plane of the wrong length";
  if (picture.Palettised()) {
    if (picture.palette.size() != 256) return "palette not of 256 entries";
    if (picture.pixels.size() != count) return "index plane of the wrong length";
    if (!picture.alpha.empty()) return "palettised picture with an alpha plane";
    return {};
  }
  if (picture.pixels.size() != count * 3) return "rgb plane of the wrong length";
  return {};
}

// 1 for a palettised picture, 2 for true colour.
int Format(const Picture& picture) { return picture.Palettised() ? 1 : 2; }

// Red, green, blue, alpha a pixel: alpha from the palette for a palettised
// picture, from the alpha plane when there is one, else opaque.
Bytes Rgba(const Picture& picture) {
  const Bytes rgb = Colours(picture);
  const Bytes alpha = formats::picture::PixelAlpha(picture);
  const std::size_t count = rgb.size() / 3;
  Bytes out(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(i * 3), 3, out.begin() + static_cast<std::ptrdiff_t>(i * 4));
    out[i * 4 + 3] = alpha.empty() ? 255 : alpha[i];
  }
  return out;
}

// How far two pictures of the same size are apart, channel by channel.
struct Difference {
  double mean = 0;
  int max = 0;
  std::size_t pixels_off = 0;
  std::string first;  // the first pixel that differs, for the message
};

// With `unseen_colours`, a pixel of alpha 0 in `want` is compared by its alpha
// alone: ImageMagick gives a GIF's transparent pixels as 0, 0, 0, 0 whatever
// colour the table holds for them, and nobody sees that colour.
Difference Compare(const Bytes& got, const Bytes& want, int width, int channels, bool unseen_colours = false) {
  Difference d;
  uint64_t total = 0;
  const std::size_t count = std::min(got.size(), want.size()) / static_cast<std::size_t>(channels);
  for (std::size_t i = 0; i < count; ++i) {
    bool off = false;
    const bool alpha_only = unseen_colours && channels == 4 && want[i * 4 + 3] == 0;
    for (int c = alpha_only ? 3 : 0; c < channels; ++c) {
      const std::size_t at = i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c);
      const int diff = std::abs(int{got[at]} - int{want[at]});
      total += static_cast<uint64_t>(diff);
      d.max = std::max(d.max, diff);
      off = off || diff != 0;
    }
    if (off && d.pixels_off++ == 0) {
      std::ostringstream where;
      where << "(" << i % static_cast<std::size_t>(width) << ", " << i / static_cast<std::size_t>(width) << "): got";
      for (int c = 0; c < channels; ++c) where << " " << int{got[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]};
      where << ", want";
      for (int c = 0; c < channels; ++c) where << " " << int{want[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]};
      d.first = where.str();
    }
  }
  if (count > 0) d.mean = static_cast<double>(total) / static_cast<double>(count * static_cast<std::size_t>(channels));
  return d;
}

std::string Describe(const Difference& d) {
  std::ostringstream out;
  out << d.pixels_off << " pixels differ, mean " << d.mean << ", max " << d.max;
  if (d.pixels_off > 0) out << "; first at " << d.first;
  return out.str();
}

// Loads a fixture that must decode, checking what every decoded picture must
// hold; nullopt (with the failure recorded) when it does not.
std::optional<Picture> LoadPicture(const std::string& path, const Fixture& fixture) {
  Bytes bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    ADD_FAILURE() << "cannot read " << path;
    return std::nullopt;
  }
  try {
    Loaded loaded = Load(bytes);
    if (!loaded.recognised) {
      ADD_FAILURE() << "not recognised";
      return std::nullopt;
    }
    EXPECT_EQ(loaded.printed, "");
    const std::string wrong = Inconsistency(loaded.picture);
    if (!wrong.empty()) {
      ADD_FAILURE() << wrong;
      return std::nullopt;
    }
    if (loaded.picture.width != fixture.width || loaded.picture.height != fixture.height) {
      ADD_FAILURE() << "loaded as " << loaded.picture.width << " x " << loaded.picture.height << ", not "
                    << fixture.width << " x " << fixture.height;
      return std::nullopt;
    }
    return loaded.picture;
  } catch (const gfxpak::FatalError& e) {
    ADD_FAILURE() << "fatal error: " << e.what();
  }
  return std::nullopt;
}

TEST_F(PictureReference, ManifestHoldsEveryKind) {
  std::printf("%s\n", manifest_.tools.c_str());
  for (const char* kind : {"exact", "lossy", "placeholder", "fatal"}) EXPECT_FALSE(OfKind(kind).empty()) << kind;
}

TEST_F(PictureReference, LosslessFilesLoadAsTheReferenceReadsThem) {
  for (const Fixture& fixture : OfKind("exact")) {
    SCOPED_TRACE(fixture.file);
    const std::optional<Picture> picture = LoadPicture(Path(fixture.file), fixture);
    Bytes want;
    ASSERT_TRUE(platform::ReadWholeFile(Path(fixture.file + ".rgba"), want));
    if (!picture) continue;
    const Bytes got = Rgba(*picture);
    ASSERT_EQ(got.size(), want.size());
    const Difference d = Compare(got, want, fixture.width, 4, true);
    EXPECT_EQ(d.pixels_off, 0u) << Describe(d);
  }
}

TEST_F(PictureReference, JpegFilesLoadWithinTolerance) {
  for (const Fixture& fixture : OfKind("lossy")) {
    SCOPED_TRACE(fixture.file);
    double mean_limit = 0;
    int max_limit = 0;
    std::istringstream(fixture.extra) >> mean_limit >> max_limit;
    ASSERT_GT(mean_limit, 0) << "no tolerance in the manifest";
    const std::optional<Picture> picture = LoadPicture(Path(fixture.file), fixture);
    Bytes want;
    ASSERT_TRUE(platform::ReadWholeFile(Path(fixture.file + ".rgba"), want));
    if (!picture) continue;
    const Bytes got = Rgba(*picture);
    ASSERT_EQ(got.size(), want.size());
    // A JPEG is opaque; the colour channels carry the difference.
    Bytes got_rgb, want_rgb;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (i % 4 != 3) {
        got_rgb.push_back(got[i]);
        want_rgb.push_back(want[i]);
      } else {
        ASSERT_EQ(got[i], 255) << "pixel " << i / 4;
      }
    const Difference d = Compare(got_rgb, want_rgb, fixture.width, 3);
    std::printf("%s: mean absolute difference %.3f, largest %d (%zu of %d pixels differ)\n", fixture.file.c_str(),
                d.mean, d.max, d.pixels_off, fixture.width * fixture.height);
    EXPECT_LT(d.mean, mean_limit) << Describe(d);
    EXPECT_LE(d.max, max_limit) << Describe(d);
  }
}

TEST_F(PictureReference, RefusedVariantsGivePlaceholders) {
  for (const Fixture& fixture : OfKind("placeholder")) {
    SCOPED_TRACE(fixture.file);
    Bytes bytes;
    ASSERT_TRUE(platform::ReadWholeFile(Path(fixture.file), bytes));
    try {
      const Loaded loaded = Load(bytes);
      ASSERT_TRUE(loaded.recognised);
      const Picture& picture = loaded.picture;
      EXPECT_EQ(Inconsistency(picture), "");
      EXPECT_EQ(picture.width, fixture.width);
      EXPECT_EQ(picture.height, fixture.height);
      EXPECT_EQ(Format(picture), 1);
      EXPECT_TRUE(std::all_of(picture.pixels.begin(), picture.pixels.end(), [](uint8_t i) { return i == 0; }));
      // Only the PCX loader has a word for the files it does not read.
      const bool pcx = gfxpak::RecognisePicture(bytes) == gfxpak::kPicturePcx;
      EXPECT_EQ(loaded.printed, pcx ? "** unsupported PCX format! **\n" : "");
    } catch (const gfxpak::FatalError& e) {
      ADD_FAILURE() << "fatal error: " << e.what();
    }
  }
}

TEST_F(PictureReference, RefusedColourTypesAreFatal) {
  for (const Fixture& fixture : OfKind("fatal")) {
    SCOPED_TRACE(fixture.file);
    Bytes bytes;
    ASSERT_TRUE(platform::ReadWholeFile(Path(fixture.file), bytes));
    try {
      Load(bytes);
      ADD_FAILURE() << "loaded";
    } catch (const gfxpak::FatalError& e) {
      EXPECT_STREQ(e.what(), fixture.extra.c_str());
    }
  }
}

// --- Written files ---------------------------------------------------------

struct Target {
  int format;
  const char* extension;
  const char* label;  // ImageMagick's name for the format, as identify reports it
};

constexpr Target kTargets[] = {
    {gfxpak::kPictureBmp, ".bmp", "BMP3"},
    {gfxpak::kPictureGif, ".gif", "GIF"},
    {gfxpak::kPicturePcx, ".pcx", "PCX"},
    {gfxpak::kPicturePng, ".png", "PNG"},
};

// What a source's colours become in a format: the alpha it can keep.
uint8_t KeptAlpha(int format, uint8_t alpha, bool is_transparent_index) {
  switch (format) {
    case gfxpak::kPictureGif: return is_transparent_index ? 0 : 255;
    case gfxpak::kPicturePng: return alpha;
    default: return 255;
  }
}

// The entry a GIF writer names transparent: the lowest alpha below 255, the
// first of equal ones; -1 for none.
int TransparentIndex(const Picture& picture) {
  int best = -1;
  for (int i = 0; i < 256; ++i) {
    const uint8_t a = picture.palette[static_cast<std::size_t>(i)].a;
    if (a < 255 && (best < 0 || a < picture.palette[static_cast<std::size_t>(best)].a)) best = i;
  }
  return best;
}

// A palettised source in any format, and a true-colour one in BMP and PNG,
// must come back as it went: indices and palette colours, or the colour plane,
// with the alpha the format keeps.
void ExpectKept(const Picture& source, const Picture& back, int format) {
  const std::size_t count = Colours(source).size() / 3;
  if (source.Palettised()) {
    EXPECT_EQ(Format(back), 1);
    EXPECT_EQ(back.pixels, source.pixels);
    const int transparent = TransparentIndex(source);
    for (int i = 0; i < 256; ++i) {
      const auto& s = source.palette[static_cast<std::size_t>(i)];
      const auto& b = back.palette[static_cast<std::size_t>(i)];
      const formats::picture::Colour want{s.r, s.g, s.b, KeptAlpha(format, s.a, i == transparent)};
      EXPECT_EQ(b, want) << "palette entry " << i << ": got " << int{b.r} << " " << int{b.g} << " " << int{b.b}
                         << " " << int{b.a} << ", want " << int{want.r} << " " << int{want.g} << " " << int{want.b}
                         << " " << int{want.a};
    }
    return;
  }
  EXPECT_EQ(Format(back), 2);
  const Difference d = Compare(Colours(back), source.pixels, source.width, 3);
  EXPECT_EQ(d.pixels_off, 0u) << Describe(d);
  const bool any_alpha = std::any_of(source.alpha.begin(), source.alpha.end(), [](uint8_t a) { return a != 0; });
  if (format == gfxpak::kPicturePng && any_alpha) {
    EXPECT_EQ(back.alpha, source.alpha);
  } else {
    EXPECT_TRUE(back.alpha.empty() || std::all_of(back.alpha.begin(), back.alpha.end(), [](uint8_t a) { return a == 255; }));
  }
  EXPECT_EQ(Colours(back).size(), count * 3);
}

// A true-colour source in GIF or PCX: reduced to a palette, entry 0 kept for
// the picture's colour 0, every pixel near its colour. For scale: ImageMagick's
// own reduction of the noisy 61 x 40 gradient to 255 colours is off by 4.6 a
// channel on average and 21 at most, or 5.3 and 30 when it dithers.
Difference ExpectReduced(const Picture& source, const Picture& back) {
  EXPECT_EQ(Format(back), 1);
  // A true-colour picture's colour 0 is opaque black.
  EXPECT_EQ(back.palette[0], (formats::picture::Colour{0, 0, 0, 255}));
  const Difference d = Compare(Colours(back), source.pixels, source.width, 3);
  EXPECT_LT(d.mean, 6.0) << Describe(d);
  EXPECT_LE(d.max, 48) << Describe(d);
  return d;
}

TEST_F(PictureReference, WrittenFilesReadBackAsTheyShould) {
  const std::string written = folder_ + "/written-" PICTURE_REFERENCE_BUILD;
  std::error_code ec;
  std::filesystem::remove_all(written, ec);
  ASSERT_TRUE(std::filesystem::create_directories(written, ec)) << written << ": " << ec.message();

  // What check_written_pictures.sh is to find: file, ImageMagick's format, size.
  std::string listing;
  double worst_mean = 0;
  int worst_max = 0;
  for (const Fixture& fixture : OfKind("exact")) {
    SCOPED_TRACE(fixture.file);
    const std::optional<Picture> source = LoadPicture(Path(fixture.file), fixture);
    if (!source) continue;
    const std::string base = fixture.file.substr(0, fixture.file.rfind('.'));
    for (const Target& target : kTargets) {
      SCOPED_TRACE(target.extension);
      const std::string name = base + target.extension;
      Messages messages;
      bool saved = false;
      try {
        saved = gfxpak::savepicture(target.format, written + "/" + base, *source, messages);
      } catch (const gfxpak::FatalError& e) {
        ADD_FAILURE() << "fatal error: " << e.what();
      }
      if (!saved) {
        ADD_FAILURE() << "not written";
        continue;
      }
      Bytes bytes;
      ASSERT_TRUE(platform::ReadWholeFile(written + "/" + name, bytes)) << "no " << name;
      Loaded back;
      try {
        back = Load(bytes);
      } catch (const gfxpak::FatalError& e) {
        ADD_FAILURE() << "reading back: " << e.what();
        continue;
      }
      ASSERT_TRUE(back.recognised);
      ASSERT_EQ(Inconsistency(back.picture), "");
      ASSERT_EQ(back.picture.width, source->width);
      ASSERT_EQ(back.picture.height, source->height);
      const bool indexed_only = target.format == gfxpak::kPictureGif || target.format == gfxpak::kPicturePcx;
      if (!source->Palettised() && indexed_only) {
        const Difference d = ExpectReduced(*source, back.picture);
        worst_mean = std::max(worst_mean, d.mean);
        worst_max = std::max(worst_max, d.max);
      } else {
        ExpectKept(*source, back.picture, target.format);
      }
      // Having passed the checks above, our own reading is what the file must
      // show to anyone else.
      ASSERT_TRUE(platform::WriteWholeFile(written + "/" + name + ".rgba", Rgba(back.picture)));
      listing += name + "\t" + target.label + "\t" + std::to_string(source->width) + "\t" +
                 std::to_string(source->height) + "\n";
    }
  }
  std::printf("true colour reduced for GIF and PCX: worst mean difference %.3f, worst channel %d\n", worst_mean,
              worst_max);
  ASSERT_TRUE(platform::WriteWholeFile(written + "/expected.txt", Bytes(listing.begin(), listing.end())));
}

}  // namespace
