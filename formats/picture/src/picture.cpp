/*
 * Holds the rules a picture must meet and the conversions from its two forms, palette indices or
 * RGB triples with an optional alpha plane. CheckSize judges sides before pixels are allocated,
 * CheckPicture a finished picture; both return an empty string for a good one. ToRgb blends
 * transparency into a background, while Colours and PixelAlpha give colour and alpha separately,
 * unblended.
 */
#include "formats/picture/picture.h"

#include <algorithm>
#include <cstddef>

namespace formats::picture {

std::string CheckSize(uint64_t width, uint64_t height, const Limits& limits) {
  if (width < 1 || height < 1) return "picture of no pixels";
  // A negative limit becomes 0 and refuses every picture; cast directly, it would turn into a huge
  // one.
  const uint64_t side = static_cast<uint64_t>(std::max(limits.max_side, 0));
  // The division further down rounds down without letting a picture through: with 100 pixels
  // allowed and a height of 30 the quotient is 3, so a width of 3 (90 pixels) passes and 4 (120)
  // does not.
  if (width > side || height > side)
    return "picture larger than " + std::to_string(limits.max_side) + " x " + std::to_string(limits.max_side);
  // Divided, not multiplied: the sides come from the file.
  if (width > limits.max_pixels / height)
    return "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
           std::to_string(limits.max_pixels) + " allowed";
  return {};
}

std::string CheckPicture(const Picture& picture) {
  if (picture.width < 1 || picture.height < 1) return "picture of no pixels";
  // Two positive ints: the product fits in 64 bits.
  const uint64_t count = static_cast<uint64_t>(picture.width) * static_cast<uint64_t>(picture.height);
  if (picture.Palettised()) {
    if (picture.palette.size() > 256) return "palette of more than 256 colours";
    if (!picture.alpha.empty()) return "palettised picture with an alpha plane";
    if (picture.pixels.size() != count) return "index count does not match the size";
    // There is at least one index here, as the size matched a count above zero, so the iterator
    // can be dereferenced.
    const uint8_t highest = *std::max_element(picture.pixels.begin(), picture.pixels.end());
    if (highest >= picture.palette.size()) return "index past the palette";
    return {};
  }
  // The remainder is tested too, since 10 bytes / 3 would pass for 3 pixels.
  if (picture.pixels.size() % 3 != 0 || picture.pixels.size() / 3 != count) return "pixel count does not match the size";
  if (!picture.alpha.empty() && picture.alpha.size() != count) return "alpha count does not match the size";
  return {};
}

std::vector<Colour> GreyRamp() {
  std::vector<Colour> ramp(256);
  // An int counter, because a uint8_t would wrap to 0 before reaching 256.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    ramp[static_cast<std::size_t>(i)] = {v, v, v, 255};
  }
  return ramp;
}

namespace {

// Adding 127 rounds to the nearest value: 10 over 0 at alpha 200 is 2000 / 255 = 7.84, and 2127 /
// 255 gives 8 where plain division gives 7.
uint8_t Over(uint8_t value, uint8_t under, uint8_t alpha) {
  return static_cast<uint8_t>((value * alpha + under * (255 - alpha) + 127) / 255);
}

Colour Over(Colour c, Colour background) {
  if (c.a == 255) return c;
  return {Over(c.r, background.r, c.a), Over(c.g, background.g, c.a), Over(c.b, background.b, c.a), 255};
}

}  // namespace

// Expects a picture that passes CheckPicture: indices and plane sizes are not checked again here.
std::vector<uint8_t> ToRgb(const Picture& picture, Colour background) {
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  std::vector<uint8_t> rgb(count * 3);
  if (picture.Palettised()) {
    // Each palette entry is blended once, leaving a plain lookup for each pixel.
    std::vector<Colour> shown(picture.palette.size());
    std::transform(picture.palette.begin(), picture.palette.end(), shown.begin(),
                   [&](Colour c) { return Over(c, background); });
    for (std::size_t i = 0; i < count; ++i) {
      const Colour c = shown[picture.pixels[i]];
      rgb[i * 3] = c.r;
      rgb[i * 3 + 1] = c.g;
      rgb[i * 3 + 2] = c.b;
    }
    return rgb;
  }
  if (picture.alpha.empty()) return picture.pixels;
  for (std::size_t i = 0; i < count; ++i) {
    const Colour c = Over({picture.pixels[i * 3], picture.pixels[i * 3 + 1], picture.pixels[i * 3 + 2],
                           picture.alpha[i]}, background);
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
  return rgb;
}

namespace {

// Unlike ToRgb, accepts an index past the palette and gives a default Colour for it.
Colour ColourAt(const Picture& picture, std::size_t pixel) {
  const uint8_t index = picture.pixels[pixel];
  return index < picture.palette.size() ? picture.palette[index] : Colour{};
}

}  // namespace

std::vector<uint8_t> Colours(const Picture& picture) {
  if (!picture.Palettised()) return picture.pixels;
  std::vector<uint8_t> rgb(picture.pixels.size() * 3);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const Colour c = ColourAt(picture, i);
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
  return rgb;
}

std::vector<uint8_t> PixelAlpha(const Picture& picture) {
  if (!picture.Palettised()) return picture.alpha;
  std::vector<uint8_t> alpha(picture.pixels.size());
  bool any_transparent = false;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    alpha[i] = ColourAt(picture, i).a;
    any_transparent = any_transparent || alpha[i] != 255;
  }
  // An empty result means opaque throughout, as an absent alpha plane does in ToRgb.
  if (!any_transparent) alpha.clear();
  return alpha;
}

}  // namespace formats::picture
