// Work that the bytes of a file bound: files that are small on disk but ask for
// much more (an ORIP file whose names never end, an archive whose rows all point
// at one stream unpacking to 16 MB, a JPEG declaring 16384 x 16384 that ends
// behind its headers), each read by the built gfxpak as a user runs it, in a
// child process of its own. Time and peak memory come from the system's
// accounting of the child; beside each stands "impbig /l" of a plain archive of
// the same size, in the same run, and the figures are printed as ratios to it.
//
// Everything is made at run time in a temporary folder, removed at the end.
// Run: build/release/bench/bounded_bench

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/big/big_writer.h"
#include "formats/picture/jpeg_writer.h"
#include "gfxpak/shpi_writer.h"
#include "platform/bytes.h"
#include "platform/file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Figures {
  double seconds = 0;
  double peak_mb = 0;
  int status = -1;
};

// Runs `program args` in `folder` with its output to the null device; the
// median time of three runs and the largest peak.
Figures Measure(const fs::path& folder, const std::vector<std::string>& args) {
  std::vector<Figures> runs;
  for (int i = 0; i < 3; ++i) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    Figures f;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      rusage usage{};
      wait4(child, &status, 0, &usage);
      f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      f.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
      f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::current_path(before);
    posix_spawn_file_actions_destroy(&actions);
    runs.push_back(f);
  }
  std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
  Figures median = runs[1];
  for (const Figures& f : runs) median.peak_mb = std::max(median.peak_mb, f.peak_mb);
  return median;
}

// A plain archive of about `size` bytes: entries of 1,000 bytes.
Bytes PlainArchive(std::size_t size) {
  std::vector<Bytes> data;
  std::vector<std::string> names;
  for (std::size_t total = 0; total + 1100 < size; total += 1024) {
    names.push_back("file" + std::to_string(names.size()) + ".bin");
    data.emplace_back(1000, static_cast<uint8_t>(names.size()));
  }
  std::vector<formats::big::Piece> pieces;
  for (std::size_t i = 0; i < names.size(); ++i) pieces.emplace_back(names[i], data[i]);
  return formats::big::BuildTidyArchive(pieces);
}

// 300 KB of an ORIP file with no zero byte after its header fields and a table
// said to hold 4 billion records.
Bytes OripWithoutEnds() {
  Bytes out(300 * 1024, 'n');
  std::copy_n("ORIP", 4, out.begin());
  platform::StoreLE32(&out[12], 200);
  platform::StoreLE32(&out[48], 0xFFFFFFFF);
  platform::StoreLE32(&out[52], 56);
  return out;
}

// A byte-pair stream of about a hundred bytes that unpacks to 16,777,215 bytes:
// code k stands for two of code k - 1, code 1 for "AA"; the data is codes 23
// down to 1 and one "A".
Bytes SixteenMegabyteStream() {
  constexpr int kCodes = 23;
  Bytes out = {0x46, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, kCodes};
  for (int k = 1; k <= kCodes; ++k) {
    const auto code = static_cast<uint8_t>(0x80 + k);
    const auto part = static_cast<uint8_t>(k == 1 ? 'A' : code - 1);
    out.insert(out.end(), {code, part, part});
  }
  for (int k = kCodes; k >= 1; --k) out.push_back(static_cast<uint8_t>(0x80 + k));
  out.insert(out.end(), {'A', 0xFF, 0x00});
  return out;
}

// 200 rows pointing at that one stream.
Bytes AliasArchive() {
  const Bytes stream = SixteenMegabyteStream();
  const auto size = static_cast<int64_t>(stream.size());
  const auto fill = [&](formats::big::TableWriter& table, int64_t data) {
    for (int i = 0; i < 200; ++i) {
      std::string name = "alias";
      name += std::to_string(i);
      table.Add(name, data, size);
    }
  };
  formats::big::TableWriter sizing;
  fill(sizing, 0);
  const int64_t data = sizing.length();
  formats::big::TableWriter table;
  fill(table, data);
  Bytes out = table.Finish(data + size);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// Our own small JPEG with its frame header saying 16384 x 16384, cut behind its
// scan header.
Bytes JpegWithoutData() {
  formats::picture::Picture picture{16, 16, {}, Bytes(16 * 16 * 3, 90), {}};
  Bytes jpeg;
  std::string error;
  if (!formats::picture::EncodeJpeg(picture, 90, jpeg, error)) return {};
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xC0) {
      for (std::size_t i : {at + 5, at + 7}) platform::StoreBE16(&jpeg[i], 16384);
    }
    at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    if (marker == 0xDA) break;
  }
  jpeg.resize(at);
  return jpeg;
}

// An SHPI file of one 16 x 16 true-colour image for "-r" to replace.
Bytes SmallShpi() {
  Bytes record(16 + 16 * 16 * 3, 0);
  record[0] = 0x7F;  // 24-bit colour
  platform::StoreLE16(&record[4], 16);
  platform::StoreLE16(&record[6], 16);
  return gfxpak::BuildShpi({{record, "pict"}}, "G354");
}

void Row(const char* what, std::size_t bytes, const Figures& f, const Figures& reference) {
  std::printf("%-34s %8zu bytes  %7.3f s  %7.1f MB  exit %d   x%.1f time, x%.1f memory of impbig /l\n", what, bytes,
              f.seconds, f.peak_mb, f.status, f.seconds / std::max(reference.seconds, 1e-6),
              f.peak_mb / std::max(reference.peak_mb, 1e-6));
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / ("bounded_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string gfxpak = GFXPAK_EXE;
  const std::string impbig = IMPBIG_EXE;

  const Bytes orip = OripWithoutEnds();
  const Bytes alias = AliasArchive();
  const Bytes jpeg = JpegWithoutData();
  platform::WriteWholeFile((folder / "names.orp").string(), orip);
  platform::WriteWholeFile((folder / "alias.viv").string(), alias);
  platform::WriteWholeFile((folder / "plain300k.viv").string(), PlainArchive(orip.size()));
  platform::WriteWholeFile((folder / "plain_small.viv").string(), PlainArchive(alias.size()));
  platform::WriteWholeFile((folder / "cut.jpg").string(), jpeg);

  const Figures big_reference = Measure(folder, {impbig, "/l", "plain300k.viv"});
  const Figures small_reference = Measure(folder, {impbig, "/l", "plain_small.viv"});
  std::printf("%-34s %8zu bytes  %7.3f s  %7.1f MB\n", "impbig /l, plain archive", orip.size(), big_reference.seconds,
              big_reference.peak_mb);
  std::printf("%-34s %8zu bytes  %7.3f s  %7.1f MB\n", "impbig /l, plain archive", alias.size(),
              small_reference.seconds, small_reference.peak_mb);
  Row("gfxpak -l, ORIP without ends", orip.size(), Measure(folder, {gfxpak, "-l", "names.orp"}), big_reference);
  Row("gfxpak -l, 200 rows, 16 MB stream", alias.size(), Measure(folder, {gfxpak, "-l", "alias.viv"}),
      small_reference);
  platform::WriteWholeFile((folder / "one.fsh").string(), SmallShpi());
  Row("gfxpak -r, JPEG cut, 16384 x 16384", jpeg.size(), Measure(folder, {gfxpak, "-r", "one.fsh", "cut.jpg", "pict"}),
      small_reference);
  fs::remove_all(folder);
  return 0;
}
