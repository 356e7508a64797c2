#pragma once
// The small photo of a face made from its large photo, for a face number that
// comes without one: the face cut out of its dark background, fitted to the
// small photo's proportions and scaled down.

#include <string>

#include "gfxpak/picture_files.h"
#include "gfxpak/reporter.h"

namespace gfxpak {

// The part of a large photo that becomes the small photo: columns [left, right)
// and rows [top, bottom).
struct PhotoCrop {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// Where the face sits in `large` (its colours), widened by a margin and then
// made at least as wide, relative to its height, as `width` x `height`. A crop
// that cannot be brought to those proportions, and a picture without pixels,
// is the fatal error "original picture size totally incorrect".
PhotoCrop FindFaceCrop(const formats::picture::Picture& large, int width, int height);

// The crop of `large` scaled to `width` columns by area averaging (each pixel
// the mean of samples every 0.2 source pixels over its footprint, the same
// scale both ways), with black rows on top up to `height` rows. A true-colour
// picture without alpha.
formats::picture::Picture ScaleCrop(const formats::picture::Picture& large, const PhotoCrop& crop, int width,
                                    int height);

// Reads the large photo `large_file`, makes the small photo of `width` x
// `height` from it and writes it as "S%04.4d.png" for `number` in the current
// directory; returns that file name. "couldn't read '%s'", "'%s' is not an image
// file" and "couldn't write '%s'" are fatal errors.
std::string MakeSmallPhoto(const std::string& large_file, long number, int width, int height, Reporter& report);

}  // namespace gfxpak
