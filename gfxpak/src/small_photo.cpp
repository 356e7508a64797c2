#include "gfxpak/small_photo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "gfxpak/fatal.h"
#include "platform/file.h"

namespace gfxpak {

namespace {

// Large photos show the face on a near-black backdrop; these are the levels the
// backdrop and the face are told apart by. A channel of exactly 15 is neither.
constexpr int kDarkBelow = 15;
constexpr int kBrightFrom = 16;
constexpr int kSideMargin = 10;
constexpr int kTopMargin = 5;
constexpr int kBottomMargin = 4;
constexpr int64_t kSamplesPerPixel = 5;  // a sample every 0.2 source pixels

[[noreturn]] void SizeIncorrect() { Fatal("original picture size totally incorrect"); }

// The colours of a photo, made from the palette for a palettised one.
class Rgb {
 public:
  explicit Rgb(const formats::picture::Picture& picture)
      : made_(picture.Palettised() ? formats::picture::Colours(picture) : std::vector<uint8_t>{}),
        plane_(picture.Palettised() ? std::span<const uint8_t>(made_) : std::span<const uint8_t>(picture.pixels)),
        width_(picture.width) {}
  std::size_t size() const { return plane_.size(); }
  const uint8_t* At(int x, int y) const {
    return &plane_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) *
                   3];
  }
  bool Dark(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] < kDarkBelow && p[1] < kDarkBelow && p[2] < kDarkBelow;
  }
  bool Bright(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] >= kBrightFrom || p[1] >= kBrightFrom || p[2] >= kBrightFrom;
  }

 private:
  std::vector<uint8_t> made_;
  std::span<const uint8_t> plane_;
  int width_;
};

// The source pixels one output pixel's samples fall on along one axis, each
// with the number of samples it takes. Output pixel `o` covers source positions
// [o * source / target, (o + 1) * source / target); sample k sits at k / 5, so
// the samples are counted in whole numbers and none is lost or taken twice
// between neighbours. Samples past `limit` pixels are dropped; a footprint
// narrower than a sample step takes the pixel it starts on.
struct Taps {
  std::vector<std::pair<int, int>> pixels;  // (source pixel, samples on it)
  int samples = 0;
};

Taps TapsFor(int o, int64_t source, int64_t target, int limit) {
  auto ceil_div = [](int64_t a, int64_t b) { return (a + b - 1) / b; };
  const int64_t first = ceil_div(kSamplesPerPixel * o * source, target);
  const int64_t end = ceil_div(kSamplesPerPixel * (o + 1) * source, target);
  Taps taps;
  for (int64_t k = first; k < end; ++k) {
    const int pixel = static_cast<int>(k / kSamplesPerPixel);
    if (pixel >= limit) break;
    if (!taps.pixels.empty() && taps.pixels.back().first == pixel) {
      ++taps.pixels.back().second;
    } else {
      taps.pixels.emplace_back(pixel, 1);
    }
    ++taps.samples;
  }
  if (taps.samples == 0) {
    taps.pixels.emplace_back(std::min<int64_t>(o * source / target, limit - 1), 1);
    taps.samples = 1;
  }
  return taps;
}

}  // namespace

PhotoCrop FindFaceCrop(const formats::picture::Picture& large, int width, int height) {
  const int w = large.width;
  const int h = large.height;
  const Rgb rgb(large);
  if (w < 1 || h < 1 || width < 1 || height < 1 ||
      rgb.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3)
    SizeIncorrect();

  // The face's sides: from the middle outwards to the backdrop, over the rows
  // above the shoulders.
  const int middle = w / 2;
  int left = middle;
  int right = middle;
  for (int y = 0; y < h * 2 / 3; ++y) {
    int x = middle;
    while (x > 0 && !rgb.Dark(x, y)) --x;
    left = std::min(left, x);
    x = middle;
    while (x < w - 1 && !rgb.Dark(x, y)) ++x;
    right = std::max(right, x);
  }
  int top = 0;
  for (int y = 0; y < h; ++y) {
    bool bright = false;
    for (int x = 0; x < w && !bright; ++x) bright = rgb.Bright(x, y);
    if (bright) {
      top = y;
      break;
    }
  }
  // The shoulders fill the bottom rows from side to side; the crop ends a little
  // below the lowest row where the backdrop still shows at either side.
  int bottom = h;
  for (int y = h - 1; y >= h * 2 / 3; --y) {
    if (rgb.Dark(0, y) || rgb.Dark(w - 1, y)) {
      bottom = std::min(h, y + kBottomMargin);
      break;
    }
  }

  PhotoCrop crop{std::max(0, left - kSideMargin), std::max(0, top - kTopMargin), std::min(w, right + kSideMargin),
                 bottom};
  if (crop.width() < 1 || crop.height() < 1) SizeIncorrect();
  // Too tall for the small photo: take in more of the sides, and once there is
  // no more width, give up rows instead (more from the chin than the hair).
  while (static_cast<int64_t>(crop.width()) * height < static_cast<int64_t>(width) * crop.height()) {
    if (crop.left > 0 || crop.right < w) {
      crop.left = std::max(0, crop.left - 1);
      crop.right = std::min(w, crop.right + 1);
    } else {
      if (crop.height() <= 3) SizeIncorrect();
      crop.top += 1;
      crop.bottom -= 2;
    }
  }
  return crop;
}

formats::picture::Picture ScaleCrop(const formats::picture::Picture& large, const PhotoCrop& crop, int width,
                                    int height) {
  const Rgb rgb(large);
  const int64_t cw = crop.width();
  const int64_t ch = crop.height();
  // One scale both ways, set by the width: a crop wider than the small photo's
  // proportions leaves rows to fill at the top.
  const int rows = static_cast<int>(std::min<int64_t>(height, (2 * ch * width + cw) / (2 * cw)));

  std::vector<Taps> across(static_cast<std::size_t>(width));
  for (int o = 0; o < width; ++o) across[static_cast<std::size_t>(o)] = TapsFor(o, cw, width, static_cast<int>(cw));

  // Averaged across first, every crop row; the mean of the grid of samples is the
  // mean down of the means across.
  std::vector<double> narrowed(static_cast<std::size_t>(ch) * static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < ch; ++y) {
    for (int o = 0; o < width; ++o) {
      const Taps& taps = across[static_cast<std::size_t>(o)];
      double sum[3] = {0, 0, 0};
      for (const auto& [x, count] : taps.pixels) {
        const uint8_t* p = rgb.At(crop.left + x, crop.top + y);
        for (int c = 0; c < 3; ++c) sum[c] += static_cast<double>(p[c]) * count;
      }
      double* to = &narrowed[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(o)) * 3];
      for (int c = 0; c < 3; ++c) to[c] = sum[c] / taps.samples;
    }
  }

  formats::picture::Picture small;
  small.width = static_cast<int16_t>(width);
  small.height = static_cast<int16_t>(height);
  small.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  const int padding = height - rows;
  for (int o = 0; o < rows; ++o) {
    const Taps down = TapsFor(o, cw, width, static_cast<int>(ch));
    for (int x = 0; x < width; ++x) {
      double sum[3] = {0, 0, 0};
      for (const auto& [y, count] : down.pixels) {
        const double* p = &narrowed[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)) * 3];
        for (int c = 0; c < 3; ++c) sum[c] += p[c] * count;
      }
      uint8_t* to = &small.pixels[(static_cast<std::size_t>(padding + o) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)) * 3];
      for (int c = 0; c < 3; ++c)
        to[c] = static_cast<uint8_t>(std::clamp(std::floor(sum[c] / down.samples + 0.5), 0.0, 255.0));
    }
  }
  return small;
}

std::string MakeSmallPhoto(const std::string& large_file, long number, int width, int height, Reporter& report) {
  std::vector<uint8_t> bytes;
  if (!platform::ReadWholeFile(large_file, bytes)) Fatal("couldn't read '%s'", large_file.c_str());
  formats::picture::Picture large;
  if (!loadpicture(bytes, large, report)) Fatal("'%s' is not an image file", large_file.c_str());
  const PhotoCrop crop = FindFaceCrop(large, width, height);
  const formats::picture::Picture small = ScaleCrop(large, crop, width, height);
  char base[32];
  std::snprintf(base, sizeof base, "S%.4d", static_cast<int>(number));
  const std::string name = PictureFileName(kPicturePng, base);
  if (!savepicture(kPicturePng, base, small, report)) Fatal("couldn't write '%s'", name.c_str());
  return name;
}

}  // namespace gfxpak
