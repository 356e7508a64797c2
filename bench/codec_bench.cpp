// Throughput of the packed-stream codec beside zlib (level 6) and a plain memcpy,
// all on the same bytes in the same run, so the summary's ratios compare like with like
// on whatever machine runs it.
//
// The corpus is made here from fixed seeds rather than read from files: every run
// measures the same bytes, and nothing has to be shipped beside the program.

#include <codec/packed_stream.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "corpus.h"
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

using bench::Bytes;

// Each kind aims at this size: larger than a typical per-core L2 cache, small enough
// that the whole run stays short.
constexpr std::size_t kKindSize = 1536 * 1024;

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
  cases.push_back({"text", bench::MakeText(kKindSize), {}, {}});
  cases.push_back({"binary", bench::MakeBinary(argv0, kKindSize), {}, {}});
  cases.push_back({"table", bench::MakeTable(kKindSize), {}, {}});
  cases.push_back({"pixels", bench::MakePixels(kKindSize), {}, {}});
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
