// Picture files as gfxpak loads and writes them: which format a file is taken
// for, what a refused variant becomes, the fatal errors, the output names, and
// what each writer is handed.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/picture/bmp_writer.h"
#include "formats/picture/dds_file.h"
#include "formats/picture/gif_writer.h"
#include "formats/picture/jpeg_writer.h"
#include "formats/picture/png_writer.h"
#include "gfxpak/fatal.h"
#include "gfxpak/picture_files.h"
#include "platform/file.h"
#include "gfxpak_test_support.h"
#include "test_support.h"

namespace {

using gfxpak_test::Printed;
using gfxpak_test::FatalOf;

using formats::picture::Colour;
using formats::picture::Colours;
using gfxpak_test::Format;
using gfxpak_test::Indices;
using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;

// Takes its own copy and sets its length, so a longer input would be cut as well. For "FORM"
// padded to 8 it adds the four zero bytes where an IFF file keeps its chunk length.
Bytes Padded(Bytes bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// Each case holds only the bytes that decide, so a bare "BM" or "PL" must be enough. The near
// misses fix the limits: a second byte of 0x03 after 0x0A, "GIF88a", lower case "bm", one byte
// alone and no bytes must all give nullopt without reading past the end.
TEST(PictureFiles, RecognitionByTheFirstBytes) {
  struct Case {
    Bytes bytes;
    std::optional<gfxpak::PictureFormat> format;
  };
  const Case cases[] = {
      {B({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), gfxpak::kPicturePng},
      {B("BM"), gfxpak::kPictureBmp},
      {B({0x0A, 0x05}), gfxpak::kPicturePcx},
      {B({0x0A, 0x03}), std::nullopt},
      {B("GIF87a"), gfxpak::kPictureGif},
      {B("GIF89a"), gfxpak::kPictureGif},
      {B("GIF88a"), std::nullopt},
      {B({0xFF, 0xD8}), gfxpak::kPictureJpeg},
      {Padded(B("FORM"), 8), std::nullopt},
      {B("PL"), gfxpak::kPicturePel},
      {B("P"), std::nullopt},
      {B("bm"), std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gfxpak::RecognisePicture(c.bytes), c.format) << testing_support::Hex(c.bytes);
  }
  // Twelve bytes: "FORM" at 0, a zero length at 4 and the kind at 8. The case table showed that
  // "FORM" without a kind is not enough, and here the zero length does not stop recognition.
  Bytes ilbm = Padded(B("FORM"), 8);
  const Bytes kind = B("ILBM");
  ilbm.insert(ilbm.end(), kind.begin(), kind.end());
  EXPECT_EQ(gfxpak::RecognisePicture(ilbm), gfxpak::kPictureIff);
  // Turns the kind into "PLBM": another kind of FORM file is not taken for a picture.
  ilbm[8] = 'P';
  EXPECT_EQ(gfxpak::RecognisePicture(ilbm), std::nullopt);

  formats::picture::Picture picture;
  Printed printed;
  // Unknown bytes give false and print nothing. That differs from the other two outcomes tested
  // below, a placeholder with true and a fatal error.
  EXPECT_FALSE(gfxpak::loadpicture(B("not a picture"), picture, printed.get()));
  EXPECT_EQ(printed.Text(), "");
}

// A BMP of 4 bits a pixel: recognised, not read.
Bytes FourBitBmp() {
  // File header 14, info header 40, 16 palette entries of 4 bytes and two rows of 4: 126 bytes. A
  // row of 5 pixels at 4 bits is 20 bits, so 3 bytes, padded to 4.
  Bytes file(14 + 40 + 16 * 4 + 4 * 2, 0);
  file[0] = 'B';
  file[1] = 'M';
  // The pixel offset, 118, fits in the low byte of its little-endian field; the other three bytes
  // stay zero.
  file[10] = static_cast<uint8_t>(14 + 40 + 64);
  file[14] = 40;
  file[18] = 5;  // width
  file[22] = 2;  // height
  file[26] = 1;
  file[28] = 4;
  return file;
}

// A file that is recognised but of a variant not read still loads as true, as a 64 x 64 black
// picture, so the caller gets something to go on with. Only the PCX case announces this in the
// printed text.
TEST(PictureFiles, RefusedVariantsBecomePlaceholders) {
  Bytes pcx(128, 0);  // version 5, 8 bits, one plane, but no end palette
  pcx[0] = 0x0A;
  pcx[1] = 0x05;
  pcx[2] = 1;
  pcx[3] = 8;
  // The right and bottom edges are inclusive: 9 with a left and top of 0 means 10 x 10, which
  // matches the 10 bytes a line set below.
  pcx[8] = 9;
  pcx[10] = 9;
  pcx[65] = 1;
  pcx[66] = 10;
  // Makes 168 bytes in all, too few for the 769 that a PCX end palette takes with its marker byte.
  pcx.insert(pcx.end(), 40, 0x00);

  struct Case {
    const char* what;
    Bytes bytes;
    std::string printed;
  };
  const Case cases[] = {
      {"4-bit BMP", FourBitBmp(), ""},
      {"PCX without its end palette", pcx, "** unsupported PCX format! **\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    formats::picture::Picture picture;
    Printed printed;
    ASSERT_TRUE(gfxpak::loadpicture(c.bytes, picture, printed.get()));
    EXPECT_EQ(printed.Text(), c.printed);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 64);
    EXPECT_EQ(Format(picture), 1);
    // The placeholder is an index plane of zeros, not true colour. It comes out black because
    // palette entry 0 is opaque black, which is checked below.
    EXPECT_EQ(picture.pixels, Bytes(64 * 64, 0));
    EXPECT_EQ(Colours(picture), Bytes(64 * 64 * 3, 0));
    EXPECT_TRUE(picture.alpha.empty());
    EXPECT_EQ(picture.palette[0], (Colour{0, 0, 0, 255}));
    EXPECT_EQ(picture.palette[255], (Colour{0, 0, 0, 255}));
  }
}

// Indices repeat 0, 1, 2 straight through the rows, so 5 x 3 starts with 0 1 2 0 1 and goes on
// with 2 0 1 2 0. Only the three palette entries are used at any size, and the third is fully
// transparent.
formats::picture::Picture Palettised(int width, int height) {
  formats::picture::Picture p;
  p.width = width;
  p.height = height;
  p.palette = {{10, 20, 30, 255}, {200, 100, 0, 255}, {1, 2, 3, 0}};
  for (int i = 0; i < width * height; ++i) p.pixels.push_back(static_cast<uint8_t>(i % 3));
  return p;
}

// Colours are interleaved in pixels while alpha has a plane of its own, one byte a pixel. Red
// climbs with x, green with y: at width 4 red is 0, 63, 127, 191. Without alpha the plane stays
// empty.
formats::picture::Picture TrueColour(int width, int height, bool alpha) {
  formats::picture::Picture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      p.pixels.push_back(static_cast<uint8_t>(x * 255 / width));
      p.pixels.push_back(static_cast<uint8_t>(y * 255 / height));
      p.pixels.push_back(static_cast<uint8_t>((x * y) & 0xFF));
      if (alpha) p.alpha.push_back(static_cast<uint8_t>((x + y) * 9));
    }
  }
  return p;
}

TEST(PictureFiles, LoadedPicturesCarryTheirPlanes) {
  std::string error;
  Bytes png;
  ASSERT_TRUE(formats::picture::EncodePng(Palettised(5, 3), png, error)) << error;
  formats::picture::Picture picture;
  Printed printed;
  ASSERT_TRUE(gfxpak::loadpicture(png, picture, printed.get()));
  EXPECT_EQ(Format(picture), 1);
  EXPECT_EQ(picture.width, 5);
  EXPECT_EQ(picture.height, 3);
  EXPECT_EQ(picture.pixels, Palettised(5, 3).pixels);
  EXPECT_EQ(picture.palette[2], (Colour{1, 2, 3, 0}));
  EXPECT_EQ(picture.palette[3], (Colour{0, 0, 0, 255}));  // not in the file
  const Bytes rgb = Colours(picture);
  // The first three pixels have indices 0, 1 and 2, so their colours are the palette's three
  // entries in order.
  EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 9), B({10, 20, 30, 200, 100, 0, 1, 2, 3}));
  EXPECT_TRUE(picture.alpha.empty());

  png.clear();
  ASSERT_TRUE(formats::picture::EncodePng(TrueColour(7, 4, true), png, error)) << error;
  // Loads into the picture that still holds the palettised one, so the load must replace what was
  // there: the index plane has to be gone afterwards.
  ASSERT_TRUE(gfxpak::loadpicture(png, picture, printed.get()));
  EXPECT_EQ(Format(picture), 2);
  EXPECT_TRUE(Indices(picture).empty());
  EXPECT_EQ(picture.pixels, TrueColour(7, 4, true).pixels);
  EXPECT_EQ(picture.alpha, TrueColour(7, 4, true).alpha);
  EXPECT_EQ(printed.Text(), "");
}

// A whole PNG of the given colour type whose pixel data does not matter: the
// type is refused before it is read.
Bytes PngOfType(uint8_t colour_type) {
  std::string error;
  Bytes png;
  EXPECT_TRUE(formats::picture::EncodePng(TrueColour(2, 2, false), png, error));
  // Byte 25 is the colour type in IHDR: signature 8, chunk length 4, chunk name 4, width 4, height
  // 4, bit depth 1. The chunk's CRC is not made anew, so it does not fit a changed type.
  png[25] = colour_type;
  return png;
}

TEST(PictureFiles, FatalErrors) {
  formats::picture::Picture picture;
  Printed printed;
  // In PNG, 0 is greyscale and 4 greyscale with alpha.
  for (uint8_t type : {0, 4}) {
    EXPECT_EQ(FatalOf([&] { gfxpak::loadpicture(PngOfType(type), picture, printed.get()); }),
              "(PNG) image type is not PALETTE, RGB or RGB_ALPHA");
  }
  // Damaged files of every kind end the run with the kind named.
  Bytes bmp = FourBitBmp();
  // At 8 bits the file is no longer a refused variant that becomes a placeholder. Cut to 60 bytes
  // it ends just after the headers, which take 54, so it counts as damaged.
  bmp[28] = 8;
  bmp.resize(60);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(FatalOf([&] { gfxpak::loadpicture(bmp, picture, printed.get()); }).rfind("(BMP) ", 0), 0u);
  EXPECT_EQ(FatalOf([&] { gfxpak::loadpicture(B({0xFF, 0xD8, 0xFF}), picture, printed.get()); }).rfind("(JPEG) ", 0),
            0u);
  // A DDS texture of a kind not read stops the run rather than go in black: a
  // cube map (caps2 0x200 at 112) of a file that is otherwise whole.
  std::vector<uint8_t> cube;
  std::string error;
  formats::picture::DdsTexture texture;
  texture.width = texture.height = 1;
  texture.levels = {{1, 2, 3, 4}};
  ASSERT_TRUE(formats::picture::EncodeDds(texture, cube, error)) << error;
  Bytes plain(cube.begin(), cube.end());
  // The unchanged texture must load first; this shows that the failure below comes from the one
  // changed byte.
  EXPECT_EQ(FatalOf([&] { gfxpak::loadpicture(plain, picture, printed.get()); }), "(no fatal error)");
  EXPECT_EQ(picture.width, 1);
  // The field is little-endian, so 0x200 at 112 puts 0x02 in the second byte, 113.
  cube[113] = 0x02;
  EXPECT_EQ(FatalOf([&] { gfxpak::loadpicture(cube, picture, printed.get()); }).rfind("(DDS) ", 0), 0u);
  Bytes png = PngOfType(2);
  png.resize(png.size() / 2);
  EXPECT_EQ(FatalOf([&] { gfxpak::loadpicture(png, picture, printed.get()); }).rfind("(PNG) ", 0), 0u);

  TempDir dir;
  const formats::picture::Picture small = [] {
    formats::picture::Picture p;
    p.width = p.height = 1;
    p.pixels = {1, 2, 3};
    return p;
  }();
  const std::string base = dir.File("abcd");
  // JPEG can be loaded but not saved, and it has a message of its own, apart from the numbers that
  // name no format to write.
  EXPECT_EQ(FatalOf([&] { gfxpak::savepicture(gfxpak::kPictureJpeg, base, small, printed.get()); }),
            "No JPEG write support");
  for (int format : {2, 6, 8, -1}) {
    EXPECT_EQ(FatalOf([&] { gfxpak::savepicture(format, base, small, printed.get()); }),
              "unknown format " + std::to_string(format));
  }
  // The base name lies in this folder, so an empty folder shows that the format was refused before
  // an output file was created.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The frame header of a JPEG of ours says 2048 x 2048 and the file ends behind
// the scan header: nothing of the picture is there.
Bytes JpegWithoutData() {
  std::string error;
  Bytes jpeg;
  EXPECT_TRUE(formats::picture::EncodeJpeg(TrueColour(16, 16, false), 90, jpeg, error)) << error;
  // Starts behind the two-byte start marker. Each segment is then 0xFF, a marker and a big-endian
  // length that counts its own two bytes, so the next one begins 2 + length further on.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if (marker == 0xC0) {
      // In the frame header the height is at 5 and the width at 7, behind marker, length and the
      // precision byte. 0x08 0x00 is 2048.
      for (std::size_t i : {at + 5, at + 7}) {
        jpeg[i] = 0x08;
        jpeg[i + 1] = 0x00;
      }
    }
    at += 2 + length;
    // Behind the scan header comes coded data without a length, so the walk must stop here. It
    // stops after the step forward, so the cut keeps the scan header and drops everything after
    // it.
    if (marker == 0xDA) break;
  }
  jpeg.resize(at);
  return jpeg;
}

TEST(PictureFiles, AJpegCutShortIsFatalLikeAnyCutFile) {
  formats::picture::Picture picture;
  Printed printed;
  EXPECT_EQ(FatalOf([&] { gfxpak::loadpicture(JpegWithoutData(), picture, printed.get()); }),
            "(JPEG) file ends inside the JPEG pixels");
  std::string error;
  Bytes bmp;
  ASSERT_TRUE(formats::picture::EncodeBmp(TrueColour(4, 4, false), bmp, error)) << error;
  // At 4 pixels wide a BMP row needs no padding at 24 or 32 bits, so the five bytes cut off are
  // pixel bytes.
  bmp.resize(bmp.size() - 5);
  EXPECT_EQ(FatalOf([&] { gfxpak::loadpicture(bmp, picture, printed.get()); }),
            "(BMP) file ends inside the BMP pixels");
  EXPECT_EQ(printed.Text(), "");
}

// An extension the base already ends in, in either case, is kept as it stands for BMP and PNG; GIF
// gets its own added even then. Only the end counts, so "a.pcx.bmp" still gets ".pcx", and "bmp"
// without a dot is no extension.
TEST(PictureFiles, OutputNames) {
  struct Case {
    int format;
    const char* base;
    const char* name;
  };
  const Case cases[] = {
      {gfxpak::kPictureBmp, "abcd", "abcd.bmp"},     {gfxpak::kPictureGif, "abcd", "abcd.gif"},
      {gfxpak::kPictureGif, "x.gif", "x.gif.gif"},   {gfxpak::kPicturePcx, "abcd", "abcd.pcx"},
      {gfxpak::kPicturePng, "abcd", "abcd.png"},     {gfxpak::kPictureBmp, "X.BMP", "X.BMP"},
      {gfxpak::kPicturePng, "y.Png", "y.Png"},       {gfxpak::kPicturePcx, "a.pcx.bmp", "a.pcx.bmp.pcx"},
      {gfxpak::kPictureBmp, "bmp", "bmp.bmp"},       {gfxpak::kPicturePng, ".png", ".png"},
  };
  for (const Case& c : cases) EXPECT_EQ(gfxpak::PictureFileName(c.format, c.base), c.name) << c.base;
}

// Sends a picture through a BMP in memory, so that the writers get it in the form loadpicture
// gives, with a filled-up palette, rather than the short one built by hand.
formats::picture::Picture Loaded(const formats::picture::Picture& source) {
  std::string error;
  Bytes bmp;
  EXPECT_TRUE(formats::picture::EncodeBmp(source, bmp, error)) << error;
  formats::picture::Picture picture;
  Printed printed;
  EXPECT_TRUE(gfxpak::loadpicture(bmp, picture, printed.get()));
  return picture;
}

// Uses EXPECT because ASSERT needs a function returning void; after a failure the caller goes on
// with whatever the picture holds.
formats::picture::Picture Reloaded(const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
  formats::picture::Picture picture;
  Printed printed;
  EXPECT_TRUE(gfxpak::loadpicture(bytes, picture, printed.get())) << path;
  return picture;
}

TEST(PictureFiles, WrittenPicturesReadBack) {
  TempDir dir;
  Printed printed;
  // Widths 9 and 13 make BMP rows of 9 and 39 bytes, neither a multiple of 4, so row padding is
  // written and skipped too.
  const formats::picture::Picture indexed = Loaded(Palettised(9, 5));
  const formats::picture::Picture rgb = Loaded(TrueColour(13, 6, false));
  for (int format : {gfxpak::kPictureBmp, gfxpak::kPictureGif, gfxpak::kPicturePcx, gfxpak::kPicturePng}) {
    SCOPED_TRACE(format);
    const std::string base = dir.File("indexed" + std::to_string(format));
    ASSERT_TRUE(gfxpak::savepicture(format, base, indexed, printed.get()));
    // The format number in the base keeps the files apart, and the path to read comes from
    // PictureFileName, so the saved name is checked along with the contents.
    const formats::picture::Picture back = Reloaded(gfxpak::PictureFileName(format, base));
    EXPECT_EQ(back.pixels, indexed.pixels);
    EXPECT_EQ(Colours(back), Colours(indexed));

    const std::string rgb_base = dir.File("rgb" + std::to_string(format));
    ASSERT_TRUE(gfxpak::savepicture(format, rgb_base, rgb, printed.get()));
    const formats::picture::Picture rgb_back = Reloaded(gfxpak::PictureFileName(format, rgb_base));
    EXPECT_EQ(rgb_back.width, 13);
    EXPECT_EQ(rgb_back.height, 6);
    if (format == gfxpak::kPictureGif || format == gfxpak::kPicturePcx) {
      // Reduced to 255 colours moved up by one: entry 0 is the picture's own
      // colour 0, used by no pixel.
      ASSERT_EQ(Indices(rgb_back).size(), 13u * 6);
      for (uint8_t index : Indices(rgb_back)) EXPECT_NE(index, 0);
      // A true-colour picture's colour 0 is opaque black.
      EXPECT_EQ(rgb_back.palette[0], (Colour{0, 0, 0, 255}));
    } else {
      EXPECT_EQ(rgb_back.pixels, rgb.pixels);
    }
  }
  EXPECT_EQ(printed.Text(), "");
}

TEST(PictureFiles, PngWritersChooseTheirKind) {
  TempDir dir;
  Printed printed;
  // An index plane whose palette is all opaque: no tRNS chunk.
  formats::picture::Picture indexed = Loaded(Palettised(4, 4));
  for (Colour& c : indexed.palette) c.a = 255;
  ASSERT_TRUE(gfxpak::savepicture(gfxpak::kPicturePng, dir.File("opaque"), indexed, printed.get()));
  Bytes bytes;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("opaque.png"), bytes));
  // A string built from both iterators keeps zero bytes, so the search covers the whole file.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("tRNS"), std::string::npos);
  EXPECT_EQ(bytes[25], 3);  // palette

  // No pixel uses entry 7, as the indices stop at 2. One entry that is not opaque is enough to
  // bring the chunk in, used or not.
  indexed.palette[7].a = 0;
  ASSERT_TRUE(gfxpak::savepicture(gfxpak::kPicturePng, dir.File("clear"), indexed, printed.get()));
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("clear.png"), bytes));
  // All 256 alphas, the opaque ones after entry 7 included.
  const std::size_t trns = std::string(bytes.begin(), bytes.end()).find("tRNS");
  ASSERT_NE(trns, std::string::npos);
  ASSERT_GE(trns, 4u);
  ASSERT_GE(bytes.size(), trns + 4 + 256);
  // The four bytes before a chunk's name are its big-endian length: 0, 0, 1, 0 is 256. The data
  // starts 4 behind the name's first byte, so entry n is at trns + 4 + n.
  EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(trns) - 4, bytes.begin() + static_cast<std::ptrdiff_t>(trns)),
            (Bytes{0, 0, 1, 0}));
  EXPECT_EQ(bytes[trns + 4 + 7], 0);
  EXPECT_EQ(bytes[trns + 4 + 255], 255);

  // True colour: RGBA only when the alpha plane holds something other than 0.
  formats::picture::Picture rgb = Loaded(TrueColour(3, 3, false));
  // A plane of zeros, one for each of the 3 x 3 pixels, counts as no alpha, so the file is plain
  // RGB, type 2. One value of 128 below makes it type 6, and the whole plane is kept.
  rgb.alpha.assign(9, 0);
  ASSERT_TRUE(gfxpak::savepicture(gfxpak::kPicturePng, dir.File("zeros"), rgb, printed.get()));
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("zeros.png"), bytes));
  EXPECT_EQ(bytes[25], 2);
  rgb.alpha[4] = 128;
  ASSERT_TRUE(gfxpak::savepicture(gfxpak::kPicturePng, dir.File("some"), rgb, printed.get()));
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("some.png"), bytes));
  EXPECT_EQ(bytes[25], 6);
  EXPECT_EQ(Reloaded(dir.File("some.png")).alpha, rgb.alpha);
}

TEST(PictureFiles, AFileThatCannotBeWrittenIsReported) {
  TempDir dir;
  Printed printed;
  const formats::picture::Picture indexed = Loaded(Palettised(2, 2));
  // The folders do not exist and are not made. Unlike a wrong format this is not fatal: the call
  // returns false and prints a message, whose wording is left open here.
  EXPECT_FALSE(gfxpak::savepicture(gfxpak::kPictureBmp, dir.File("missing/folder/x"), indexed, printed.get()));
  EXPECT_NE(printed.Text(), "");
}

}  // namespace
