#pragma once
// The picture files gfxpak reads to put into SHPI files and writes images out
// as: recognition, loading into one picture shape, and writing under the
// output names the extraction commands give.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/picture/picture.h"
#include "gfxpak/reporter.h"

namespace gfxpak {

// The format codes the extraction commands and the labels use, in the order of
// formats::picture::PictureFileKind.
enum PictureFormat : int {
  kPictureBmp = 0,
  kPictureGif = 1,
  kPictureIff = 2,
  kPictureJpeg = 3,
  kPicturePcx = 4,
  kPicturePng = 5,
  kPicturePel = 6,
  kPictureDds = 7,
};

// The format whose signature the bytes begin with, checked in a fixed order;
// nullopt when they are no picture we know.
std::optional<PictureFormat> RecognisePicture(std::span<const uint8_t> bytes);

// Decodes a picture file held in memory. A palettised picture comes with all
// 256 palette entries, those the file does not define opaque black, as the SHPI
// records and the written files want them. False only when no format is
// recognised. A recognised variant that is not read gives a picture of index 0
// everywhere, of the size already read or 64 x 64, after the loader's own
// message on `out`; but a DDS file of a kind not read (a cube map, say) is a
// fatal error naming it, as a black texture in its place would be no use. A damaged file, or a PNG of another colour type, is a fatal
// error (FatalError).
bool loadpicture(std::span<const uint8_t> bytes, formats::picture::Picture& picture, Reporter& report);

// The file name a picture of `format` is written under for an entry named
// `base`: the format's extension appended unless `base` already ends in it
// (letter case aside); for GIF always appended.
std::string PictureFileName(int format, const std::string& base);

// Writes `picture` as a picture file of `format` under PictureFileName(format,
// base): a palettised picture with all 256 palette entries (those it does not
// define opaque black); a true-colour one with its alpha plane only as PNG or
// DDS (32-bit colours, one level) and only when some alpha is not 0. A true-colour picture bound for GIF or PCX is
// first reduced to 255 colours, raised by one so that entry 0 keeps the
// picture's colour 0. False, with the reason on `out`, when the file cannot be
// written; JPEG and unknown codes are fatal errors.
bool savepicture(int format, const std::string& base, const formats::picture::Picture& picture, Reporter& report);

// savepicture under the file name `file` exactly, whatever its extension: for a
// caller that has chosen the name itself (one already taken in this run, say).
bool SavePictureAs(int format, const std::string& file, const formats::picture::Picture& picture,
                   Reporter& report);

}  // namespace gfxpak
