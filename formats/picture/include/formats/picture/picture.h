#pragma once
// A picture in memory as the picture files hold one: either palettised (an index
// a pixel into up to 256 colours, each with its alpha) or true colour (red,
// green, blue a pixel, with an alpha plane only when some pixel is not opaque).
// The PNG and JPEG readers and writers of this folder, and the tools' image
// commands, all work on this one type.

#include <cstdint>
#include <string>
#include <vector>

namespace formats::picture {

struct Colour {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  bool operator==(const Colour&) const = default;
};

// Rows from the top, no padding between them.
struct Picture {
  int width = 0;
  int height = 0;
  // Up to 256 entries. Not empty: `pixels` holds one index into it a pixel, and
  // `alpha` is empty. Empty: true colour.
  std::vector<Colour> palette;
  // Palettised: one index a pixel. True colour: red, green, blue a pixel.
  std::vector<uint8_t> pixels;
  // True colour only: one byte a pixel (0 transparent, 255 opaque), or empty
  // when every pixel is opaque.
  std::vector<uint8_t> alpha;

  bool Palettised() const { return !palette.empty(); }
  bool operator==(const Picture&) const = default;
};

// The largest side the installer has always accepted; a caller with less memory
// to spare (a fuzzer) passes smaller limits.
constexpr int kMaxSide = 16384;

struct Limits {
  int max_side = kMaxSide;
  uint64_t max_pixels = uint64_t{kMaxSide} * kMaxSide;
};

// Empty when a picture of width x height is at least 1 x 1 and within the
// limits, else what is wrong. Takes the sizes as a file declares them, so it can
// be asked before anything is allocated.
std::string CheckSize(uint64_t width, uint64_t height, const Limits& limits = {});

// Empty when the picture's vectors match its size and kind and every index
// names a palette entry; else what is wrong.
std::string CheckPicture(const Picture& picture);

// The 256 opaque greys, black first: the palette of a greyscale picture.
std::vector<Colour> GreyRamp();

// Red, green, blue a pixel, each pixel laid over `background` by its alpha
// (rounded to the nearest). The picture must pass CheckPicture.
std::vector<uint8_t> ToRgb(const Picture& picture, Colour background);

// Red, green, blue a pixel as the picture stores them, alpha not applied: for a
// palettised picture its colours' (an index past the palette reads as opaque
// black), for true colour its own pixels. For code that keeps colour and alpha
// apart, as records of other formats do.
std::vector<uint8_t> Colours(const Picture& picture);

// One alpha a pixel, or empty when the picture gives none: for a palettised
// picture its colours' alpha, empty when every pixel's colour is opaque; for
// true colour its alpha plane as it is.
std::vector<uint8_t> PixelAlpha(const Picture& picture);

}  // namespace formats::picture
