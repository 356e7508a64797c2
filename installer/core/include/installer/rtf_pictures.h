#pragma once
// The pictures of the release notes, a rich-text (RTF) document. Wine's rich
// edit shows no PNG pictures (it reads metafiles and device-independent
// bitmaps only), while the notes carry theirs as PNG; where the control has
// dropped them, the notes window loads a copy whose PNG pictures are
// device-independent bitmaps of the same pixels and the same displayed size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// One picture group, "{\pict ...}".
struct RtfPicture {
  std::size_t begin = 0;  // at its "{"
  std::size_t end = 0;    // after its "}"
  std::string kind;       // the word that names the data: "pngblip", "emfblip", "dibitmap", ...
  // The words that size and scale it on the page, as written ("\picwgoal1872").
  std::vector<std::string> placement;
  std::vector<uint8_t> data;  // the hexadecimal data, decoded
  bool binary = false;        // the data is given raw after "\bin", not read here
  bool alternative = false;   // inside "\nonshppict": a stand-in for a reader that cannot read the one before
};

// The picture groups of a document, in order, nested ones included.
std::vector<RtfPicture> FindPictures(std::string_view rtf);

// How many pictures the document shows: those that are not alternatives.
std::size_t ShownPictureCount(std::string_view rtf);

// The document with each PNG picture that decodes replaced by a 32-bit
// device-independent bitmap ("\dibitmap0") of its pixels, any transparency
// laid over white, sized and scaled on the page as before. Everything else is
// left as it is.
std::string PngPicturesAsBitmaps(std::string_view rtf);

}  // namespace installer
