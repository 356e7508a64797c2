// "-r" at two sizes ten times apart, run in this process as a user runs it: an
// SHPI file of 20 and of 200 8-bit images, every image replaced by a PNG file of
// another palette (so each is remapped) in one run. Ten times the work should
// take at most twelve times as long: a name looked up by scanning the other
// table would make the run grow with the square of the images.
//
// Everything is made at run time in a temporary folder, removed at the end.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_writer.h"
#include "gfxpak_runs.h"
#include "platform/file.h"
#include "platform/seeded_random.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kImageSide = 32;
constexpr double kGrowthGoal = 12.0;

std::string Name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d", n);
  return name;
}

// `images` 8-bit records, each with an RGB8 palette of 256 colours behind it.
Bytes ImagePack(int images, platform::SeededRandom& random) {
  std::vector<gfxpak::ShpiItem> items;
  const std::size_t area = kImageSide * kImageSide;
  for (int n = 0; n < images; ++n) {
    Bytes record(16 + area + 16 + 3 * 256, 0);
    record[0] = 0x7B;
    record[1] = static_cast<uint8_t>((16 + area) & 0xFF);
    record[2] = static_cast<uint8_t>((16 + area) >> 8);
    record[4] = kImageSide;
    record[6] = kImageSide;
    for (std::size_t i = 0; i < area; ++i) record[16 + i] = static_cast<uint8_t>(random.Below(256));
    uint8_t* palette = &record[16 + area];
    palette[0] = 0x24;
    palette[5] = 1;  // 256 colours in one row
    for (std::size_t i = 0; i < 3 * 256; ++i) palette[16 + i] = static_cast<uint8_t>(random.Below(256));
    items.push_back({std::move(record), Name(n)});
  }
  return gfxpak::BuildShpi(items, "GIMX");
}

bool WritePictures(const fs::path& folder, int images, platform::SeededRandom& random) {
  gfxpak::SilentReporter sink;
  bool ok = true;
  for (int n = 0; n < images && ok; ++n) {
    formats::picture::Picture picture;
    picture.width = kImageSide;
    picture.height = kImageSide;
    picture.palette.resize(256);
    picture.pixels.resize(kImageSide * kImageSide);
    for (uint8_t& i : picture.pixels) i = static_cast<uint8_t>(random.Below(256));
    for (auto& c : picture.palette) {
      c = {static_cast<uint8_t>(random.Below(256)), static_cast<uint8_t>(random.Below(256)),
           static_cast<uint8_t>(random.Below(256)), 255};
    }
    ok = gfxpak::savepicture(gfxpak::kPicturePng, (folder / (Name(n) + ".png")).string(), picture, sink);
  }
  return ok;
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("replace-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  platform::SeededRandom random(20021012);
  const int images[2] = {20, 200};

  std::printf("gfxpak -r, median of %d runs (seconds)\n", bench::kRepetitions);
  std::printf("%-40s %10s %10s %8s\n", "", "small", "large", "growth");
  double time[2];
  for (int k = 0; k < 2; ++k) {
    const fs::path folder = root / ("run" + std::to_string(k));
    fs::create_directories(folder);
    const Bytes original = ImagePack(images[k], random);
    if (!WritePictures(folder, images[k], random)) return 1;
    const std::string file = (folder / "images.fsh").string();
    std::vector<std::string> args = {"-r", "images.fsh"};
    for (int n = 0; n < images[k]; ++n) {
      args.push_back(Name(n) + ".png");
      args.push_back(Name(n));
    }
    time[k] = bench::MedianSeconds([&] { bench::GfxpakIn(folder, args); },
                      [&] { (void)platform::WriteWholeFile(file, original); });
    // A run that stopped early would be timed as a fast one.
    Bytes written;
    if (!platform::ReadWholeFile(file, written) || written == original) {
      std::printf("-r did not rewrite %s\n", file.c_str());
      return 1;
    }
  }
  const double growth = time[1] / time[0];
  const bool ok = growth <= kGrowthGoal;
  std::printf("%-40s %10.4f %10.4f %7.2fx %s\n", "-r, 20 / 200 images replaced by PNG", time[0], time[1], growth,
              ok ? "ok" : "OVER 12x");
  std::printf("(%d x %d pixels an image, 8-bit, each remapped onto its own palette)\n", kImageSide, kImageSide);
  fs::remove_all(root);
  return ok ? 0 : 2;
}
