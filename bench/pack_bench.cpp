// gfxpak's pack commands at two sizes, ten times apart, run in this process as a
// user runs them: "-l" and "-u" on BIG archives of 2,000 and 20,000 entries, "-e"
// (as PNG) on SHPI files of 200 and 2,000 images. The figure that matters is how
// the time grows: ten times the work should take at most twelve times as long.
// Beside it, "-e" is set against ImageMagick's convert writing the same pixels as
// PNG files from raw RGBA in one process.
//
// Everything is made at run time in a temporary folder, removed at the end.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/big/big_writer.h"
#include "gfxpak/shpi_writer.h"
#include "gfxpak_runs.h"
#include "platform/file.h"
#include "platform/seeded_random.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kImageSide = 64;
constexpr double kGrowthGoal = 12.0;

Bytes Archive(int entries, platform::SeededRandom& random) {
  std::vector<Bytes> data;
  std::vector<std::string> names;
  for (int i = 0; i < entries; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "data\\part%02d\\file%05d.bin", i % 37, i);
    names.emplace_back(name);
    Bytes bytes(static_cast<std::size_t>(random.Range(100, 2000)));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Below(256));
    data.push_back(std::move(bytes));
  }
  std::vector<formats::big::Piece> pieces;
  for (int i = 0; i < entries; ++i) pieces.emplace_back(names[static_cast<std::size_t>(i)], data[static_cast<std::size_t>(i)]);
  return formats::big::BuildTidyArchive(pieces);
}

// 32-bit images (record type 0x7D: blue, green, red, alpha), a smooth pattern
// with noise so that PNG has work to do; `raw` gets the same pixels as RGBA.
Bytes ImagePack(int images, platform::SeededRandom& random, Bytes& raw) {
  std::vector<gfxpak::ShpiItem> items;
  raw.clear();
  for (int n = 0; n < images; ++n) {
    Bytes record(16 + kImageSide * kImageSide * 4, 0);
    record[0] = 0x7D;
    record[4] = kImageSide;
    record[6] = kImageSide;
    for (int y = 0; y < kImageSide; ++y) {
      for (int x = 0; x < kImageSide; ++x) {
        const uint8_t r = static_cast<uint8_t>(x * 4 + n);
        const uint8_t g = static_cast<uint8_t>(y * 4 + random.Below(8));
        const uint8_t b = static_cast<uint8_t>((x ^ y) * 3);
        const uint8_t a = static_cast<uint8_t>(255 - ((x + y) & 63));
        uint8_t* p = &record[16 + static_cast<std::size_t>(y * kImageSide + x) * 4];
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
        raw.insert(raw.end(), {r, g, b, a});
      }
    }
    char name[16];
    std::snprintf(name, sizeof name, "%04d", n % 10000);
    items.push_back({std::move(record), name});
  }
  return gfxpak::BuildShpi(items, "GIMX");
}

// A run that stops early would be timed as a fast one.
int FilesBelow(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

void Fresh(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("pack-bench-" + std::to_string(::getpid()));
  Fresh(root);
  platform::SeededRandom random(20261214);
  const int sizes[2] = {1, 10};

  std::printf("gfxpak pack commands, median of %d runs (seconds)\n", bench::kRepetitions);
  std::printf("%-34s %10s %10s %8s\n", "", "small", "large", "growth");
  bool all_ok = true;
  const auto report = [&](const char* what, double small, double large) {
    const double growth = large / small;
    const bool ok = growth <= kGrowthGoal;
    all_ok = all_ok && ok;
    std::printf("%-34s %10.4f %10.4f %7.2fx %s\n", what, small, large, growth, ok ? "ok" : "OVER 12x");
  };

  double list_time[2];
  double unpack_time[2];
  for (int k = 0; k < 2; ++k) {
    const fs::path archive = root / ("archive" + std::to_string(k) + ".viv");
    if (!platform::WriteWholeFile(archive.string(), Archive(2000 * sizes[k], random))) return 1;
    list_time[k] = bench::MedianSeconds([&] { bench::GfxpakIn(root, {"-l", archive.string()}); });
    const fs::path out = root / ("unpacked" + std::to_string(k));
    unpack_time[k] = bench::MedianSeconds([&] { bench::GfxpakIn(out, {"-u", archive.string()}); }, [&] { Fresh(out); });
    if (FilesBelow(out) != 2000 * sizes[k]) {
      std::printf("-u did not write every entry of %s\n", archive.string().c_str());
      return 1;
    }
  }
  report("-l, BIG of 2,000 / 20,000 entries", list_time[0], list_time[1]);
  report("-u, BIG of 2,000 / 20,000 entries", unpack_time[0], unpack_time[1]);

  double extract_time[2];
  double convert_time = 0;
  for (int k = 0; k < 2; ++k) {
    Bytes raw;
    const fs::path pack = root / ("images" + std::to_string(k) + ".fsh");
    if (!platform::WriteWholeFile(pack.string(), ImagePack(200 * sizes[k], random, raw))) return 1;
    const fs::path out = root / ("extracted" + std::to_string(k));
    extract_time[k] = bench::MedianSeconds([&] { bench::GfxpakIn(out, {"-e", pack.string()}); }, [&] { Fresh(out); });
    if (FilesBelow(out) != 200 * sizes[k]) {
      std::printf("-e did not write every image of %s\n", pack.string().c_str());
      return 1;
    }
    if (k == 1) {
      const fs::path stack = root / "stack.rgba";
      if (!platform::WriteWholeFile(stack.string(), raw)) return 1;
      const fs::path made = root / "convert";
      const std::string command = "convert -size " + std::to_string(kImageSide) + "x" + std::to_string(kImageSide) +
                                  " -depth 8 'rgba:" + stack.string() + "' +adjoin '" + (made / "%04d.png").string() +
                                  "' >/dev/null 2>&1";
      convert_time = bench::MedianSeconds([&] { (void)!std::system(command.c_str()); }, [&] { Fresh(made); });
      if (fs::is_empty(made)) {
        std::printf("ImageMagick's convert did not run; install it with scripts/setup\n");
        convert_time = 0;
      }
    }
  }
  report("-e as PNG, 200 / 2,000 images", extract_time[0], extract_time[1]);
  if (convert_time > 0) {
    std::printf("%-34s %10.4f %10.4f %7.2fx %s\n", "-e against convert, 2,000 images", extract_time[1],
                convert_time, extract_time[1] / convert_time, extract_time[1] <= convert_time ? "ok" : "SLOWER");
    std::printf("(%d x %d pixels an image, RGBA; convert writes the same pixels from one raw file in one process)\n",
                kImageSide, kImageSide);
  }
  fs::remove_all(root);
  return all_ok ? 0 : 2;
}
