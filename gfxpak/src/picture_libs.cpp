#include "gfxpak/picture_libs.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace gfxpak {

namespace {

// libjpeg has no call that returns its version. Creating a decompressor does the
// check instead: the library refuses a caller compiled against another version, and
// reports that through error_exit, which must not return.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf refused;
};

[[noreturn]] void JpegRefused(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->refused, 1);
}

bool JpegAcceptsOurVersion() {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegRefused;
  if (setjmp(errors.refused) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

PictureLibraryVersions LinkedPictureLibraries() {
  PictureLibraryVersions versions;
  versions.png = png_get_libpng_ver(nullptr);
  if (JpegAcceptsOurVersion()) versions.jpeg = std::to_string(JPEG_LIB_VERSION);
  versions.zlib = zlibVersion();
  return versions;
}

}  // namespace gfxpak
