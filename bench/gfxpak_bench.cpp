// gfxpak's full packer ("-real") beside the codec's own encoder and zlib level 6, on
// the same bytes in the same run, printed as ratios. The full packer also runs with
// its progress lines going nowhere, to the null device and to a real file, to show
// what the printing costs.
//
// The full packer's time includes its self-test (it unpacks what it wrote and
// compares), since that is what a "-real" run pays.
//
// The corpus is made here from fixed seeds, as the codec benchmark makes its own:
// prose, machine code, table records and raw pixels.

#include <codec/packed_stream.h>
#include <gfxpak/packers.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "summary_reporter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Picture and pack entries are mostly well below this.
constexpr std::size_t kKindSize = 512 * 1024;

// splitmix64: the standard distributions may differ between libraries.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  int Range(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  bool Chance(double p) { return Unit() < p; }

 private:
  uint64_t state_;
};

// ---------------------------------------------------------------------------------
// Corpus

constexpr const char* kCommonWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "that", "was", "he", "for", "on", "are",
    "with", "as", "his", "they", "at", "be", "this", "from", "have", "or", "by", "one", "had",
    "not", "but", "what", "all", "were", "when", "we", "there", "can", "an", "your", "which",
    "their", "said", "if", "do", "will", "each", "about", "how", "up", "out", "them", "then",
    "game", "team", "player", "season", "goal", "puck", "shot", "save", "period", "coach",
    "score", "win", "played", "year", "club", "home", "away", "second", "final", "point"};
constexpr const char* kSyllables[] = {"ka", "ro", "men", "tal", "vi", "es", "dor", "in", "lu",
                                      "ster", "pa", "gen", "ber", "al", "ic", "ou", "ne", "tri",
                                      "sa", "mo", "ly", "ing", "tion", "ed", "er", "ment"};

std::string MakeWord(Rng& rng, int lo, int hi) {
  std::string word;
  for (int i = rng.Range(lo, hi); i > 0; --i) word += kSyllables[rng.Below(std::size(kSyllables))];
  return word;
}

// Prose: Zipf-distributed words in sentences, wrapped at 72 columns.
Bytes MakeText() {
  Rng rng(0x7E47);
  std::vector<std::string> words(std::begin(kCommonWords), std::end(kCommonWords));
  while (words.size() < 3000) words.push_back(MakeWord(rng, 1, 4));
  std::vector<double> cumulative(words.size());
  double total = 0;
  for (std::size_t rank = 0; rank < words.size(); ++rank) cumulative[rank] = total += 1.0 / double(rank + 1);
  std::string text;
  std::size_t column = 0;
  while (text.size() < kKindSize) {
    const int count = rng.Range(4, 22);
    for (int w = 0; w < count; ++w) {
      const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), rng.Unit() * total);
      std::string token = words[std::min<std::size_t>(it - cumulative.begin(), words.size() - 1)];
      if (w == 0) token[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
      if (w + 1 == count) token += '.';
      else if (rng.Chance(0.08)) token += ',';
      if (column > 0 && column + 1 + token.size() > 72) {
        text += '\n';
        column = 0;
      } else if (column > 0) {
        text += ' ';
        ++column;
      }
      text += token;
      column += token.size();
    }
  }
  text.resize(kKindSize);
  return Bytes(text.begin(), text.end());
}

// Machine code: this program's own executable.
Bytes MakeBinary() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > kKindSize) bytes.resize(kKindSize);
  return bytes;
}

// Game-database records: 64 bytes of small numbers, a zero-padded name and flags.
Bytes MakeTable() {
  Rng rng(0x7AB1E);
  std::vector<std::string> names;
  for (int i = 0; i < 500; ++i) names.push_back(MakeWord(rng, 2, 4));
  Bytes table;
  for (uint32_t id = 0; table.size() + 64 <= kKindSize; ++id) {
    const std::size_t start = table.size();
    for (int i = 0; i < 4; ++i) table.push_back(static_cast<uint8_t>((100000 + id) >> (8 * i)));
    std::string name = names[rng.Below(500)];
    name.resize(20);
    table.insert(table.end(), name.begin(), name.end());
    table.push_back(static_cast<uint8_t>(rng.Below(48)));
    table.push_back(static_cast<uint8_t>(rng.Below(6)));
    table.push_back(static_cast<uint8_t>(rng.Range(17, 38)));
    table.push_back(static_cast<uint8_t>(rng.Chance(0.7) ? rng.Below(4) : rng.Below(120)));
    const int overall = rng.Range(45, 90);
    for (int r = 0; r < 12; ++r)
      table.push_back(static_cast<uint8_t>(std::clamp(overall + rng.Range(-12, 12), 1, 99)));
    table.resize(start + 64, 0);
  }
  return table;
}

// A 32-bit picture: gradient sky, flat panels, a translucent box, a noisy ground.
Bytes MakePixels() {
  constexpr int kWidth = 512;
  constexpr int kHeight = 256;
  Rng rng(0x919E15);
  Bytes pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int r, g, b, a = 255;
      if (y < kHeight * 2 / 3) {
        r = 60 + (90 * y + 30 * x) / (kHeight + kWidth);
        g = 110 + (80 * y + 20 * x) / (kHeight + kWidth);
        b = 230 - (40 * y) / kHeight;
      } else {
        r = 90 + rng.Range(-14, 14);
        g = 120 + rng.Range(-14, 14);
        b = 50 + rng.Range(-10, 10);
      }
      if (x >= 40 && x < 200 && y >= 30 && y < 130) {
        r = 200; g = 200; b = 210;
      } else if (x >= 260 && x < 460 && y >= 90 && y < 220) {
        r = g = b = 0; a = 128;
      }
      for (int v : {b, g, r, a}) pixels.push_back(static_cast<uint8_t>(std::clamp(v, 0, 255)));
    }
  }
  return pixels;
}

// ---------------------------------------------------------------------------------
// Cases

struct Case {
  std::string kind;
  Bytes raw;
  std::size_t full = 0, codec = 0, zlib = 0;  // packed sizes
};

std::vector<Case> g_cases;
std::FILE* g_null = nullptr;  // the null device
std::FILE* g_file = nullptr;  // a real temporary file

bool Prepare(Case& c) {
  Bytes packed;
  try {
    packed = gfxpak::PackFull(c.raw, nullptr);  // includes its own self-test
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gfxpak_bench: PackFull failed on '%s': %s\n", c.kind.c_str(), e.what());
    return false;
  }
  Bytes back;
  if (!codec::UnpackTo(packed, back) || back != c.raw) {
    std::fprintf(stderr, "gfxpak_bench: PackFull of '%s' does not unpack\n", c.kind.c_str());
    return false;
  }
  c.full = packed.size();
  if (!codec::PackTo(c.raw, packed)) return false;
  c.codec = packed.size();
  uLongf size = compressBound(static_cast<uLong>(c.raw.size()));
  Bytes z(size);
  if (compress2(z.data(), &size, c.raw.data(), static_cast<uLong>(c.raw.size()), 6) != Z_OK) return false;
  c.zlib = size;
  return true;
}

void Finish(benchmark::State& state, const Case& c) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.raw.size()));
}

void BM_Full(benchmark::State& state, const Case* c, std::FILE* progress) {
  for (auto _ : state) {
    if (progress != nullptr) std::rewind(progress);
    Bytes out = gfxpak::PackFull(c->raw, progress);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, *c);
}
void BM_FullQuiet(benchmark::State& state, const Case* c) { BM_Full(state, c, nullptr); }
void BM_FullToNull(benchmark::State& state, const Case* c) { BM_Full(state, c, g_null); }
void BM_FullToFile(benchmark::State& state, const Case* c) { BM_Full(state, c, g_file); }

void BM_CodecPack(benchmark::State& state, const Case* c) {
  Bytes out;
  for (auto _ : state) {
    codec::PackTo(c->raw, out);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, *c);
}

void BM_Zlib6(benchmark::State& state, const Case* c) {
  Bytes out(compressBound(static_cast<uLong>(c->raw.size())));
  for (auto _ : state) {
    uLongf size = static_cast<uLongf>(out.size());
    compress2(out.data(), &size, c->raw.data(), static_cast<uLong>(c->raw.size()), 6);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, *c);
}

enum Op { kCodec, kZlib, kFullQuiet, kFullNull, kFullFile, kOpCount };
constexpr const char* kOpNames[kOpCount] = {"codec_pack", "zlib6", "full", "full_progress_null",
                                            "full_progress_file"};
using BenchFn = void (*)(benchmark::State&, const Case*);
constexpr BenchFn kOpFns[kOpCount] = {BM_CodecPack, BM_Zlib6, BM_FullQuiet, BM_FullToNull,
                                      BM_FullToFile};

std::string BenchName(const Case& c, int op) { return c.kind + "/" + kOpNames[op]; }

// ---------------------------------------------------------------------------------
// Summary

constexpr double kGoal = 1.5;  // full packer time / codec pack time

std::string Figure(double value, const char* format) {
  if (std::isnan(value)) return "-";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

double Seconds(const bench::SummaryReporter& reporter, const std::string& name) { return reporter.Seconds(name); }

void PrintSummary(const bench::SummaryReporter& reporter) {
  std::printf("\nSummary: seconds per pass (wall clock); goals are reported, not enforced\n");
  std::printf("%-7s %8s %9s %9s %9s  %-20s %10s %15s %15s\n", "kind", "bytes", "codec", "zlib6",
              "full", "full/codec (<=1.5x)", "full/zlib6", "null/quiet-1", "file/quiet-1");
  for (const Case& c : g_cases) {
    double t[kOpCount];
    for (int op = 0; op < kOpCount; ++op) t[op] = Seconds(reporter, BenchName(c, op));
    if (std::isnan(t[kFullQuiet]) && std::isnan(t[kCodec])) continue;
    const double ratio = t[kFullQuiet] / t[kCodec];
    std::string against = Figure(ratio, "%.2fx");
    if (!std::isnan(ratio)) against += ratio <= kGoal ? " ok" : " over " + Figure(ratio / kGoal, "%.1fx");
    std::printf("%-7s %8zu %9s %9s %9s  %-20s %10s %15s %15s\n", c.kind.c_str(), c.raw.size(),
                Figure(t[kCodec], "%.4f").c_str(), Figure(t[kZlib], "%.4f").c_str(),
                Figure(t[kFullQuiet], "%.4f").c_str(), against.c_str(),
                Figure(t[kFullQuiet] / t[kZlib], "%.2fx").c_str(),
                Figure(100 * (t[kFullNull] / t[kFullQuiet] - 1), "%+.2f%%").c_str(),
                Figure(100 * (t[kFullFile] / t[kFullQuiet] - 1), "%+.2f%%").c_str());
  }
  std::printf("\nSizes (ratio = uncompressed / compressed)\n");
  std::printf("%-7s %8s %9s %7s %9s %7s %9s %7s\n", "kind", "bytes", "full", "ratio", "codec",
              "ratio", "zlib6", "ratio");
  for (const Case& c : g_cases) {
    const double raw = static_cast<double>(c.raw.size());
    std::printf("%-7s %8zu %9zu %6.2fx %9zu %6.2fx %9zu %6.2fx\n", c.kind.c_str(), c.raw.size(),
                c.full, raw / double(c.full), c.codec, raw / double(c.codec), c.zlib,
                raw / double(c.zlib));
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::Initialize(argc, argv, "0.5")) return 1;
  g_null = std::fopen("/dev/null", "wb");
  g_file = std::tmpfile();
  if (g_null == nullptr || g_file == nullptr) {
    std::fprintf(stderr, "gfxpak_bench: cannot open the progress sinks\n");
    return EXIT_FAILURE;
  }
  g_cases = {{"text", MakeText()}, {"binary", MakeBinary()}, {"table", MakeTable()},
             {"pixels", MakePixels()}};
  for (Case& c : g_cases) {
    if (!Prepare(c)) {
      std::fprintf(stderr, "gfxpak_bench: aborting before any timing\n");
      return EXIT_FAILURE;
    }
  }
  for (const Case& c : g_cases)
    for (int op = 0; op < kOpCount; ++op)
      benchmark::RegisterBenchmark(BenchName(c, op).c_str(), kOpFns[op], &c)
          ->Unit(benchmark::kMillisecond);

  bench::SummaryReporter reporter(bench::ConsoleOptions());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (!reporter.Empty()) PrintSummary(reporter);
  benchmark::Shutdown();
  std::fclose(g_null);
  std::fclose(g_file);
  return 0;
}
