// Throughput of the packed-stream codec beside zlib (level 6) and a plain memcpy,
// all on the same bytes in the same run, so the summary's ratios compare like with like
// on whatever machine runs it.
//
// The corpus is made here from fixed seeds rather than read from files: every run
// measures the same bytes, and nothing has to be shipped beside the program.

#include <codec/packed_stream.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "summary_reporter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__unix__)
#include <unistd.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Each kind aims at this size: larger than a typical per-core L2 cache, small enough
// that the whole run stays short.
constexpr std::size_t kKindSize = 1536 * 1024;

// splitmix64. The standard distributions are allowed to differ between library
// implementations, so the corpus draws only on this to stay byte-identical.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  // Uniform in [lo, hi].
  int Range(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  bool Chance(double p) { return Unit() < p; }

 private:
  uint64_t state_;
};

// ---------------------------------------------------------------------------------
// Corpus

// The most frequent words come first, so the Zipf ranks give them the lion's share as
// in real prose; the generated words below make up the long tail.
constexpr const char* kCommonWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "that", "was", "he", "for", "on",
    "are", "with", "as", "his", "they", "at", "be", "this", "from", "have", "or", "by",
    "one", "had", "not", "but", "what", "all", "were", "when", "we", "there", "can",
    "an", "your", "which", "their", "said", "if", "do", "will", "each", "about", "how",
    "up", "out", "them", "then", "she", "many", "some", "so", "these", "would", "other",
    "into", "has", "more", "her", "two", "like", "him", "see", "time", "could", "no",
    "make", "than", "first", "been", "its", "who", "now", "people", "my", "made", "over",
    "did", "down", "only", "way", "find", "use", "may", "long", "little", "very", "after",
    "called", "just", "where", "most", "know", "game", "team", "player", "season",
    "match", "league", "goal", "ball", "field", "coach", "score", "win", "played", "year",
    "club", "home", "away", "second", "half", "final", "point", "round", "against",
    "during", "before", "under", "while", "between", "through", "never", "always",
    "again", "still", "another", "because", "around", "should", "every", "great", "small",
    "large", "right", "left", "old", "new", "good", "last", "next", "young", "early",
    "late", "high", "strong", "fast", "city", "country", "world", "house", "night",
    "morning", "crowd", "stadium", "captain", "keeper", "defender", "striker", "transfer"};

constexpr const char* kSyllables[] = {
    "ka", "ro", "men", "tal", "vi", "es", "dor", "in", "lu", "ster", "pa", "gen", "ber",
    "al", "ic", "ou", "ne", "tri", "sa", "mo", "ly", "ing", "tion", "ed", "er", "ment",
    "con", "pre", "ver", "ab", "han", "gro", "el", "un", "der", "fal", "mi", "cor"};

constexpr std::size_t kVocabularySize = 4000;

std::string MakeWord(Rng& rng, int min_syllables, int max_syllables) {
  std::string word;
  const int count = rng.Range(min_syllables, max_syllables);
  for (int i = 0; i < count; ++i) word += kSyllables[rng.Below(std::size(kSyllables))];
  return word;
}

// English-like prose: Zipf-distributed words in sentences and paragraphs, wrapped at
// 72 columns.
Bytes MakeText() {
  Rng rng(0x7E47);
  std::vector<std::string> vocabulary(std::begin(kCommonWords), std::end(kCommonWords));
  while (vocabulary.size() < kVocabularySize) vocabulary.push_back(MakeWord(rng, 1, 4));

  std::vector<double> cumulative(vocabulary.size());
  double total = 0;
  for (std::size_t rank = 0; rank < vocabulary.size(); ++rank) {
    total += 1.0 / static_cast<double>(rank + 1);
    cumulative[rank] = total;
  }
  auto draw_word = [&]() -> const std::string& {
    const double x = rng.Unit() * total;
    const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), x);
    return vocabulary[std::min<std::size_t>(it - cumulative.begin(), vocabulary.size() - 1)];
  };

  std::string text;
  text.reserve(kKindSize + 4096);
  std::size_t column = 0;
  auto emit = [&](const std::string& token) {
    if (column > 0 && column + 1 + token.size() > 72) {
      text += '\n';
      column = 0;
    } else if (column > 0) {
      text += ' ';
      ++column;
    }
    text += token;
    column += token.size();
  };

  while (text.size() < kKindSize) {
    const int sentences = rng.Range(3, 9);
    for (int s = 0; s < sentences; ++s) {
      const int words = rng.Range(4, 22);
      for (int w = 0; w < words; ++w) {
        std::string token = rng.Chance(0.02) ? std::to_string(rng.Range(1, 2000)) : draw_word();
        if (w == 0) token[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
        if (w + 1 < words) {
          if (rng.Chance(0.08)) token += ',';
          else if (rng.Chance(0.01)) token += ';';
        } else {
          const double end = rng.Unit();
          token += end < 0.85 ? '.' : end < 0.93 ? '?' : '!';
        }
        emit(token);
      }
    }
    text += "\n\n";
    column = 0;
  }
  text.resize(kKindSize);
  return Bytes(text.begin(), text.end());
}

Bytes ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Machine code and its tables: the program's own executable is always at hand. It is
// far smaller than the other kinds, so the shared libraries mapped into this process
// follow it, in name order (load addresses vary from run to run, names do not).
Bytes MakeBinary(const char* argv0) {
  Bytes bytes = ReadWholeFile("/proc/self/exe");
  if (bytes.empty() && argv0 != nullptr) bytes = ReadWholeFile(argv0);

  std::set<std::string> libraries;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos && path.find(" (deleted)") == std::string::npos)
      libraries.insert(std::move(path));
  }
  for (const std::string& path : libraries) {
    if (bytes.size() >= kKindSize) break;
    const Bytes library = ReadWholeFile(path.c_str());
    bytes.insert(bytes.end(), library.begin(), library.end());
  }
  if (bytes.size() > kKindSize) bytes.resize(kKindSize);
  return bytes;
}

void PutLe(Bytes& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A game-database table: fixed 64-byte player records of small integers, short
// zero-padded names and flag bytes.
Bytes MakeTable() {
  constexpr std::size_t kRecordSize = 64;
  constexpr std::size_t kNameSize = 20;
  Rng rng(0x7AB1E);
  std::vector<std::string> first_names;
  std::vector<std::string> last_names;
  for (int i = 0; i < 120; ++i) first_names.push_back(MakeWord(rng, 1, 2));
  for (int i = 0; i < 600; ++i) last_names.push_back(MakeWord(rng, 2, 3));

  Bytes table;
  table.reserve(kKindSize);
  for (uint32_t id = 0; table.size() + kRecordSize <= kKindSize; ++id) {
    const std::size_t start = table.size();
    PutLe(table, 100000 + id, 4);

    std::string name = first_names[rng.Below(static_cast<uint32_t>(first_names.size()))];
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    name += ' ';
    name += last_names[rng.Below(static_cast<uint32_t>(last_names.size()))];
    name[name.find(' ') + 1] =
        static_cast<char>(std::toupper(static_cast<unsigned char>(name[name.find(' ') + 1])));
    name.resize(kNameSize - 1);  // pads with NULs, keeps one terminator
    table.insert(table.end(), name.begin(), name.end());
    table.push_back(0);

    PutLe(table, rng.Below(48), 2);                          // team
    table.push_back(static_cast<uint8_t>(rng.Below(6)));    // position
    uint8_t flags = 0;                                       // injured, suspended, captain, ...
    for (int bit = 0; bit < 8; ++bit)
      if (rng.Chance(0.06)) flags = static_cast<uint8_t>(flags | (1u << bit));
    table.push_back(flags);
    table.push_back(static_cast<uint8_t>(rng.Range(17, 38)));  // age
    // Nationality, heavily skewed to a handful of countries.
    table.push_back(static_cast<uint8_t>(rng.Chance(0.7) ? rng.Below(4) : rng.Below(120)));
    PutLe(table, static_cast<uint32_t>(rng.Range(165, 205)), 2);  // height in cm
    const int overall = rng.Range(45, 90);
    for (int r = 0; r < 12; ++r)
      table.push_back(static_cast<uint8_t>(std::clamp(overall + rng.Range(-12, 12), 1, 99)));
    PutLe(table, static_cast<uint32_t>(overall * overall) * 500u / 10u * 10u, 4);  // wage
    PutLe(table, static_cast<uint32_t>(rng.Range(1997, 2003) * 10000 + 630), 4);   // contract end
    PutLe(table, static_cast<uint32_t>(rng.Range(1, 40)), 2);                      // shirt
    table.resize(start + kRecordSize, 0);
  }
  return table;
}

// A 768x512 RGBA picture: sky gradient, flat interface panels, a translucent box, a
// radial sun and a noisy ground.
Bytes MakePixels() {
  constexpr int kWidth = 768;
  constexpr int kHeight = 512;
  Rng rng(0x919E15);
  Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  auto clamp8 = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int r = 0;
      int g = 0;
      int b = 0;
      int a = 255;
      if (y < 32) {  // status bar
        r = 24; g = 24; b = 32;
      } else if (y < kHeight * 2 / 3) {  // sky
        r = 60 + (90 * y + 30 * x) / (kHeight + kWidth);
        g = 110 + (80 * y + 20 * x) / (kHeight + kWidth);
        b = 230 - (40 * y) / kHeight;
        const int dx = x - 620;
        const int dy = y - 90;
        const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
        if (d < 60) {  // sun, brightest in the middle
          const int glow = static_cast<int>(195.0 * (1.0 - d / 60.0));
          r += glow; g += glow; b += glow / 3;
        }
      } else {  // ground
        r = 90 + rng.Range(-14, 14);
        g = 120 + (y - kHeight * 2 / 3) / 4 + rng.Range(-14, 14);
        b = 50 + rng.Range(-10, 10);
      }
      if (x >= 40 && x < 300 && y >= 80 && y < 260) {  // opaque menu panel with a border
        const bool border = x < 42 || x >= 298 || y < 82 || y >= 258;
        r = border ? 250 : 200; g = border ? 220 : 200; b = border ? 60 : 210;
      } else if (x >= 360 && x < 560 && y >= 180 && y < 440) {  // translucent box
        r = 0; g = 0; b = 0; a = 128;
      } else if (x >= 360 && x < 568 && y >= 440 && y < 448) {  // its soft shadow
        a = 255 - (448 - y) * 12;
      }
      uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = clamp8(r);
      p[1] = clamp8(g);
      p[2] = clamp8(b);
      p[3] = clamp8(a);
    }
  }
  return pixels;
}

// ---------------------------------------------------------------------------------
// Cases

struct Case {
  std::string kind;
  Bytes raw;
  Bytes packed;  // the codec's own packed form, input of the unpack benchmark
  Bytes zlib;    // zlib level 6, input of the inflate benchmark
};

std::vector<Case> g_cases;

std::vector<Case> MakeCases(const char* argv0) {
  std::vector<Case> cases;
  cases.push_back({"text", MakeText(), {}, {}});
  cases.push_back({"binary", MakeBinary(argv0), {}, {}});
  cases.push_back({"table", MakeTable(), {}, {}});
  cases.push_back({"pixels", MakePixels(), {}, {}});
  Bytes all;
  for (const Case& c : cases) all.insert(all.end(), c.raw.begin(), c.raw.end());
  cases.push_back({"all", std::move(all), {}, {}});
  return cases;
}

// Fills in both packed forms and proves that each decodes back to the original; the
// timings mean nothing otherwise.
bool PrepareAndVerify(Case& c) {
  if (c.raw.empty()) {
    std::fprintf(stderr, "codec_bench: no input bytes for '%s'\n", c.kind.c_str());
    return false;
  }
  if (!codec::PackTo(c.raw, c.packed)) {
    std::fprintf(stderr, "codec_bench: PackTo refused '%s' (%zu bytes)\n", c.kind.c_str(),
                 c.raw.size());
    return false;
  }
  if (c.packed.size() > codec::MaxPackedSize(c.raw.size())) {
    std::fprintf(stderr, "codec_bench: PackTo of '%s' gave %zu bytes, above MaxPackedSize %zu\n",
                 c.kind.c_str(), c.packed.size(), codec::MaxPackedSize(c.raw.size()));
    return false;
  }
  Bytes back;
  if (!codec::UnpackTo(c.packed, back)) {
    std::fprintf(stderr, "codec_bench: UnpackTo refused the packed form of '%s'\n",
                 c.kind.c_str());
    return false;
  }
  if (back != c.raw) {
    const auto diff = std::mismatch(back.begin(), back.end(), c.raw.begin(), c.raw.end());
    std::fprintf(stderr,
                 "codec_bench: UnpackTo(PackTo(x)) != x for '%s': %zu bytes back for %zu, "
                 "first difference at offset %zu\n",
                 c.kind.c_str(), back.size(), c.raw.size(),
                 static_cast<std::size_t>(diff.first - back.begin()));
    return false;
  }

  uLongf zlib_size = compressBound(static_cast<uLong>(c.raw.size()));
  c.zlib.resize(zlib_size);
  if (compress2(c.zlib.data(), &zlib_size, c.raw.data(), static_cast<uLong>(c.raw.size()), 6) !=
      Z_OK) {
    std::fprintf(stderr, "codec_bench: zlib compress2 failed for '%s'\n", c.kind.c_str());
    return false;
  }
  c.zlib.resize(zlib_size);
  Bytes inflated(c.raw.size());
  uLongf inflated_size = static_cast<uLongf>(inflated.size());
  if (uncompress(inflated.data(), &inflated_size, c.zlib.data(),
                 static_cast<uLong>(c.zlib.size())) != Z_OK ||
      inflated != c.raw) {
    std::fprintf(stderr, "codec_bench: zlib round trip failed for '%s'\n", c.kind.c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------
// Benchmarks. Every one counts the uncompressed size as processed, so MB/s compare
// directly across columns; "ratio" is uncompressed / compressed of the format at hand.

void Finish(benchmark::State& state, const Case& c, std::size_t compressed_size) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.raw.size()));
  if (compressed_size != 0)
    state.counters["ratio"] =
        static_cast<double>(c.raw.size()) / static_cast<double>(compressed_size);
}

void BM_CodecPack(benchmark::State& state, const Case* c) {
  Bytes out;
  for (auto _ : state) {
    if (!codec::PackTo(c->raw, out)) {
      state.SkipWithError("PackTo failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Finish(state, *c, c->packed.size());
}

void BM_CodecUnpack(benchmark::State& state, const Case* c) {
  Bytes out;
  for (auto _ : state) {
    if (!codec::UnpackTo(c->packed, out)) {
      state.SkipWithError("UnpackTo failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Finish(state, *c, c->packed.size());
}

void BM_ZlibCompress6(benchmark::State& state, const Case* c) {
  Bytes out(compressBound(static_cast<uLong>(c->raw.size())));
  for (auto _ : state) {
    uLongf size = static_cast<uLongf>(out.size());
    if (compress2(out.data(), &size, c->raw.data(), static_cast<uLong>(c->raw.size()), 6) !=
        Z_OK) {
      state.SkipWithError("compress2 failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Finish(state, *c, c->zlib.size());
}

void BM_ZlibUncompress(benchmark::State& state, const Case* c) {
  Bytes out(c->raw.size());
  for (auto _ : state) {
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, c->zlib.data(), static_cast<uLong>(c->zlib.size())) !=
        Z_OK) {
      state.SkipWithError("uncompress failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Finish(state, *c, c->zlib.size());
}

void BM_Memcpy(benchmark::State& state, const Case* c) {
  Bytes out(c->raw.size());
  for (auto _ : state) {
    std::memcpy(out.data(), c->raw.data(), c->raw.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Finish(state, *c, 0);
}

// Columns of the summary, in the order the benchmarks of one kind run.
enum Op { kMemcpy, kCodecUnpack, kZlibUncompress, kCodecPack, kZlibCompress6, kOpCount };
constexpr const char* kOpNames[kOpCount] = {"memcpy", "codec_unpack", "zlib_uncompress",
                                            "codec_pack", "zlib_compress6"};
using BenchFn = void (*)(benchmark::State&, const Case*);
constexpr BenchFn kOpFns[kOpCount] = {BM_Memcpy, BM_CodecUnpack, BM_ZlibUncompress,
                                      BM_CodecPack, BM_ZlibCompress6};

std::string BenchName(const Case& c, int op) { return c.kind + "/" + kOpNames[op]; }

void RegisterAll() {
  for (const Case& c : g_cases)
    for (int op = 0; op < kOpCount; ++op)
      benchmark::RegisterBenchmark(BenchName(c, op).c_str(), kOpFns[op], &c)
          ->Unit(benchmark::kMicrosecond);
}

// ---------------------------------------------------------------------------------
// Summary

constexpr double kUnpackGoal = 5.0;  // codec unpack vs zlib inflate
constexpr double kPackGoal = 2.0;    // codec pack vs zlib deflate level 6

std::string Figure(double value, const char* format) {
  if (std::isnan(value)) return "-";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// "6.10x ok" or "3.20x short 1.56x": the goals are reported, never enforced, since a
// shared machine's figures wander too much to fail a build on.
std::string AgainstGoal(double ratio, double goal) {
  if (std::isnan(ratio)) return "-";
  std::string text = Figure(ratio, "%.2fx");
  text += ratio >= goal ? " ok" : " short " + Figure(goal / ratio, "%.2fx");
  return text;
}

void PrintSummary(const bench::SummaryReporter& reporter) {
  constexpr double kMiB = 1024.0 * 1024.0;
  std::printf("\nSummary: MiB/s of uncompressed bytes (CPU time); goals are reported, not enforced\n");
  std::printf("%-7s %10s %9s %9s %9s %9s %9s  %-22s %-22s %13s %11s\n", "kind", "bytes", "memcpy",
              "unpack", "inflate", "pack", "deflate6", "unpack/inflate (>=5x)",
              "pack/deflate6 (>=2x)", "unpack/memcpy", "pack/memcpy");
  for (const Case& c : g_cases) {
    double rate[kOpCount];
    bool any = false;
    for (int op = 0; op < kOpCount; ++op) {
      rate[op] = reporter.Rate(BenchName(c, op));
      any = any || !std::isnan(rate[op]);
    }
    if (!any) continue;  // filtered out
    std::printf("%-7s %10zu %9s %9s %9s %9s %9s  %-22s %-22s %13s %11s\n", c.kind.c_str(),
                c.raw.size(), Figure(rate[kMemcpy] / kMiB, "%.0f").c_str(),
                Figure(rate[kCodecUnpack] / kMiB, "%.1f").c_str(),
                Figure(rate[kZlibUncompress] / kMiB, "%.1f").c_str(),
                Figure(rate[kCodecPack] / kMiB, "%.1f").c_str(),
                Figure(rate[kZlibCompress6] / kMiB, "%.1f").c_str(),
                AgainstGoal(rate[kCodecUnpack] / rate[kZlibUncompress], kUnpackGoal).c_str(),
                AgainstGoal(rate[kCodecPack] / rate[kZlibCompress6], kPackGoal).c_str(),
                Figure(rate[kCodecUnpack] / rate[kMemcpy], "%.3f").c_str(),
                Figure(rate[kCodecPack] / rate[kMemcpy], "%.4f").c_str());
  }

  std::printf("\nSizes: packed by the codec vs zlib level 6 (ratio = uncompressed / compressed)\n");
  std::printf("%-7s %10s %10s %7s %10s %7s %12s\n", "kind", "bytes", "packed", "ratio", "zlib-6",
              "ratio", "packed/zlib");
  for (const Case& c : g_cases) {
    const double raw = static_cast<double>(c.raw.size());
    const double packed = static_cast<double>(c.packed.size());
    const double zlib = static_cast<double>(c.zlib.size());
    std::printf("%-7s %10zu %10zu %6.2fx %10zu %6.2fx %12.3f\n", c.kind.c_str(), c.raw.size(),
                c.packed.size(), raw / packed, c.zlib.size(), raw / zlib, packed / zlib);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Half a second per benchmark keeps the whole run near half a minute on a small
  // machine; a --benchmark_min_time on the command line wins.
  if (!bench::Initialize(argc, argv, "0.5")) return 1;

  g_cases = MakeCases(argc > 0 ? argv[0] : nullptr);
  for (Case& c : g_cases) {
    if (!PrepareAndVerify(c)) {
      std::fprintf(stderr, "codec_bench: aborting before any timing\n");
      return EXIT_FAILURE;
    }
  }
  RegisterAll();

  bench::SummaryReporter reporter(bench::ConsoleOptions());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (!reporter.Empty()) PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
