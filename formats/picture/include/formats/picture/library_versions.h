#pragma once
// The picture code reads and writes PNG with libpng (over zlib) and JPEG with
// libjpeg. On Windows all three are linked into each executable; on Linux they
// are the system's. This reports the versions of the code actually linked, so a
// test can tell that the build found the libraries whose headers it compiled
// against.

#include <string>

namespace formats::picture {

struct LibraryVersions {
  std::string png;   // libpng's version, as the library reports it ("1.6.39")
  std::string jpeg;  // the libjpeg interface version ("62"), empty when the library refuses it
  std::string zlib;  // zlib's version, as the library reports it ("1.2.13")
};

LibraryVersions LinkedLibraryVersions();

}  // namespace formats::picture
