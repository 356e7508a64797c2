/*
 * Checks how pictures are found in RTF text and how PNG ones are turned into bitmaps. The samples
 * are mostly built here: Png encodes pixels, Hex writes the bytes as RTF digits, and Document
 * keeps the text in pieces so that exact ranges can be compared. Converted text is parsed again
 * with FindPictures, so the conversion tests rely on the parsing that the first test checks. The
 * last test applies the same steps to the release notes on disk.
 */
#include <installer/picture.h>
#include <installer/rtf_pictures.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <formats/picture/png_writer.h>

namespace {

using installer::FindPictures;
using installer::PngPicturesAsBitmaps;
using installer::RtfPicture;

// A PNG made here from RGBA pixels.
std::vector<uint8_t> Png(int width, int height, const std::vector<uint8_t>& rgba) {
  formats::picture::Picture picture{width, height, {}, {}, {}};
  // The colour bytes and the alpha byte go to separate arrays: 8 input bytes give 6 in pixels and
  // 2 in alpha. An incomplete pixel at the end is dropped.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    picture.pixels.insert(picture.pixels.end(), rgba.begin() + static_cast<long>(i), rgba.begin() + static_cast<long>(i) + 3);
    picture.alpha.push_back(rgba[i + 3]);
  }
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(formats::picture::EncodePng(picture, bytes, error)) << error;
  return bytes;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The condition also holds at 0, so even a single byte has a line end before its first digit,
    // and full lines have 80 digits.
    if (i % 40 == 0) out += "\r\n";  // line ends inside the data, as writers put them
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

uint32_t LE32(const std::vector<uint8_t>& b, std::size_t at) {
  // The top byte is widened to unsigned before the shift, because as an int a value of 128 or more
  // would run into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Text with escaped braces and a character by its code, a PNG picture as a
// word processor writes it (inside "\shppict", with a property group and an id
// in hexadecimal of its own, and a metafile alternative after it), and a JPEG
// picture given as raw bytes that happen to hold braces.
struct Document {
  // Members are initialised in the order they are declared, so png must stay above png_group,
  // which encodes it.
  std::vector<uint8_t> png = Png(2, 1, {255, 0, 0, 255, 0, 0, 255, 0});  // red, then transparent blue
  std::string before = "{\\rtf1\\ansi caf\\'e9 \\{braces\\} ";
  std::string png_group = "{\\pict{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\picscalex50\\pngblip\\picw2\\pich1\\picwgoal30"
                          "\\pichgoal15{\\*\\blipuid 00ff}" + Hex(png) + "}";
  // The first brace closes the \shppict group that Text() opens; the metafile stands in a group of
  // its own.
  std::string between = "}{\\nonshppict{\\pict\\wmetafile8\\picw2\\pich1 0102}}\\par ";
  // Exactly three raw bytes follow the space after \bin3, and the last brace closes the group. A
  // reader that counted braces in them would end the picture too early.
  std::string jpeg_group = "{\\pict\\jpegblip\\bin3 }{A}";
  std::string after = "\\par end}";
  std::string Text() const { return before + "{\\*\\shppict" + png_group + between + jpeg_group + after; }
};

TEST(RtfPictures, FindsEachPictureWithItsKindPlacementAndData) {
  const Document doc;
  const std::string rtf = doc.Text();
  const std::vector<RtfPicture> pictures = FindPictures(rtf);
  // The metafile alternative counts here, although it is not a shown picture.
  ASSERT_EQ(pictures.size(), 3u);

  const RtfPicture& png = pictures[0];
  EXPECT_EQ(rtf.substr(png.begin, png.end - png.begin), doc.png_group);
  EXPECT_EQ(png.kind, "pngblip");
  // The words for scale and goal size are kept in the order of the text; \picw2 and \pich1
  // describe the source picture and are left out.
  EXPECT_EQ(png.placement, (std::vector<std::string>{"\\picscalex50", "\\picwgoal30", "\\pichgoal15"}));
  EXPECT_EQ(png.data, doc.png);  // the id and the properties are not picture data
  EXPECT_FALSE(png.alternative);

  // The number after the control word is not part of the kind: \wmetafile8 becomes "wmetafile".
  EXPECT_EQ(pictures[1].kind, "wmetafile");
  EXPECT_EQ(pictures[1].data, (std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(pictures[1].alternative);

  const RtfPicture& jpeg = pictures[2];
  EXPECT_EQ(jpeg.kind, "jpegblip");
  EXPECT_TRUE(jpeg.binary);
  EXPECT_EQ(rtf.substr(jpeg.begin, jpeg.end - jpeg.begin), doc.jpeg_group);  // its raw braces skipped

  // Three pictures less the one alternative make two.
  EXPECT_EQ(installer::ShownPictureCount(rtf), 2u);
  // Escaped braces open no group, so the \pict between them is not a picture.
  EXPECT_EQ(installer::ShownPictureCount("{\\rtf1 no \\{\\pict\\} here}"), 0u);
}

TEST(RtfPictures, PngPicturesBecomeBitmapsOfTheirPixelsAndTheRestStays) {
  const Document doc;
  const std::string rtf = doc.Text();
  const std::string out = PngPicturesAsBitmaps(rtf);

  const std::vector<RtfPicture> pictures = FindPictures(out);
  ASSERT_EQ(pictures.size(), 3u);
  const RtfPicture& bitmap = pictures[0];
  // This and the next check pin the text around the picture byte for byte, so the conversion may
  // replace only the group itself.
  EXPECT_EQ(out.substr(0, bitmap.begin), doc.before + "{\\*\\shppict");
  EXPECT_EQ(out.substr(bitmap.end), doc.between + doc.jpeg_group + doc.after);
  EXPECT_EQ(bitmap.kind, "dibitmap");
  EXPECT_EQ(bitmap.placement, (std::vector<std::string>{"\\picscalex50", "\\picwgoal30", "\\pichgoal15"}));
  EXPECT_NE(out.find("\\dibitmap0\\picw2\\pich1"), std::string::npos);

  // BITMAPINFOHEADER: 2 x 1, bottom-up, one plane, 32 bits, uncompressed.
  const std::vector<uint8_t>& dib = bitmap.data;
  // A 40-byte header and two pixels of four bytes; rows of 32-bit pixels need no padding.
  ASSERT_EQ(dib.size(), 40u + 2 * 4);
  EXPECT_EQ(LE32(dib, 0), 40u);
  EXPECT_EQ(LE32(dib, 4), 2u);
  EXPECT_EQ(LE32(dib, 8), 1u);
  // Two 16-bit fields are read as one number: planes in the low half and bits per pixel in the
  // high half, 0x00200001.
  EXPECT_EQ(LE32(dib, 12), 1u | 32u << 16);
  EXPECT_EQ(LE32(dib, 16), 0u);
  // Right after the header, blue, green, red, unused: the red pixel, and the
  // transparent one laid over white.
  EXPECT_EQ(std::vector<uint8_t>(dib.begin() + 40, dib.end()),
            (std::vector<uint8_t>{0, 0, 255, 0, 255, 255, 255, 0}));
}

TEST(RtfPictures, BitmapRowsGoFromTheBottomUp) {
  // 1 x 2: black above white.
  const std::vector<uint8_t> png = Png(1, 2, {0, 0, 0, 255, 255, 255, 255, 255});
  const std::string out = PngPicturesAsBitmaps("{\\rtf1{\\pict\\pngblip " + Hex(png) + "}}");
  const std::vector<RtfPicture> pictures = FindPictures(out);
  ASSERT_EQ(pictures.size(), 1u);
  const std::vector<uint8_t>& dib = pictures[0].data;
  ASSERT_EQ(dib.size(), 40u + 2 * 4);
  // The PNG's last row, white, is stored first.
  EXPECT_EQ(std::vector<uint8_t>(dib.begin() + 40, dib.end()), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 0, 0}));
}

TEST(RtfPictures, WhatDoesNotDecodeStaysAsItIs) {
  const std::vector<uint8_t> png = Png(2, 2, std::vector<uint8_t>(16, 200));
  const std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  // The cases are a PNG cut in half, a lone hex digit, a whole PNG under another kind, and a group
  // that is not closed. Each must come back unchanged, not partly rewritten.
  for (const std::string& rtf : {"{\\rtf1{\\pict\\pngblip " + Hex(cut) + "}}", std::string("{\\rtf1{\\pict\\pngblip 0}}"),
                                 "{\\rtf1{\\pict\\emfblip " + Hex(png) + "}}", std::string("{\\rtf1{\\pict\\pngblip ")}) {
    EXPECT_EQ(PngPicturesAsBitmaps(rtf), rtf);
  }
}

TEST(RtfPictures, TheDeliveredNotesShowTheirPicturesAsBitmaps) {
  std::ifstream in(MORVU_RELEASE_NOTES, std::ios::binary);
  const std::string rtf((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(rtf.empty()) << MORVU_RELEASE_NOTES;
  const std::vector<RtfPicture> before = FindPictures(rtf);
  const std::vector<RtfPicture> after = FindPictures(PngPicturesAsBitmaps(rtf));
  // Equal counts let the loop pair the pictures by index.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(installer::ShownPictureCount(rtf), 2u);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i].kind != "pngblip") continue;
    const auto pixels = installer::DecodePng(before[i].data);
    ASSERT_TRUE(pixels) << i;
    EXPECT_EQ(after[i].kind, "dibitmap") << i;
    EXPECT_EQ(after[i].placement, before[i].placement) << i;
    // The width is widened before multiplying so that the product is a size_t. A 100 x 50 picture
    // would need 40 + 20000 bytes.
    EXPECT_EQ(after[i].data.size(), 40u + static_cast<std::size_t>(pixels->width) * pixels->height * 4) << i;
  }
}

}  // namespace
