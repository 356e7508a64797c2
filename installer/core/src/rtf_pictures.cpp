#include "installer/rtf_pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "installer/picture.h"

namespace installer {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::array<std::string_view, 8> kKinds = {"pngblip",  "jpegblip", "emfblip",  "dibitmap",
                                                    "wbitmap", "wmetafile", "macpict", "pmmetafile"};
constexpr std::array<std::string_view, 8> kPlacement = {"picwgoal", "pichgoal", "picscalex", "picscaley",
                                                        "piccropl", "piccropr", "piccropt", "piccropb"};

void StoreLE16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void StoreLE32(std::string& out, uint32_t v) {
  StoreLE16(out, v & 0xFFFF);
  StoreLE16(out, v >> 16);
}

// A "\dibitmap0" picture: a BITMAPINFOHEADER, then the rows from the bottom
// up, four bytes a pixel (blue, green, red, unused).
std::string BitmapGroup(const Picture& picture, const std::vector<std::string>& placement) {
  const uint32_t w = static_cast<uint32_t>(picture.width);
  const uint32_t h = static_cast<uint32_t>(picture.height);
  std::string dib;
  StoreLE32(dib, 40);  // header size
  StoreLE32(dib, w);
  StoreLE32(dib, h);  // positive: bottom-up
  StoreLE16(dib, 1);  // planes
  StoreLE16(dib, 32);
  StoreLE32(dib, 0);  // BI_RGB
  StoreLE32(dib, w * h * 4);
  for (int i = 0; i < 4; ++i) StoreLE32(dib, 0);  // resolution, colours used, colours important
  // The pixels follow the header at once, as the format has it. (Wine's reader
  // starts one colour-table entry later and shows the picture a pixel to the
  // left; a picture laid out for that would be wrong everywhere else.)
  for (uint32_t y = h; y-- > 0;) {
    const uint8_t* row = picture.rgb.data() + static_cast<std::size_t>(y) * w * 3;
    for (uint32_t x = 0; x < w; ++x) {
      dib += static_cast<char>(row[x * 3 + 2]);
      dib += static_cast<char>(row[x * 3 + 1]);
      dib += static_cast<char>(row[x * 3 + 0]);
      dib += '\0';
    }
  }

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string group = "{\\pict\\dibitmap0\\picw" + std::to_string(w) + "\\pich" + std::to_string(h);
  for (const std::string& word : placement) group += word;
  for (std::size_t i = 0; i < dib.size(); ++i) {
    if (i % 64 == 0) group += '\n';
    const auto byte = static_cast<uint8_t>(dib[i]);
    group += kDigits[byte >> 4];
    group += kDigits[byte & 15];
  }
  group += '}';
  return group;
}

}  // namespace

std::vector<RtfPicture> FindPictures(std::string_view rtf) {
  struct Group {
    std::size_t begin;
    bool alternative;           // inside "\nonshppict"
    bool first = true;          // no word or text yet, so a word here names the group
    std::size_t picture = SIZE_MAX;  // its index when it is a picture group
  };
  std::vector<RtfPicture> pictures;
  std::vector<Group> groups;
  int high_nibble = -1;  // of the picture data being read

  for (std::size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (c == '{') {
      groups.push_back({i, !groups.empty() && groups.back().alternative});
      ++i;
      continue;
    }
    if (c == '}') {
      if (!groups.empty()) {
        if (groups.back().picture != SIZE_MAX) pictures[groups.back().picture].end = i + 1;
        groups.pop_back();
      }
      ++i;
      continue;
    }
    Group* group = groups.empty() ? nullptr : &groups.back();
    RtfPicture* picture = group && group->picture != SIZE_MAX ? &pictures[group->picture] : nullptr;
    if (c != '\\') {
      if (c != '\r' && c != '\n') {
        if (group) group->first = false;
        const int value = HexValue(c);
        if (picture && value >= 0) {
          if (high_nibble < 0) {
            high_nibble = value;
          } else {
            picture->data.push_back(static_cast<uint8_t>(high_nibble << 4 | value));
            high_nibble = -1;
          }
        }
      }
      ++i;
      continue;
    }
    // A control word: letters, an optional signed number, an optional blank.
    if (i + 1 < rtf.size() && IsLetter(rtf[i + 1])) {
      std::size_t at = i + 1;
      while (at < rtf.size() && IsLetter(rtf[at])) ++at;
      const std::string_view word = rtf.substr(i + 1, at - i - 1);
      const std::size_t number_at = at;
      if (at < rtf.size() && rtf[at] == '-') ++at;
      while (at < rtf.size() && IsDigit(rtf[at])) ++at;
      const std::string_view number = rtf.substr(number_at, at - number_at);
      if (at < rtf.size() && rtf[at] == ' ') ++at;
      if (group && group->first && word == "pict") {
        group->picture = pictures.size();
        RtfPicture found;
        found.begin = group->begin;
        found.alternative = group->alternative;
        pictures.push_back(std::move(found));
        high_nibble = -1;
      } else if (group && group->first && word == "nonshppict") {
        group->alternative = true;
      } else if (picture) {
        if (std::find(kKinds.begin(), kKinds.end(), word) != kKinds.end()) picture->kind = std::string(word);
        if (std::find(kPlacement.begin(), kPlacement.end(), word) != kPlacement.end()) {
          std::string placed(1, '\\');
          placed.append(word).append(number);
          picture->placement.push_back(std::move(placed));
        }
        if (word == "bin") {
          // Raw bytes follow, as many as the number says; they may hold braces.
          picture->binary = true;
          const long length = std::strtol(std::string(number).c_str(), nullptr, 10);
          at = std::min(rtf.size(), at + static_cast<std::size_t>(std::max(0L, length)));
        }
      }
      if (group) group->first = false;
      i = at;
      continue;
    }
    // "\*" marks an optional destination: the word after it still names the group.
    if (i + 1 < rtf.size() && rtf[i + 1] == '*') {
      i += 2;
      continue;
    }
    if (group) group->first = false;
    // "\'hh" is a character by its code; any other symbol is two characters long.
    i += i + 1 < rtf.size() && rtf[i + 1] == '\'' ? 4 : 2;
  }
  // A document cut short leaves its open pictures running to its end.
  for (RtfPicture& picture : pictures)
    if (picture.end == 0) picture.end = rtf.size();
  return pictures;
}

std::size_t ShownPictureCount(std::string_view rtf) {
  const std::vector<RtfPicture> pictures = FindPictures(rtf);
  return static_cast<std::size_t>(
      std::count_if(pictures.begin(), pictures.end(), [](const RtfPicture& p) { return !p.alternative; }));
}

std::string PngPicturesAsBitmaps(std::string_view rtf) {
  std::string out;
  std::size_t copied = 0;
  for (const RtfPicture& picture : FindPictures(rtf)) {
    if (picture.kind != "pngblip" || picture.binary || picture.begin < copied) continue;
    const std::optional<Picture> pixels = DecodePng(picture.data);
    if (!pixels) continue;
    out.append(rtf, copied, picture.begin - copied);
    out += BitmapGroup(*pixels, picture.placement);
    copied = picture.end;
  }
  out.append(rtf, copied);
  return out;
}

}  // namespace installer
