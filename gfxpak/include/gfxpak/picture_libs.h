#pragma once
// gfxpak reads and writes PNG files with libpng (over zlib) and JPEG files with
// libjpeg, through the shared picture library. On Windows all three are linked
// into the executable; on Linux they are the system's. This reports the versions
// of the code actually linked, so a test can tell that the build found the
// libraries whose headers it compiled against.

#include <string>

namespace gfxpak {

struct PictureLibraryVersions {
  std::string png;   // libpng's version, as the library reports it ("1.6.39")
  std::string jpeg;  // the libjpeg interface version ("62"), empty when the library refuses it
  std::string zlib;  // zlib's version, as the library reports it ("1.2.13")
};

PictureLibraryVersions LinkedPictureLibraries();

}  // namespace gfxpak
