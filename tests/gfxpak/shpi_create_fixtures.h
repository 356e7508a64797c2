#pragma once
// Small SHPI files and pictures for the SHPI creation, remap and replace tests:
// records and files made by the SHPI builder (files laid out as our writer lays
// them out), pictures written by our own writer, and an image read back the way
// the converter reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gfxpak/pack_entry.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_writer.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/path.h"
#include "shpi_builder.h"
#include "test_support.h"

namespace shpi_fixtures {

using formats::picture::Colour;
using gfxpak::Palette256;
using testing_support::Bytes;

// A record header (type, attachment, width, height, the rest zero) and its payload.
using shpi_test::Record;

// An "RGB8" palette record (0x24) of all 256 colours.
inline Bytes Rgb8Palette(const Palette256& palette) {
  Bytes colours(3 * 256, 0);
  for (int i = 0; i < 256; ++i) {
    colours[3 * i] = palette[i].r;
    colours[3 * i + 1] = palette[i].g;
    colours[3 * i + 2] = palette[i].b;
  }
  return Record(0x24, 0, 256, 1, colours);
}

// A "BGRA" palette record (0x2A) of all 256 colours with their alphas.
inline Bytes BgraPalette(const Palette256& palette) {
  Bytes colours(4 * 256, 0);
  for (int i = 0; i < 256; ++i) {
    colours[4 * i] = palette[i].b;
    colours[4 * i + 1] = palette[i].g;
    colours[4 * i + 2] = palette[i].r;
    colours[4 * i + 3] = palette[i].a;
  }
  return Record(0x2A, 0, 256, 1, colours);
}

// An 8-bit image record (0x7B) of `indices`, with `palette` attached behind the
// pixels when not empty.
inline Bytes Image8(int width, int height, const Bytes& indices, const Bytes& palette = {}) {
  return shpi_test::Image(0x7B, width, height, indices, palette);
}

// Opaque colours that differ everywhere, from a seed; no colour twice.
inline Palette256 DistinctPalette(int seed) {
  Palette256 p;
  for (int i = 0; i < 256; ++i) {
    p[i] = Colour{static_cast<uint8_t>(i), static_cast<uint8_t>((i * 7 + seed) & 0xFF),
                  static_cast<uint8_t>((i * 13 + 3 * seed) & 0xFF), 255};
  }
  return p;
}

// A plane of width x height whose border is `border` and whose inside counts
// up through `inside_from`..255 (wrapping to inside_from).
inline Bytes Bordered(int width, int height, int border, int inside_from) {
  Bytes plane(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  int next = inside_from;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      plane[static_cast<std::size_t>(y) * width + x] = static_cast<uint8_t>(edge ? border : next);
      if (!edge) next = next == 255 ? inside_from : next + 1;
    }
  }
  return plane;
}

// The items as the writer lays them out, an item named "----" as the gap area.
inline void WriteShpi(const std::string& path, const std::vector<gfxpak::ShpiItem>& items,
                      const std::string& id = "GIMX") {
  std::vector<shpi_test::Entry> entries;
  for (const gfxpak::ShpiItem& item : items) entries.push_back({item.name, item.data, std::nullopt, item.name != "----"});
  ASSERT_TRUE(platform::WriteWholeFile(path, shpi_test::Build(entries, {.id = id}))) << path;
}

// A palettised PNG of `indices` over `palette`, written by our own writer.
inline void WritePng(const std::string& path, int width, int height, const Bytes& indices, const Palette256& palette) {
  formats::picture::Picture picture;
  picture.width = static_cast<int16_t>(width);
  picture.height = static_cast<int16_t>(height);
  picture.pixels = indices;
  picture.palette.assign(palette.begin(), palette.end());
  gfxpak::SilentReporter quiet;
  ASSERT_TRUE(gfxpak::savepicture(gfxpak::kPicturePng, path, picture, quiet)) << path;
}

inline Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// The entries of an SHPI file held in memory, in directory order.
inline std::vector<gfxpak::PackEntry> Entries(const Bytes& shpi) {
  const auto entries = gfxpak::readshpidir(shpi, "test.fsh");
  EXPECT_TRUE(entries.has_value());
  return entries.value_or(std::vector<gfxpak::PackEntry>{});
}

inline std::vector<std::string> Names(const Bytes& shpi) {
  std::vector<std::string> names;
  for (const auto& e : Entries(shpi)) names.push_back(e.name);
  return names;
}

// The entry's bytes as stored.
inline Bytes EntryData(const Bytes& shpi, const std::string& name) {
  for (const auto& e : Entries(shpi)) {
    if (e.name == name) return Bytes(shpi.begin() + e.offset, shpi.begin() + e.offset + e.size);
  }
  ADD_FAILURE() << "no entry " << name;
  return {};
}

// The image of entry `name` as the converter decodes it.
inline gfxpak::DecodedImage Decoded(const Bytes& shpi, const std::string& name) {
  gfxpak::DecodedImage image;
  const auto entries = Entries(shpi);
  const auto found =
      std::find_if(entries.begin(), entries.end(), [&](const gfxpak::PackEntry& e) { return e.name == name; });
  EXPECT_NE(found, entries.end()) << name;
  if (found == entries.end()) return image;
  gfxpak::RememberedPalette remembered;
  EXPECT_TRUE(gfxpak::decodeshpi(shpi, entries, *found, image, remembered)) << name;
  return image;
}

}  // namespace shpi_fixtures
