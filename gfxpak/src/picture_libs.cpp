/*
 * Copies the linked png, jpeg and zlib versions into gfxpak's own struct, matched by position.
 */
#include "gfxpak/picture_libs.h"

#include "formats/picture/library_versions.h"

namespace gfxpak {

PictureLibraryVersions LinkedPictureLibraries() {
  const formats::picture::LibraryVersions linked = formats::picture::LinkedLibraryVersions();
  return {linked.png, linked.jpeg, linked.zlib};
}

}  // namespace gfxpak
