#include "gfxpak/shpi_remap.h"

#include <algorithm>
#include <climits>

#include "gfxpak/shpi_layout.h"
#include "shpi_record.h"

namespace gfxpak {

namespace fp = formats::picture;
using namespace shpi_record;

namespace {

// Cells of the inverse colour map: red and blue in steps of 8, green in steps of 4.
constexpr int kRedCells = 32;
constexpr int kGreenCells = 64;
constexpr int kBlueCells = 32;
// Boxes of cells worked out at once.
constexpr int kBoxRed = 4;
constexpr int kBoxGreen = 8;
constexpr int kBoxBlue = 4;
constexpr int kBoxes = (kRedCells / kBoxRed) * (kGreenCells / kBoxGreen) * (kBlueCells / kBoxBlue);

// A palette record is decoded and written back over at most this many bytes,
// header included: 256 colours of four bytes.
constexpr std::size_t kPaletteRecordBytes = kHeader + 1024;

constexpr uint8_t kInternalPalette = kShpiPaletteInternal;
// An attached record of this type is no palette to the palette step.
constexpr uint8_t kNotAPalette = kShpiIndexed8_7C;

int CellIndex(int red_cell, int green_cell, int blue_cell) {
  return (red_cell * kGreenCells + green_cell) * kBlueCells + blue_cell;
}

// The least and the greatest weighted square distance from `value` to any of
// the cell centres from `low` to `high` along one axis.
void AxisDistances(int value, int low, int high, int weight, int& least, int& greatest) {
  const int to_low = weight * (value - low);
  const int to_high = weight * (value - high);
  if (value < low) {
    least = to_low * to_low;
    greatest = to_high * to_high;
  } else if (value > high) {
    least = to_high * to_high;
    greatest = to_low * to_low;
  } else {
    least = 0;
    greatest = std::max(to_low * to_low, to_high * to_high);
  }
}

Palette256 GreyRamp() {
  Palette256 ramp;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    ramp[i] = fp::Colour{v, v, v, 255};
  }
  return ramp;
}

// The record a palette found elsewhere in the file is held in while it is worked
// on: the internal form, 256 colours of red, green, blue and alpha.
std::vector<uint8_t> InternalRecord(std::span<const fp::Colour> palette) {
  std::vector<uint8_t> record(kPaletteRecordBytes, 0);
  record[kShpiTypeField] = kInternalPalette;
  for (int i = 0; i < 256; ++i) {
    uint8_t* p = record.data() + kHeader + 4 * i;
    p[0] = palette[i].r;
    p[1] = palette[i].g;
    p[2] = palette[i].b;
    p[3] = palette[i].a;
  }
  return record;
}

// The transparent index of the record being replaced, from its own pixels; 0
// when they cannot be read as indices.
int OriginalTransparentIndex(std::span<const uint8_t> record) {
  PackEntry whole;
  whole.name = "orig";
  whole.offset = 0;
  whole.size = static_cast<int64_t>(record.size());
  DecodedImage decoded;
  RememberedPalette none;
  if (!decodeshpi(record, {}, whole, decoded, none) || !decoded.Palettised() || decoded.pixels.empty()) return 0;
  return TransparentIndex(decoded.pixels, decoded.width, decoded.height);
}

}  // namespace

int TransparentIndex(std::span<const uint8_t> plane, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  std::array<int64_t, 256> counts{};
  auto at = [&](int64_t x, int64_t y) -> uint8_t {
    const uint64_t i = static_cast<uint64_t>(y) * static_cast<uint64_t>(width) + static_cast<uint64_t>(x);
    return i < plane.size() ? plane[i] : 0;
  };
  for (int x = 0; x < width; ++x) {
    ++counts[at(x, 0)];
    ++counts[at(x, height - 1)];
  }
  for (int y = 0; y < height; ++y) {
    ++counts[at(0, y)];
    ++counts[at(width - 1, y)];
  }
  const int64_t threshold = (2 * int64_t{height} + 2 * int64_t{width}) / 3;
  for (int i = 0; i < 256; ++i) {
    if (counts[i] > threshold) return i;
  }
  return 0;
}

InverseColourMap::InverseColourMap(const Palette256& palette, int excluded)
    : palette_(palette), excluded_(excluded), cells_(kRedCells * kGreenCells * kBlueCells, 0), box_filled_(kBoxes, 0) {}

uint8_t InverseColourMap::Nearest(uint8_t red, uint8_t green, uint8_t blue) {
  const int red_cell = red >> 3;
  const int green_cell = green >> 2;
  const int blue_cell = blue >> 3;
  const int box_red = red_cell / kBoxRed;
  const int box_green = green_cell / kBoxGreen;
  const int box_blue = blue_cell / kBoxBlue;
  uint8_t& filled =
      box_filled_[(box_red * (kGreenCells / kBoxGreen) + box_green) * (kBlueCells / kBoxBlue) + box_blue];
  if (!filled) {
    FillBox(box_red, box_green, box_blue);
    filled = 1;
  }
  return cells_[CellIndex(red_cell, green_cell, blue_cell)];
}

void InverseColourMap::FillBox(int box_red, int box_green, int box_blue) {
  const int first_red = box_red * kBoxRed;
  const int first_green = box_green * kBoxGreen;
  const int first_blue = box_blue * kBoxBlue;
  auto red_centre = [](int cell) { return cell * 8 + 4; };
  auto green_centre = [](int cell) { return cell * 4 + 2; };
  auto blue_centre = [](int cell) { return cell * 8 + 4; };

  // A colour whose least distance to the box exceeds some colour's greatest
  // distance to it is nearer nowhere in the box.
  std::array<int, 256> least{};
  int smallest_greatest = INT_MAX;
  for (int i = 0; i < 256; ++i) {
    if (i == excluded_) continue;
    const fp::Colour& c = palette_[i];
    int lr, gr, lg, gg, lb, gb;
    AxisDistances(c.r, red_centre(first_red), red_centre(first_red + kBoxRed - 1), 2, lr, gr);
    AxisDistances(c.g, green_centre(first_green), green_centre(first_green + kBoxGreen - 1), 3, lg, gg);
    AxisDistances(c.b, blue_centre(first_blue), blue_centre(first_blue + kBoxBlue - 1), 1, lb, gb);
    least[i] = lr + lg + lb;
    smallest_greatest = std::min(smallest_greatest, gr + gg + gb);
  }
  std::vector<int> candidates;
  candidates.reserve(256);
  for (int i = 0; i < 256; ++i) {
    if (i != excluded_ && least[i] <= smallest_greatest) candidates.push_back(i);
  }

  for (int r = first_red; r < first_red + kBoxRed; ++r) {
    for (int g = first_green; g < first_green + kBoxGreen; ++g) {
      for (int b = first_blue; b < first_blue + kBoxBlue; ++b) {
        int best = INT_MAX;
        int chosen = 0;
        for (int i : candidates) {
          const fp::Colour& c = palette_[i];
          const int d = ColourDistance(c.r - red_centre(r), c.g - green_centre(g), c.b - blue_centre(b));
          if (d < best) {
            best = d;
            chosen = i;
          }
        }
        cells_[CellIndex(r, g, b)] = static_cast<uint8_t>(chosen);
      }
    }
  }
}

void PaletteStep(BuiltRecord& built, fp::Picture& picture, const PaletteStepInput& input, Reporter& report) {
  std::vector<uint8_t> scratch;
  std::span<uint8_t> chosen;
  bool found = false;
  const bool attached = built.attachment >= static_cast<int64_t>(kHeader) &&
                        static_cast<uint64_t>(built.attachment) < built.bytes.size();
  if (attached && built.bytes[static_cast<std::size_t>(built.attachment)] != kNotAPalette) {
    chosen = std::span<uint8_t>(built.bytes).subspan(static_cast<std::size_t>(built.attachment));
    found = true;
  } else {
    // A palette found elsewhere is worked on in a copy that is never written:
    // only the remapped pixels reach the new file.
    DecodedImage looked;
    looked.palette = fp::GreyRamp();
    if (input.entries && input.entry && findpalette(input.shpi, *input.entries, *input.entry, looked) > 0) {
      found = true;
      scratch = InternalRecord(looked.palette);
    } else {
      report.Warning("WARNING: no palette in pack file\n");
    }
    if (!input.external_palette.empty()) {
      report.Progress("using supplied external palette file\n");
      scratch.assign(input.external_palette.begin(), input.external_palette.end());
    }
    chosen = scratch;
  }
  if (!found) return;

  const bool transparency = input.transparency;
  const int original_transparent = OriginalTransparentIndex(input.original_record);
  const int new_transparent = TransparentIndex(picture.pixels, picture.width, picture.height);

  Palette256 target = GreyRamp();
  if (!input.new_palette) {
    const std::span<uint8_t> record = chosen.first(std::min(chosen.size(), kPaletteRecordBytes));
    decodepalette(record, target);
    if (!std::equal(target.begin(), target.end(), picture.palette.begin(), picture.palette.end())) {
      report.Progress("palettes are different, remapping...\n");
      InverseColourMap inverse(target, original_transparent);
      std::array<uint8_t, 256> map{};
      for (int i = 0; i < 256; ++i) {
        const fp::Colour& c = picture.palette[i];
        map[i] = inverse.Nearest(c.r, c.g, c.b);
      }
      for (uint8_t& p : picture.pixels) {
        p = transparency && p == new_transparent ? static_cast<uint8_t>(original_transparent) : map[p];
      }
    }
    for (int i = 0; i < 256; ++i) {
      if (!transparency || (i != original_transparent && target[i].a != 0)) target[i].a = 255;
    }
    encodepalette(record, target);
  } else {
    report.Progress("creating new palette\n");
    if (transparency && new_transparent != original_transparent) {
      const auto from = static_cast<uint8_t>(new_transparent);
      const auto to = static_cast<uint8_t>(original_transparent);
      for (uint8_t& p : picture.pixels) {
        if (p == from) {
          p = to;
        } else if (p == to) {
          p = from;
        }
      }
      std::swap(picture.palette[from], picture.palette[to]);
    }
    encodepalette(chosen, picture.palette);
  }

  // The pixel area is laid out again from the changed indices, its mipmaps
  // through the palette the record now shows.
  fp::Picture shown = picture;
  if (!input.new_palette) shown.palette.assign(target.begin(), target.end());
  RelayPixelArea(built, shown);
}

}  // namespace gfxpak
