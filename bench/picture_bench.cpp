// Pictures against ImageMagick's convert, in the same run.
//
// Quality: photograph-like pictures reduced to 255 colours by dl1quant and by
// convert's "-colors 255", dithered and not, each scored by its mean squared
// error against the original (per pixel, summed over red, green and blue).
//
// Speed: a 1024 x 1024 picture with a varied alpha written and read as PNG by
// our EncodePng and DecodePng and by convert; dl1quant timed beside convert's
// own reduction, for information. convert's times are whole processes: they
// include its start and its file reading and writing, which ours do not.
//
// The pictures are made by convert at run time in a temporary folder, removed
// at the end.

#include <formats/picture/picture.h>
#include <formats/picture/png_reader.h>
#include <formats/picture/png_writer.h>
#include <formats/picture/quantiser.h>

#include <benchmark/benchmark.h>

#include "summary_reporter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace pic = formats::picture;
using Bytes = std::vector<uint8_t>;

// The "-colors 255" in the convert commands and the label of the quantising row repeat this number
// as text, so a change here has to be made there too or the two sides reduce to different counts.
constexpr int kColours = 255;     // what the converter asks for
// A ratio exactly on the goal still counts as met. The column headings of the quality table spell
// out 1.25 themselves.
constexpr double kGoal = 1.25;    // our error / convert's
// Prepare's convert commands and the labels in PrintSpeed write 1024 out as text. If only this
// constant changed, Prepare's size check would stop the run.
constexpr int kSpeedSide = 1024;  // the PNG picture's side
// Timed runs of each, the median reported; our PNG writing takes seconds.
constexpr int kRepetitions = 5;

// Set by main before Prepare runs. Every file made here goes below it, so removing this one folder
// cleans up everything.
fs::path g_folder;

// Appended piece by piece: gcc 12 warns falsely (-Wrestrict) on "'" + string.
std::string Quoted(const fs::path& path) {
  // The quotes keep the shell from splitting a path at spaces or expanding characters in it.
  std::string out(1, '\'');
  out += path.string();
  out += '\'';
  return out;
}

// True only if the shell could be started and the command exited with 0. Its output is thrown
// away, so callers print their own message on failure.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Empty only when the file cannot be opened; a file of no bytes gives an empty vector instead.
std::optional<Bytes> Load(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Save(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A PNG file as red, green, blue a pixel.
std::optional<pic::Picture> LoadRgb(const fs::path& path) {
  const auto bytes = Load(path);
  if (!bytes) return std::nullopt;
  std::string error;
  auto picture = pic::DecodePng(*bytes, error);
  if (!picture) {
    std::fprintf(stderr, "picture_bench: %s: %s\n", path.c_str(), error.c_str());
    return std::nullopt;
  }
  // Whatever kind of PNG came in, palettised or true colour, it leaves as three bytes a pixel with
  // no palette and no alpha, the layout that MeanSquaredError compares and dl1quant is given.
  return pic::Picture{picture->width, picture->height, {}, pic::ToRgb(*picture, {0, 0, 0, 255}), {}};
}

// NAN for pictures of different sizes or none at all, which the table shows as "-". The bytes are
// subtracted as int, so negative differences square correctly. Dividing by a third of the byte
// count makes it a figure per pixel: one pixel off by 3, 4 and 0 scores 9 + 16 + 0 = 25.
double MeanSquaredError(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size() || a.empty()) return NAN;
  uint64_t sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += static_cast<uint64_t>((a[i] - b[i]) * (a[i] - b[i]));
  return static_cast<double>(sum) / static_cast<double>(a.size() / 3);
}

// Turns palette indices back into red, green, blue triples: index 7 becomes red[7], green[7],
// blue[7]. This is the form in which the original is held, so the two can be compared byte by
// byte.
Bytes Rendered(const pic::QuantisedPicture& q) {
  Bytes out;
  out.reserve(q.indices.size() * 3);
  for (uint8_t index : q.indices) out.insert(out.end(), {q.red[index], q.green[index], q.blue[index]});
  return out;
}

// ---------------------------------------------------------------------------------
// Quality

struct Quality {
  std::string name;
  fs::path file;
  pic::Picture original;
  double ours[2] = {NAN, NAN};    // plain, dithered
  double theirs[2] = {NAN, NAN};  // +dither, default dither
};

std::vector<Quality> g_quality;

// Fills both scores of one picture, first plain, then dithered. It gives up at the first failure,
// and Prepare then ends the whole run, so no table is printed from half the figures.
bool Score(Quality& q) {
  for (const bool dither : {false, true}) {
    const auto ours = pic::dl1quant(q.original.pixels, q.original.width, q.original.height, kColours, dither);
    if (!ours) {
      std::fprintf(stderr, "picture_bench: dl1quant failed on %s\n", q.name.c_str());
      return false;
    }
    const Bytes rendered = Rendered(*ours);
    // Our result through convert as well, as a palettised PNG: what it reads
    // must be what we meant.
    std::string error;
    Bytes png;
    // Palette and alpha start empty; the pixels are the indices themselves. The loop below adds
    // just the colours dl1quant reports, which may be fewer than were asked for, each fully
    // opaque.
    pic::Picture written{q.original.width, q.original.height, {}, ours->indices, {}};
    for (int i = 0; i < ours->colours; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      written.palette.push_back({ours->red[at], ours->green[at], ours->blue[at], 255});
    }
    const fs::path ours_png = g_folder / (q.name + "-ours.png");
    const fs::path ours_rgb = g_folder / (q.name + "-ours.rgb");
    // The order matters, as each step uses what the one before it wrote. "rgb:" output is bare
    // bytes with no header, so it can be compared directly with the rendered pixels. A file that
    // cannot be loaded gives an empty optional, which is unequal to any picture and so fails too.
    if (!pic::EncodePng(written, png, error) || !Save(ours_png, png) ||
        !Run("convert " + Quoted(ours_png) + " -depth 8 rgb:" + Quoted(ours_rgb)) || Load(ours_rgb) != rendered) {
      std::fprintf(stderr, "picture_bench: convert does not read our %s as we wrote it\n", q.name.c_str());
      return false;
    }
    // The bool serves as the index: false is 0, plain, and true is 1, dithered.
    q.ours[dither] = MeanSquaredError(rendered, q.original.pixels);

    const fs::path theirs = g_folder / (q.name + (dither ? "-im-dither.png" : "-im-plain.png"));
    // convert dithers by default and "+dither" turns that off, so the option is added for the
    // plain round only.
    if (!Run("convert " + Quoted(q.file) + (dither ? "" : " +dither") + " -colors 255 " + Quoted(theirs))) {
      std::fprintf(stderr, "picture_bench: convert failed to reduce %s\n", q.name.c_str());
      return false;
    }
    const auto back = LoadRgb(theirs);
    if (!back) return false;
    q.theirs[dither] = MeanSquaredError(back->pixels, q.original.pixels);
  }
  return true;
}

// ---------------------------------------------------------------------------------
// Speed

pic::Picture g_rgba;   // the PNG picture, true colour with alpha
Bytes g_png;           // it, written by us
fs::path g_rgba_file;  // it, raw, for convert to write
fs::path g_png_file;   // g_png, for convert to read
// Points into g_quality, so nothing may be added to that vector once this is set.
const Quality* g_quant = nullptr;

void BM_OursWrite(benchmark::State& state) {
  Bytes out;
  std::string error;
  for (auto _ : state) {
    if (!pic::EncodePng(g_rgba, out, error)) state.SkipWithError(error.c_str());
    // Keeps the compiler from dropping work whose result is otherwise unused.
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_OursRead(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    auto picture = pic::DecodePng(g_png, error);
    if (!picture) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(picture);
  }
}

void BM_OursQuantise(benchmark::State& state) {
  const pic::Picture& p = g_quant->original;
  for (auto _ : state) {
    // Dithered, to match the timed convert command, which leaves convert's default dithering on.
    auto q = pic::dl1quant(p.pixels, p.width, p.height, kColours, true);
    benchmark::DoNotOptimize(q);
  }
}

void BM_Convert(benchmark::State& state, std::string command) {
  for (auto _ : state)
    if (!Run(command)) state.SkipWithError(("failed: " + command).c_str());
}

// ---------------------------------------------------------------------------------
// Summary

std::string Figure(double value, const char* format) {
  // Stands in for any figure that was not measured or could not be worked out.
  if (std::isnan(value)) return "-";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The verdict uses the unrounded ratio: 1.2 gives "1.200 ok", while 1.2504 prints as "1.250 over".
// NAN gets no verdict.
std::string Against(double ratio) {
  std::string out = Figure(ratio, "%.3f");
  if (!std::isnan(ratio)) out += ratio <= kGoal ? " ok" : " over";
  return out;
}

void PrintQuality() {
  std::printf("\nQuality: mean squared error a pixel (red, green and blue summed) at %d colours\n", kColours);
  std::printf("%-8s %9s  %10s %10s %-14s  %10s %10s %-14s\n", "picture", "size", "ours", "convert",
              "ratio (<=1.25)", "ours", "convert", "ratio (<=1.25)");
  std::printf("%-8s %9s  %-36s  %-36s\n", "", "", "dithered (convert's default)", "undithered (+dither)");
  for (const Quality& q : g_quality) {
    const std::string size = std::to_string(q.original.width) + "x" + std::to_string(q.original.height);
    // Dithered figures, index 1, are printed first, to match the headings above; the arrays hold
    // them second.
    std::printf("%-8s %9s  %10.2f %10.2f %-14s  %10.2f %10.2f %-14s\n", q.name.c_str(), size.c_str(), q.ours[1],
                q.theirs[1], Against(q.ours[1] / q.theirs[1]).c_str(), q.ours[0], q.theirs[0],
                Against(q.ours[0] / q.theirs[0]).c_str());
  }
}

void PrintSpeed(const bench::SummaryReporter& reporter) {
  // The reporter files each figure under the full run name.
  const auto seconds = [&](const std::string& name) {
    // For example "png_read/ours" is looked up as "png_read/ours/repeats:5/real_time". The
    // suffixes come from the Repetitions and UseRealTime settings in Register, so changing those
    // means changing this name.
    return reporter.Seconds(name + "/repeats:" + std::to_string(kRepetitions) + "/real_time");
  };
  const auto pair = [&](const char* what, const char* ours, const char* theirs) {
    const double a = seconds(ours);
    const double b = seconds(theirs);
    // A row with neither side measured, as when a filter leaves both out, is skipped. With one
    // side missing the row stays, and NAN carries through the division so that the ratio shows "-"
    // as well.
    if (std::isnan(a) && std::isnan(b)) return;
    std::printf("%-34s %10s %10s %12s\n", what, Figure(a * 1e3, "%.1f").c_str(), Figure(b * 1e3, "%.1f").c_str(),
                Figure(a / b, "%.2fx").c_str());
  };
  std::printf("\nSpeed: milliseconds, median of the repetitions\n");
  std::printf("%-34s %10s %10s %12s\n", "", "ours", "convert", "ours/convert");
  pair("PNG write 1024x1024 RGBA", "png_write/ours", "png_write/convert");
  pair("PNG read 1024x1024 RGBA", "png_read/ours", "png_read/convert");
  pair("255 colours, dithered (information)", "quantise/ours", "quantise/convert");
  std::printf("convert's times are whole processes: its start and its file reading and writing are included\n"
              "(a convert that only starts and draws one pixel: %s ms).\n",
              Figure(seconds("convert_start") * 1e3, "%.1f").c_str());
}

// Makes the pictures, scores the quality and sets every global that the benchmarks and their
// commands use, so it must succeed before Register is called.
bool Prepare() {
  const fs::path plasma = g_folder / "plasma.png";
  const fs::path rose = g_folder / "rose.png";
  const fs::path colour = g_folder / "colour.rgb";
  const fs::path alpha = g_folder / "alpha.gray";
  // The fixed seeds make the same convert produce the same plasma on each run. The last two files
  // are raw samples without a header, which lets their sizes be checked below.
  if (!Run("convert -seed 1 -size 512x512 plasma:fractal -blur 0x1 " + Quoted(plasma)) ||
      !Run("convert rose: -filter Lanczos -resize 800x800 " + Quoted(rose)) ||
      !Run("convert -seed 2 -size 1024x1024 plasma:fractal -blur 0x2 -depth 8 rgb:" + Quoted(colour)) ||
      !Run("convert -seed 3 -size 1024x1024 plasma:fractal -blur 0x8 -colorspace gray -depth 8 gray:" +
           Quoted(alpha))) {
    std::fprintf(stderr, "picture_bench: convert failed to make the pictures\n");
    return false;
  }
  for (const auto& [name, file] : {std::pair{"plasma", plasma}, std::pair{"rose", rose}}) {
    auto picture = LoadRgb(file);
    if (!picture) return false;
    g_quality.push_back({name, file, std::move(*picture)});
  }
  for (Quality& q : g_quality)
    if (!Score(q)) return false;
  // Taken only now that g_quality is complete, since a later push_back could move its elements.
  g_quant = &g_quality[0];

  const auto rgb = Load(colour);
  const auto grey = Load(alpha);
  const std::size_t pixels = std::size_t{kSpeedSide} * kSpeedSide;
  // At 1024 x 1024 that is 3,145,728 bytes of colour and 1,048,576 of alpha. The interleaving loop
  // indexes both without further checks.
  if (!rgb || !grey || rgb->size() != 3 * pixels || grey->size() != pixels) {
    std::fprintf(stderr, "picture_bench: the 1024 x 1024 picture came out the wrong size\n");
    return false;
  }
  // Our picture keeps colour and alpha apart, while convert's raw file needs them interleaved. The
  // loop below builds that: pixel 2 takes colour bytes 6, 7 and 8, then alpha byte 2.
  g_rgba = {kSpeedSide, kSpeedSide, {}, *rgb, *grey};
  Bytes raw;
  raw.reserve(4 * pixels);
  for (std::size_t i = 0; i < pixels; ++i)
    raw.insert(raw.end(), {(*rgb)[3 * i], (*rgb)[3 * i + 1], (*rgb)[3 * i + 2], (*grey)[i]});
  g_rgba_file = g_folder / "speed.rgba";
  g_png_file = g_folder / "speed.png";
  std::string error;
  // Encoded once, untimed, so that DecodePng and convert read the very same PNG bytes.
  if (!Save(g_rgba_file, raw) || !pic::EncodePng(g_rgba, g_png, error) || !Save(g_png_file, g_png)) {
    std::fprintf(stderr, "picture_bench: cannot write the 1024 x 1024 picture %s\n", error.c_str());
    return false;
  }
  return true;
}

// Call after Prepare: the commands are built here from the file paths, and g_quant is followed.
void Register() {
  const std::string size = std::to_string(kSpeedSide) + "x" + std::to_string(kSpeedSide);
  const auto timed = [](benchmark::internal::Benchmark* b) {
    // Real time is needed because convert works in a child process, whose processor time is not
    // counted as ours. Only the aggregates of the repetitions are reported, not each single run.
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
  };
  timed(benchmark::RegisterBenchmark("png_write/ours", BM_OursWrite));
  timed(benchmark::RegisterBenchmark("png_write/convert", BM_Convert,
                                     "convert -size " + size + " -depth 8 rgba:" + Quoted(g_rgba_file) + " " +
                                         Quoted(g_folder / "convert-out.png")));
  timed(benchmark::RegisterBenchmark("png_read/ours", BM_OursRead));
  timed(benchmark::RegisterBenchmark("png_read/convert", BM_Convert,
                                     "convert " + Quoted(g_png_file) + " rgba:" + Quoted(g_folder / "convert-out.rgba")));
  timed(benchmark::RegisterBenchmark("quantise/ours", BM_OursQuantise));
  timed(benchmark::RegisterBenchmark("quantise/convert", BM_Convert,
                                     "convert " + Quoted(g_quant->file) + " -colors 255 " +
                                         Quoted(g_folder / "convert-quantised.png")));
  // Reads and writes no files, so its time shows how much of the other convert figures is just
  // starting up.
  timed(benchmark::RegisterBenchmark("convert_start", BM_Convert, std::string("convert xc:black null:")));
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::Initialize(argc, argv, "0.5")) return 1;
  // Checked before the folder is made, so leaving here has nothing to clean up.
  if (!Run("convert -version")) {
    std::fprintf(stderr, "picture_bench: needs ImageMagick's convert (scripts/setup installs it)\n");
    return EXIT_FAILURE;
  }
  std::string folder = (fs::temp_directory_path() / "picture_bench.XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds the
  // real folder name.
  if (mkdtemp(folder.data()) == nullptr) {
    std::fprintf(stderr, "picture_bench: cannot make a temporary folder\n");
    return EXIT_FAILURE;
  }
  g_folder = folder;
  int status = EXIT_FAILURE;
  // A failure skips the measuring but still falls through to the shutdown and the removal of the
  // folder.
  if (Prepare()) {
    Register();
    bench::SummaryReporter reporter(bench::ConsoleOptions());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintQuality();
    // Quality is worked out in Prepare and printed regardless; the speed table needs at least one
    // benchmark to have reported.
    if (!reporter.Empty()) PrintSpeed(reporter);
    std::fflush(stdout);
    // A ratio over the goal shows in the table only and leaves the exit status at success.
    status = EXIT_SUCCESS;
  }
  benchmark::Shutdown();
  std::error_code ignored;
  // With the error code passed in, a failed removal neither throws nor changes the status.
  fs::remove_all(g_folder, ignored);
  return status;
}
