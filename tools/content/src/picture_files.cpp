#include "picture_files.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include "platform/bytes.h"

namespace content {

namespace {

// libpng and libjpeg report errors by a jump out of the failing call; these carry
// the jump target and the library's message back to us.
struct PngContext {
  std::vector<uint8_t>* out;
  std::string message;
};

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  context->out->insert(context->out->end(), data, data + length);
}

void PngFlush(png_structp) {}

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  context->message = message;
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

bool EncodePng(const uint8_t* pixels, int width, int height, int channels, std::vector<uint8_t>& out,
               std::string& error) {
  std::vector<uint8_t> bytes;
  PngContext context{&bytes, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
  if (png == nullptr) {
    error = "libpng: cannot create a writer";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    error = "libpng: " + (context.message.empty() ? std::string("out of memory") : context.message);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &context, PngWrite, PngFlush);
  // Fixed settings, not the library's defaults, so that a later libpng with other
  // defaults still writes the same file.
  png_set_compression_level(png, 9);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = pixels + static_cast<std::size_t>(y) * width * channels;
  png_set_rows(png, info, const_cast<png_bytepp>(rows.data()));
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  out = std::move(bytes);
  return true;
}

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf failed;
};

[[noreturn]] void JpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->failed, 1); }

}  // namespace

bool EncodePngRgba(const Picture& picture, std::vector<uint8_t>& out, std::string& error) {
  return EncodePng(picture.rgba.data(), picture.width, picture.height, 4, out, error);
}

bool EncodePngRgb(const std::vector<uint8_t>& rgb, int width, int height, std::vector<uint8_t>& out,
                  std::string& error) {
  return EncodePng(rgb.data(), width, height, 3, out, error);
}

bool EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality, std::vector<uint8_t>& out,
                std::string& error) {
  jpeg_compress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFailed;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.failed) != 0) {
    char message[JMSG_LENGTH_MAX];
    errors.manager.format_message(reinterpret_cast<j_common_ptr>(&info), message);
    error = std::string("libjpeg: ") + message;
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // The exact integer transform and no chroma subsampling: the two places where
  // faster or platform-specific code paths could change the bytes.
  info.dct_method = JDCT_ISLOW;
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(info.next_scanline) * width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  out.assign(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return true;
}

std::vector<uint8_t> WrapPngAsIcon(const std::vector<uint8_t>& png, int width, int height) {
  constexpr std::size_t kDirectory = 6, kEntry = 16;
  std::vector<uint8_t> icon(kDirectory + kEntry + png.size(), 0);
  platform::StoreLE16(&icon[2], 1);  // type: icon
  platform::StoreLE16(&icon[4], 1);  // one picture
  uint8_t* entry = &icon[kDirectory];
  entry[0] = static_cast<uint8_t>(width >= 256 ? 0 : width);
  entry[1] = static_cast<uint8_t>(height >= 256 ? 0 : height);
  platform::StoreLE16(&entry[4], 1);   // planes
  platform::StoreLE16(&entry[6], 32);  // bits per pixel
  platform::StoreLE32(&entry[8], static_cast<uint32_t>(png.size()));
  platform::StoreLE32(&entry[12], static_cast<uint32_t>(kDirectory + kEntry));
  std::copy(png.begin(), png.end(), icon.begin() + kDirectory + kEntry);
  return icon;
}

}  // namespace content
