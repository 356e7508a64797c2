/*
 * Decodes JPEG and PNG data into RGB pictures on a white ground and resizes such pictures by
 * averaging areas. Both decoders end in OverWhite, which passes on the failure reason or drops the
 * alpha channel. Resample takes its weights from Spans, once for the columns and once for the
 * rows, and applies them in two passes over three bytes a pixel.
 */
#include "installer/picture.h"

#include "formats/picture/jpeg_reader.h"
#include "formats/picture/png_reader.h"

#include <utility>

namespace installer {
namespace {

// The weights of the source cells [0, from) that make up each of `to` target
// cells, as (first source cell, weights) pairs; the weights of one target cell
// add up to 1.
struct Span {
  int first = 0;
  std::vector<float> weights;
};

// Each target cell covers from / to source cells, and a source cell weighs as much as the share it
// fills. From 5 to 2 cells the step is 2.5: the first target takes cells 0 to 2 with 0.4, 0.4 and
// 0.2, the second cells 2 to 4 with 0.2, 0.4 and 0.4. When enlarging 2 to 4, each target lies
// within one cell and repeats it.
std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int t = 0; t < to; ++t) {
    const double begin = t * step;
    const double end = (t + 1) * step;
    Span& span = spans[static_cast<std::size_t>(t)];
    span.first = static_cast<int>(begin);
    // The check against from keeps a rounding error in end from reaching past the last source
    // cell.
    for (int s = span.first; s < from && s < end; ++s) {
      const double lo = s > begin ? s : begin;
      const double hi = s + 1 < end ? s + 1 : end;
      span.weights.push_back(static_cast<float>((hi - lo) / step));
    }
  }
  return spans;
}

// The pictures are shown on a window, so what is transparent shows its white.
std::optional<Picture> OverWhite(std::optional<formats::picture::Picture> decoded, const std::string& reason,
                                 std::string* error) {
  if (!decoded) {
    // The caller may pass a null pointer when the reason does not matter.
    if (error) *error = reason;
    return std::nullopt;
  }
  return Picture{decoded->width, decoded->height, formats::picture::ToRgb(*decoded, {255, 255, 255, 255})};
}

}  // namespace

std::optional<Picture> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error) {
  std::string reason;
  auto decoded = formats::picture::DecodeJpeg(bytes, reason);
  return OverWhite(std::move(decoded), reason, error);
}

std::optional<Picture> DecodePng(std::span<const uint8_t> bytes, std::string* error) {
  std::string reason;
  auto decoded = formats::picture::DecodePngOnto(bytes, {255, 255, 255, 255}, reason);
  return OverWhite(std::move(decoded), reason, error);
}

Picture Resample(const Picture& source, int width, int height) {
  Picture out;
  // A size below 1 on either side gives an empty picture; past this point Spans can divide by its
  // target size.
  if (source.width < 1 || source.height < 1 || width < 1 || height < 1) return out;
  const std::vector<Span> across = Spans(source.width, width);
  const std::vector<Span> down = Spans(source.height, height);

  // Rows first, then columns; the intermediate keeps fractions so that the
  // two passes round only once.
  std::vector<float> rows(static_cast<std::size_t>(width) * source.height * 3);
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* in = source.rgb.data() + static_cast<std::size_t>(y) * source.width * 3;
    float* row = rows.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const Span& span = across[static_cast<std::size_t>(x)];
      float sum[3] = {0, 0, 0};
      for (std::size_t k = 0; k < span.weights.size(); ++k)
        for (int c = 0; c < 3; ++c) sum[c] += span.weights[k] * in[(span.first + k) * 3 + c];
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = sum[c];
    }
  }

  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const Span& span = down[static_cast<std::size_t>(y)];
    // The channels lie side by side and share the row weights, so this loop runs over single
    // samples instead of pixels.
    for (int x = 0; x < width * 3; ++x) {
      float sum = 0;
      for (std::size_t k = 0; k < span.weights.size(); ++k)
        sum += span.weights[k] * rows[(span.first + k) * width * 3 + x];
      // Adding 0.5 before the cut rounds to nearest. Weights and samples are never negative, so
      // only the top needs a limit: 256 would wrap to 0 in a byte.
      const int value = static_cast<int>(sum + 0.5f);
      out.rgb[static_cast<std::size_t>(y) * width * 3 + x] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
  }
  return out;
}

}  // namespace installer
