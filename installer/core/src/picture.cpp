#include "installer/picture.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

namespace installer {
namespace {

constexpr int kMaxSide = 16384;

// libjpeg reports fatal errors through a callback that must not return; we
// leave the decoder with longjmp, since a C++ exception may not cross its C
// frames.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

void OnFatalError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->escape, 1);
}

void OnMessage(j_common_ptr, int) {}  // warnings of damaged but readable data stay quiet

// The weights of the source cells [0, from) that make up each of `to` target
// cells, as (first source cell, weights) pairs; the weights of one target cell
// add up to 1.
struct Span {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int t = 0; t < to; ++t) {
    const double begin = t * step;
    const double end = (t + 1) * step;
    Span& span = spans[static_cast<std::size_t>(t)];
    span.first = static_cast<int>(begin);
    for (int s = span.first; s < from && s < end; ++s) {
      const double lo = s > begin ? s : begin;
      const double hi = s + 1 < end ? s + 1 : end;
      span.weights.push_back(static_cast<float>((hi - lo) / step));
    }
  }
  return spans;
}

}  // namespace

namespace {

// Runs the decoder; false after a fatal error of libjpeg. All state lives with
// the caller, so that nothing local to this function changes between setjmp
// and the jump back.
bool Decode(std::span<const uint8_t> bytes, jpeg_decompress_struct* info, ErrorManager* errors,
            Picture* picture) {
  if (setjmp(errors->escape)) return false;
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);
  if (info->image_width > kMaxSide || info->image_height > kMaxSide) {
    std::snprintf(errors->message, sizeof errors->message, "picture larger than %d x %d", kMaxSide, kMaxSide);
    return false;
  }
  info->out_color_space = JCS_RGB;
  jpeg_start_decompress(info);
  picture->width = static_cast<int>(info->output_width);
  picture->height = static_cast<int>(info->output_height);
  picture->rgb.resize(static_cast<std::size_t>(picture->width) * picture->height * 3);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = picture->rgb.data() + static_cast<std::size_t>(info->output_scanline) * picture->width * 3;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

}  // namespace

std::optional<Picture> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error) {
  if (bytes.empty()) {
    if (error) *error = "empty data";
    return std::nullopt;
  }
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnFatalError;
  errors.base.emit_message = OnMessage;
  jpeg_create_decompress(&info);
  Picture picture;
  const bool ok = Decode(bytes, &info, &errors, &picture);
  jpeg_destroy_decompress(&info);
  if (!ok) {
    if (error) *error = errors.message;
    return std::nullopt;
  }
  return picture;
}

std::optional<Picture> DecodePng(std::span<const uint8_t> bytes, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const auto fail = [&](const std::string& reason) -> std::optional<Picture> {
    if (error) *error = reason;
    png_image_free(&image);
    return std::nullopt;
  };
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return fail(image.message);
  if (image.width > kMaxSide || image.height > kMaxSide)
    return fail("picture larger than " + std::to_string(kMaxSide) + " x " + std::to_string(kMaxSide));
  image.format = PNG_FORMAT_RGB;
  Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, picture.rgb.data(), 0, nullptr)) return fail(image.message);
  return picture;
}

Picture Resample(const Picture& source, int width, int height) {
  Picture out;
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
    for (int x = 0; x < width * 3; ++x) {
      float sum = 0;
      for (std::size_t k = 0; k < span.weights.size(); ++k)
        sum += span.weights[k] * rows[(span.first + k) * width * 3 + x];
      const int value = static_cast<int>(sum + 0.5f);
      out.rgb[static_cast<std::size_t>(y) * width * 3 + x] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
  }
  return out;
}

}  // namespace installer
