#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "gfxpak/picture_libs.h"

namespace {

// A build that compiles against one copy of a library's headers and links another
// copy shows here, before any picture goes wrong in subtler ways.
TEST(PictureLibs, LinkedVersionsAreTheHeadersVersions) {
  const gfxpak::PictureLibraryVersions linked = gfxpak::LinkedPictureLibraries();
  EXPECT_FALSE(linked.png.empty());
  EXPECT_FALSE(linked.jpeg.empty());
  EXPECT_FALSE(linked.zlib.empty());
  EXPECT_EQ(linked.png, PNG_LIBPNG_VER_STRING);
  EXPECT_EQ(linked.jpeg, std::to_string(JPEG_LIB_VERSION));
  EXPECT_EQ(linked.zlib, ZLIB_VERSION);
}

}  // namespace
