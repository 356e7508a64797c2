// gfxpak's "-makepatch" at two sizes, ten times apart, run in this process as a
// user runs it: a BIG archive of 2,000 and of 20,000 entries against its reference
// copy, 1 % of the entries changed (some of them SHPI files with one image
// changed). The figure that matters is how the time grows: ten times the entries
// should take at most twelve times as long, which a name lookup that passes over
// the reference table for every entry would not.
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

#include "formats/big/big_reader.h"
#include "formats/big/big_writer.h"
#include "gfxpak/shpi_writer.h"
#include "gfxpak_runs.h"
#include "platform/file.h"
#include "platform/seeded_random.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr double kGrowthGoal = 12.0;
constexpr int kChangeEvery = 100;  // 1 % of the entries
constexpr int kImages = 8;         // in each SHPI entry

Bytes Noise(platform::SeededRandom& random, int size) {
  Bytes bytes(static_cast<std::size_t>(size));
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Below(256));
  return bytes;
}

Bytes ImagePack(platform::SeededRandom& random) {
  std::vector<gfxpak::ShpiItem> items;
  for (int n = 0; n < kImages; ++n) {
    Bytes record = Noise(random, 16 + 32 * 32);
    record[0] = 0x7B;
    char name[8];
    std::snprintf(name, sizeof name, "im%02d", n);
    items.push_back({std::move(record), name});
  }
  return gfxpak::BuildShpi(items, "GIMX");
}

// The current and the reference archive: every entry the same but one in each
// kChangeEvery, where a plain entry gets a byte changed and an SHPI entry (one
// entry in fifty is one) an image. Returns how many entries differ.
int Archives(int entries, platform::SeededRandom& random, Bytes& current, Bytes& reference) {
  std::vector<std::string> names;
  std::vector<Bytes> now;
  std::vector<Bytes> before;
  int changed = 0;
  for (int i = 0; i < entries; ++i) {
    const bool image_pack = i % 50 == 0;
    char name[64];
    std::snprintf(name, sizeof name, "data\\part%02d\\file%05d.%s", i % 37, i, image_pack ? "fsh" : "bin");
    names.emplace_back(name);
    Bytes data = image_pack ? ImagePack(random) : Noise(random, random.Range(100, 2000));
    // Noise that begins like a packed stream would be unpacked, and fail, when it changes.
    data[1] = image_pack ? data[1] : 0;
    Bytes old = data;
    // Every second change falls on an SHPI entry, the others on the plain entry after one.
    if (i % kChangeEvery == (i / kChangeEvery) % 2) {
      // In an SHPI file, a byte of the last image's pixels.
      old[old.size() - 7] ^= 0x5A;
      ++changed;
    }
    now.push_back(std::move(data));
    before.push_back(std::move(old));
  }
  std::vector<formats::big::Piece> now_pieces;
  std::vector<formats::big::Piece> before_pieces;
  for (std::size_t i = 0; i < names.size(); ++i) {
    now_pieces.emplace_back(names[i], now[i]);
    before_pieces.emplace_back(names[i], before[i]);
  }
  current = formats::big::BuildTidyArchive(now_pieces);
  reference = formats::big::BuildTidyArchive(before_pieces);
  return changed;
}

// The entries of the patch's per-pack archive: a run that stopped early would be
// timed as a fast one.
int PatchedEntries(const fs::path& patch) {
  Bytes bytes;
  formats::big::Archive outer;
  formats::big::Archive inner;
  if (!platform::ReadWholeFile(patch.string(), bytes) || !formats::big::ReadArchive(bytes, outer).ok() ||
      outer.records.size() != 2)
    return -1;
  const formats::big::Record& pack = outer.records[0];
  const std::span<const uint8_t> archive(bytes.data() + pack.offset, static_cast<std::size_t>(pack.size));
  if (!formats::big::ReadArchive(archive, inner).ok()) return -1;
  return static_cast<int>(inner.records.size());
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("patch-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  platform::SeededRandom random(20261214);
  const int sizes[2] = {2000, 20000};

  std::printf("gfxpak -makepatch, median of %d runs (seconds)\n", bench::kRepetitions);
  std::printf("%-44s %10s %10s %8s\n", "", "small", "large", "growth");
  double time[2];
  for (int k = 0; k < 2; ++k) {
    const fs::path folder = root / std::to_string(k);
    fs::create_directories(folder / "ref");
    Bytes current;
    Bytes reference;
    const int changed = Archives(sizes[k], random, current, reference);
    if (!platform::WriteWholeFile((folder / "archive.viv").string(), current) ||
        !platform::WriteWholeFile((folder / "ref" / "archive.viv").string(), reference) ||
        !platform::WriteWholeFile((folder / "patch.txt").string(),
                                  std::vector<uint8_t>{'!', 'm', 'e', 's', 's', 'a', 'g', 'e', '\n', 'b', 'e', 'n',
                                                       'c', 'h', '\n', '!', 'm', 'e', 's', 's', 'a', 'g', 'e', '\n',
                                                       'a', 'r', 'c', 'h', 'i', 'v', 'e', '.', 'v', 'i', 'v', '\n'}))
      return 1;
    time[k] = bench::MedianSeconds([&] { bench::GfxpakIn(folder, {"-makepatch", "patch.txt", "patch.big", "ref/"}); });
    if (PatchedEntries(folder / "patch.big") != changed) {
      std::printf("-makepatch did not record the %d changed entries of %d\n", changed, sizes[k]);
      return 1;
    }
  }
  const double growth = time[1] / time[0];
  const bool ok = growth <= kGrowthGoal;
  std::printf("%-44s %10.4f %10.4f %7.2fx %s\n", "-makepatch, BIG of 2,000 / 20,000 entries, 1 %", time[0],
              time[1], growth, ok ? "ok" : "OVER 12x");
  fs::remove_all(root);
  return ok ? 0 : 2;
}
