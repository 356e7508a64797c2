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
#include <gfxpak/console_reporter.h>
#include <gfxpak/packers.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "corpus.h"
#include "summary_reporter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::Bytes;

// Picture and pack entries are mostly well below this.
constexpr std::size_t kKindSize = 512 * 1024;

// ---------------------------------------------------------------------------------
// Cases

struct Case {
  // Also the first half of the benchmark names, so it must differ between cases.
  std::string kind;
  Bytes raw;
  std::size_t full = 0, codec = 0, zlib = 0;  // packed sizes
};

// The registered benchmarks keep pointers to these elements, so the vector must not grow or be
// reassigned between registration and the end of the runs.
std::vector<Case> g_cases;
std::FILE* g_null = nullptr;  // the null device
std::FILE* g_file = nullptr;  // a real temporary file

// Packs the case once with each of the three packers, untimed, and records the sizes for the
// summary. Any failure returns false, and main then stops before timing anything.
bool Prepare(Case& c) {
  Bytes packed;
  try {
    packed = gfxpak::PackFull(c.raw, nullptr);  // includes its own self-test
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gfxpak_bench: PackFull failed on '%s': %s\n", c.kind.c_str(), e.what());
    return false;
  }
  Bytes back;
  // A second check besides the packer's own: the codec's decoder must also restore the exact
  // input.
  if (!codec::UnpackTo(packed, back) || back != c.raw) {
    std::fprintf(stderr, "gfxpak_bench: PackFull of '%s' does not unpack\n", c.kind.c_str());
    return false;
  }
  c.full = packed.size();
  if (!codec::PackTo(c.raw, packed)) return false;
  c.codec = packed.size();
  // compress2 reads this as the buffer's capacity and overwrites it with the packed length.
  // compressBound gives the worst case, so input that does not shrink still fits.
  uLongf size = compressBound(static_cast<uLong>(c.raw.size()));
  Bytes z(size);
  if (compress2(z.data(), &size, c.raw.data(), static_cast<uLong>(c.raw.size()), 6) != Z_OK) return false;
  c.zlib = size;
  return true;
}

// Counts uncompressed bytes, so the throughput of packers with different ratios can be compared.
// Call it after the timing loop, when the iteration count is final.
void Finish(benchmark::State& state, const Case& c) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.raw.size()));
}

// Shared body of the three full-packer benchmarks; a null `progress` means no reporter at all. The
// reporter is built once, outside the loop, so its construction is not timed.
void BM_Full(benchmark::State& state, const Case* c, std::FILE* progress) {
  std::optional<gfxpak::ConsoleReporter> console;
  if (progress != nullptr) console.emplace(progress);
  for (auto _ : state) {
    // Each pass overwrites the last one's output, so the file does not grow with the number of
    // iterations. The rewind itself is part of the measured time.
    if (progress != nullptr) std::rewind(progress);
    Bytes out = gfxpak::PackFull(c->raw, console ? &*console : nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, *c);
}
// Registration takes functions of state and case only, so these wrappers supply the sink. They
// read the globals when they run, so both files must stay open until the runs end.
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
    // Reset on every pass, because compress2 replaces the capacity with the packed length;
    // otherwise the second pass would be offered too small a buffer.
    uLongf size = static_cast<uLongf>(out.size());
    compress2(out.data(), &size, c->raw.data(), static_cast<uLong>(c->raw.size()), 6);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, *c);
}

// Indexes the names, the functions and the summary's times, so both tables below must keep this
// order, and kOpCount must stay last.
enum Op { kCodec, kZlib, kFullQuiet, kFullNull, kFullFile, kOpCount };
constexpr const char* kOpNames[kOpCount] = {"codec_pack", "zlib6", "full", "full_progress_null",
                                            "full_progress_file"};
using BenchFn = void (*)(benchmark::State&, const Case*);
constexpr BenchFn kOpFns[kOpCount] = {BM_CodecPack, BM_Zlib6, BM_FullQuiet, BM_FullToNull,
                                      BM_FullToFile};

// Used both to register a benchmark and to look up its time, for example "text/zlib6", so the two
// cannot drift apart.
std::string BenchName(const Case& c, int op) { return c.kind + "/" + kOpNames[op]; }

// ---------------------------------------------------------------------------------
// Summary

constexpr double kGoal = 1.5;  // full packer time / codec pack time

// NaN stands for a missing time and prints as a dash. It passes through the divisions in the
// summary, so a figure based on a missing time becomes a dash too.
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
    // Drops a row only when both the full and the codec times are missing, as when a filter leaves
    // them out; with one of them the row still prints.
    if (std::isnan(t[kFullQuiet]) && std::isnan(t[kCodec])) continue;
    const double ratio = t[kFullQuiet] / t[kCodec];
    std::string against = Figure(ratio, "%.2fx");
    // A ratio of 1.80 prints "1.80x over 1.2x", since 1.80 / 1.5 = 1.2. Without the NaN test a
    // missing ratio would be reported as over, because comparisons with NaN are false.
    if (!std::isnan(ratio)) against += ratio <= kGoal ? " ok" : " over " + Figure(ratio / kGoal, "%.1fx");
    // The last two columns give the extra time for progress output in percent: 0.051 s against
    // 0.050 s quiet shows +2.00%.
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
  // These sizes come from Prepare, not from the timed runs, so every case is listed even when a
  // filter skipped its benchmarks.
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
  g_cases = {{"text", bench::MakeText(kKindSize)},
             {"binary", bench::MakeBinary(argc > 0 ? argv[0] : nullptr, kKindSize)},
             {"table", bench::MakeTable(kKindSize)},
             {"pixels", bench::MakePixels(kKindSize)}};
  // Must come before registration and on the stored elements themselves, since it writes the
  // packed sizes into them.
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
  // With no results collected, neither the times nor the sizes are printed.
  if (!reporter.Empty()) PrintSummary(reporter);
  benchmark::Shutdown();
  std::fclose(g_null);
  std::fclose(g_file);
  return 0;
}
