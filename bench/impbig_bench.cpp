// ImpBIG on large archives, each figure beside a reference measured in the same run:
// - replacing one entry in an archive of 20,000 entries against the same replacement
//   in one of 1,000 (how the cost grows with the table);
// - rebuilding an archive of about 200 MB with 5,000 entries against a plain copy of
//   the same file through the same kind of buffered reads and writes;
// - listing the 20,000-entry archive against listing the 1,000-entry one;
// - adding one entry to an archive of 100,000 zero-length entries, all lying where
//   the growing table reaches (as a rebuild leaves them when their names sort first).
// The archives are made in the system's temporary folder and removed at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/big/big_writer.h"
#include "impbig/eabig.h"
#include "impbig/impbig_cli.h"
#include "platform/file.h"
#include "summary_reporter.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path g_dir;

std::string EntryName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "data\\entry%05d.bin", i);
  return name;
}

// An archive as the tool writes it: table, zeros up to a multiple of 16, then each
// entry's data at the next multiple of 16.
void WriteArchive(const fs::path& path, int count, std::size_t entry_size) {
  namespace big = formats::big;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(EntryName(i));
  int64_t position = big::AlignUp(big::TableLength(names));
  big::TableWriter writer(names.size());
  std::vector<int64_t> offsets;
  for (const std::string& name : names) {
    offsets.push_back(position);
    writer.Add(name, position, static_cast<int64_t>(entry_size));
    position = big::AlignUp(position + static_cast<int64_t>(entry_size));
  }
  const int64_t length = offsets.back() + static_cast<int64_t>(entry_size);
  Bytes table = writer.Finish(length);
  // Zero-length entries at the end reach no further than the padding after the table.
  if (static_cast<int64_t>(table.size()) < length) table.resize(static_cast<std::size_t>(length), 0);

  platform::File out;
  if (!out.Open(path.string(), "wb")) std::abort();
  out.Write(table);
  Bytes data(entry_size);
  for (int i = 0; i < count; ++i) {
    for (std::size_t k = 0; k < entry_size; ++k) data[k] = static_cast<uint8_t>(i * 31 + k * 7);
    out.Seek(offsets[static_cast<std::size_t>(i)]);
    out.Write(data);
  }
  out.Close();
}

fs::path Archive(int count) { return g_dir / ("table" + std::to_string(count) + ".viv"); }

void BM_ReplaceOne(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string archive = Archive(count).string();
  const std::string source = (g_dir / "replacement.bin").string();
  const std::string name = EntryName(count / 2);
  for (auto _ : state) {
    impbig::EABig big;
    if (!big.Open(archive) || !big.Import(name, source, false)) state.SkipWithError("import failed");
    big.Close();
  }
}

void BM_List(benchmark::State& state) {
  const std::string archive = Archive(static_cast<int>(state.range(0))).string();
  std::FILE* sink = std::fopen((g_dir / "list.txt").string().c_str(), "wb");
  const char* argv[] = {"impbig", "/l", archive.c_str()};
  for (auto _ : state) {
    std::rewind(sink);
    if (impbig::Run(3, argv, sink) != 0) state.SkipWithError("list failed");
  }
  std::fclose(sink);
}

const fs::path& LargeArchive() {
  static const fs::path path = g_dir / "large.viv";
  return path;
}

void BM_Rebuild(benchmark::State& state) {
  for (auto _ : state) {
    impbig::EABig big;
    if (!big.Open(LargeArchive().string()) || !big.Rebuild()) state.SkipWithError("rebuild failed");
    big.Close();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(LargeArchive())));
}

// The reference: the same bytes read and written in 1 MB blocks through the same
// buffered file streams, then renamed over a second copy.
void BM_PlainCopy(benchmark::State& state) {
  const std::string staged = (g_dir / "~copy.viv").string();
  const std::string target = (g_dir / "copy.viv").string();
  Bytes block(1 << 20);
  for (auto _ : state) {
    platform::File in;
    platform::File out;
    if (!in.Open(LargeArchive().string(), "rb") || !out.Open(staged, "wb")) state.SkipWithError("copy failed");
    for (std::size_t got; (got = in.Read(block.data(), block.size())) > 0;) out.Write(block.data(), got);
    in.Close();
    out.Close();
    platform::RenameFile(staged, target);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(LargeArchive())));
}

fs::path ZeroLengthArchive() { return g_dir / "zeros.viv"; }

void BM_AddNextToZeroLength(benchmark::State& state) {
  const std::string work = (g_dir / "zeros-work.viv").string();
  const std::string source = (g_dir / "replacement.bin").string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(ZeroLengthArchive(), work, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    impbig::EABig big;
    if (!big.Open(work) || !big.Import("zzz\\added.bin", source, false)) state.SkipWithError("import failed");
    big.Close();
  }
}

void PrintSummary(const bench::SummaryReporter& r) {
  auto ms = [](double s) { return s * 1000.0; };
  std::printf("\nSummary (wall-clock medians; goals are reported, not enforced)\n");
  const double big = r.Seconds("BM_ReplaceOne/20000/real_time");
  const double small = r.Seconds("BM_ReplaceOne/1000/real_time");
  std::printf("replace one entry:  20,000 entries %8.2f ms   1,000 entries %8.2f ms   ratio %6.1fx (goal <= 40x)\n",
              ms(big), ms(small), big / small);
  const double rebuild = r.Seconds("BM_Rebuild/iterations:3/real_time");
  const double copy = r.Seconds("BM_PlainCopy/iterations:3/real_time");
  std::printf("rebuild 5,000 entries, %.0f MB: %8.1f ms   plain copy %8.1f ms   ratio %6.2fx (goal <= 1.5x)\n",
              static_cast<double>(fs::file_size(LargeArchive())) / 1e6, ms(rebuild), ms(copy), rebuild / copy);
  const double list_big = r.Seconds("BM_List/20000/real_time");
  const double list_small = r.Seconds("BM_List/1000/real_time");
  std::printf("/l:                 20,000 entries %8.2f ms   1,000 entries %8.2f ms   ratio %6.1fx (linear: 20x)\n",
              ms(list_big), ms(list_small), list_big / list_small);
  const double add = r.Seconds("BM_AddNextToZeroLength/iterations:3/real_time");
  std::printf("add one entry next to 100,000 zero-length entries: %8.2f ms (goal: well under 1 s)\n", ms(add));
}

}  // namespace

BENCHMARK(BM_ReplaceOne)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_List)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rebuild)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopy)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddNextToZeroLength)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (!bench::Initialize(argc, argv, "0.5")) return 1;
  g_dir = fs::temp_directory_path() / ("impbig-bench-" + std::to_string(::getpid()));
  fs::create_directories(g_dir);
  WriteArchive(Archive(1000), 1000, 200);
  WriteArchive(Archive(20000), 20000, 200);
  WriteArchive(LargeArchive(), 5000, 40000);
  WriteArchive(ZeroLengthArchive(), 100000, 0);
  {
    platform::File f;
    f.Open((g_dir / "replacement.bin").string(), "wb");
    f.Write(Bytes(200, 0x42));
  }
  bench::SummaryReporter reporter(bench::ConsoleOptions());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (!reporter.Empty()) PrintSummary(reporter);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(g_dir, ec);
  return 0;
}
