#include "formats/picture/library_versions.h"

#include <zlib.h>

#include "jpeg_session.h"
#include "png_session.h"

namespace formats::picture {

namespace {

// libjpeg has no call that returns its version. Creating a decompressor does the
// check instead: the library refuses a caller compiled against another version.
bool JpegAcceptsOurVersion() {
  JpegDecompressor decoder;
  return decoder.errors.Run([&] { jpeg_create_decompress(&decoder.info); });
}

}  // namespace

LibraryVersions LinkedLibraryVersions() {
  LibraryVersions versions;
  versions.png = png_get_libpng_ver(nullptr);
  if (JpegAcceptsOurVersion()) versions.jpeg = std::to_string(JPEG_LIB_VERSION);
  versions.zlib = zlibVersion();
  return versions;
}

}  // namespace formats::picture
