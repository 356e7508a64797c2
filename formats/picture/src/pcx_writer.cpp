#include "formats/picture/pcx_writer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/bytes.h"

namespace formats::picture {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr uint8_t kRunFlags = 0xC0;
constexpr std::size_t kLongestRun = 63;

void PutHeader(const Picture& picture, std::vector<uint8_t>& pcx) {
  pcx.assign(kHeaderSize, 0);  // Xmin, Ymin, the 16-colour map and the tail stay 0
  pcx[0] = 0x0A;
  pcx[1] = 5;  // version
  pcx[2] = 1;  // run-length coded
  pcx[3] = 8;  // bits a plane
  const auto width = static_cast<uint16_t>(picture.width);
  const auto height = static_cast<uint16_t>(picture.height);
  platform::StoreLE16(&pcx[8], static_cast<uint16_t>(width - 1));
  platform::StoreLE16(&pcx[10], static_cast<uint16_t>(height - 1));
  // Both resolution fields carry the size, as the files we have always written do.
  platform::StoreLE16(&pcx[12], width);
  platform::StoreLE16(&pcx[14], height);
  pcx[65] = 1;                           // planes
  platform::StoreLE16(&pcx[66], width);  // bytes per line
  platform::StoreLE16(&pcx[68], 2);      // palette information
}

// Runs never cross from one row into the next: readers that decode a row at a
// time would lose the rest of the run.
void PutRow(const uint8_t* row, std::size_t width, std::vector<uint8_t>& pcx) {
  std::size_t x = 0;
  while (x < width) {
    const uint8_t value = row[x];
    std::size_t run = 1;
    while (x + run < width && row[x + run] == value) ++run;
    x += run;
    for (; run >= 3; run -= std::min(run, kLongestRun)) {
      pcx.push_back(static_cast<uint8_t>(kRunFlags + std::min(run, kLongestRun)));
      pcx.push_back(value);
    }
    // One or two left: cheaper singly, each behind a run of one if it would read as a count.
    for (; run > 0; --run) {
      if ((value & kRunFlags) == kRunFlags) pcx.push_back(kRunFlags + 1);
      pcx.push_back(value);
    }
  }
}

}  // namespace

bool EncodePcx(const Picture& picture, std::vector<uint8_t>& out, std::string& error) {
  if (std::string problem = CheckPicture(picture); !problem.empty()) {
    error = problem;
    return false;
  }
  if (!picture.Palettised()) {
    error = "true-colour picture: a PCX file holds palette indices";
    return false;
  }
  if (picture.width > 65535 || picture.height > 65535) {
    error = "picture too large for a PCX file";
    return false;
  }
  std::vector<uint8_t> pcx;
  PutHeader(picture, pcx);
  const auto width = static_cast<std::size_t>(picture.width);
  for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y)
    PutRow(&picture.pixels[y * width], width, pcx);
  pcx.push_back(12);
  const std::size_t palette_start = pcx.size();
  pcx.resize(palette_start + 256 * 3, 0);  // entries the picture lacks are black
  for (std::size_t i = 0; i < picture.palette.size(); ++i) {
    const Colour& c = picture.palette[i];
    pcx[palette_start + i * 3] = c.r;
    pcx[palette_start + i * 3 + 1] = c.g;
    pcx[palette_start + i * 3 + 2] = c.b;
  }
  out = std::move(pcx);
  return true;
}

}  // namespace formats::picture
