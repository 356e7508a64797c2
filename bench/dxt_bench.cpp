// Our DXT1 and DXT5 blocks beside two other encoders' on the same pictures, in
// the same run: NVIDIA Texture Tools' nvcompress and ImageMagick's DDS writer,
// each given a PNG file that we wrote and asked for a DDS file of one level.
//
// Quality: every result, ours and theirs, is decoded by our DecodeBlocks
// (theirs taken out of their DDS files by ParseDds), so that no decoder's
// rounding favours one encoder, and scored by its root mean square difference
// to the source over red, green and blue, and alpha where the block format
// carries it (DXT5 always, DXT1 for a picture with transparent parts), every
// pixel alike: a transparent pixel's colour counts as much as an opaque one's.
//
// Speed: milliseconds a megapixel, the minimum of a few runs, ours in this
// process, theirs as whole processes (reading the PNG file and writing the DDS
// file included) less their start-up, measured with the same options on a 4 x 4
// picture, and shown beside. The CPU time of all threads is shown too: ours and
// ImageMagick's use every core, nvcompress one. (ImageMagick's threads count
// their waiting on one another: on many cores its CPU time grows tenfold.)
//
// The goals: our error at most 1.05 times the better reference's, our time at
// most twice nvcompress's. They are reported, not enforced: the program exits 0
// whether they are met or not, and 1 only when an encoder failed or wrote
// something other than what was asked.
//
// The pictures are drawn here from fixed seeds; the files go into a temporary
// folder, removed at the end.
// Run: build/release/bench/dxt_bench [--side N]   (N a multiple of 4, default
// 1024)

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "formats/picture/block_codec.h"
#include "formats/picture/dds_file.h"
#include "formats/picture/picture.h"
#include "formats/picture/png_writer.h"
#include "platform/file.h"
#include "platform/seeded_random.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace pic = formats::picture;
using Bytes = std::vector<uint8_t>;

constexpr double kQualityGoal = 1.05;  // our error / the better reference's
constexpr double kSpeedGoal = 2.0;     // our time / nvcompress's
constexpr int kDefaultSide = 1024;
constexpr int kStartSide = 4;  // the picture the references' start-up is timed on

// Runs of each timing: at most kOurRuns of ours and kTheirRuns of a reference,
// but no more than kMinRuns once a timing has taken kRunBudget seconds, since
// ImageMagick's cluster fit takes seconds a run, the more on fewer cores.
constexpr int kOurRuns = 5;
constexpr int kTheirRuns = 3;
constexpr int kMinRuns = 2;
constexpr double kRunBudget = 3.0;
constexpr int kStartRuns = 5;

// ---------------------------------------------------------------------------------
// Drawing

struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
};

Rgb Scaled(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb Mixed(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Smooth random variation: values on a grid `cell` pixels apart, blended with
// a smoothstep between them, so the field has no visible grid.
class ValueNoise {
 public:
  ValueNoise(uint64_t seed, int side, double cell)
      : cell_(cell), across_(static_cast<int>(side / cell) + 2), values_(static_cast<std::size_t>(across_ * across_)) {
    platform::SeededRandom random(seed);
    for (double& v : values_) v = random.Unit();
  }

  double At(double x, double y) const {
    const double gx = x / cell_;
    const double gy = y / cell_;
    const int ix = static_cast<int>(gx);
    const int iy = static_cast<int>(gy);
    const double fx = Smooth(gx - ix);
    const double fy = Smooth(gy - iy);
    const double top = Value(ix, iy) + (Value(ix + 1, iy) - Value(ix, iy)) * fx;
    const double bottom = Value(ix, iy + 1) + (Value(ix + 1, iy + 1) - Value(ix, iy + 1)) * fx;
    return top + (bottom - top) * fy;
  }

 private:
  static double Smooth(double t) { return t * t * (3 - 2 * t); }
  double Value(int x, int y) const {
    return values_[static_cast<std::size_t>(std::min(y, across_ - 1) * across_ + std::min(x, across_ - 1))];
  }

  double cell_;
  int across_;
  std::vector<double> values_;
};

// Octaves from `largest` pixels down to 4, each half the weight of the one
// above; about 0 to 1.
class Fractal {
 public:
  Fractal(uint64_t seed, int side, double largest) {
    for (double cell = largest; cell >= 4; cell /= 2) octaves_.emplace_back(seed++, side, cell);
  }
  double At(double x, double y) const {
    double sum = 0;
    double weight = 0.5;
    double total = 0;
    for (const ValueNoise& n : octaves_) {
      sum += weight * n.At(x, y);
      total += weight;
      weight /= 2;
    }
    return sum / total;
  }

 private:
  std::vector<ValueNoise> octaves_;
};

struct Box {
  int x0, y0, x1, y1;  // x1, y1 past the end
};

using Inside = std::function<bool(double, double)>;
using Paint = std::function<Rgb(int, int)>;

// Colour and alpha in floating point, laid one over another ("over", alpha not
// premultiplied), then rounded once.
class Canvas {
 public:
  explicit Canvas(int side) : side_(side), pixels_(static_cast<std::size_t>(side) * side) {}

  int side() const { return side_; }

  void Fill(const Paint& paint) {
    for (int y = 0; y < side_; ++y)
      for (int x = 0; x < side_; ++x) Pixel(x, y) = {paint(x, y), 1.0};
  }

  // A shape with sharp edges: its coverage of each pixel from 4 x 4 samples,
  // as a drawing program smooths its edges.
  void Draw(Box box, const Inside& inside, const Paint& paint, double opacity = 1.0) {
    Blend(
        box,
        [&](int x, int y) {
          int hits = 0;
          for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) hits += inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4);
          return opacity * hits / 16.0;
        },
        paint);
  }

  // Coverage given pixel by pixel (a soft shadow).
  void Blend(Box box, const std::function<double(int, int)>& cover, const Paint& paint) {
    for (int y = std::max(0, box.y0); y < std::min(side_, box.y1); ++y) {
      for (int x = std::max(0, box.x0); x < std::min(side_, box.x1); ++x) {
        const double a = std::clamp(cover(x, y), 0.0, 1.0);
        if (a <= 0) continue;
        Point& d = Pixel(x, y);
        const double out = a + d.a * (1 - a);
        const Rgb c = paint(x, y);
        d.c = {(c.r * a + d.c.r * d.a * (1 - a)) / out, (c.g * a + d.c.g * d.a * (1 - a)) / out,
               (c.b * a + d.c.b * d.a * (1 - a)) / out};
        d.a = out;
      }
    }
  }

  // Red, green, blue, alpha a pixel; wholly transparent pixels black.
  Bytes Rgba() const {
    Bytes out(pixels_.size() * 4);
    const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      const Point& p = pixels_[i];
      const uint8_t a = byte(p.a * 255);
      out[4 * i + 0] = a ? byte(p.c.r) : 0;
      out[4 * i + 1] = a ? byte(p.c.g) : 0;
      out[4 * i + 2] = a ? byte(p.c.b) : 0;
      out[4 * i + 3] = a;
    }
    return out;
  }

 private:
  struct Point {
    Rgb c;
    double a = 0;
  };
  Point& Pixel(int x, int y) {
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(side_) + static_cast<std::size_t>(x)];
  }

  int side_;
  std::vector<Point> pixels_;
};

Inside Rect(double x0, double y0, double x1, double y1) {
  return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

Inside Disc(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r; };
}

Inside Ring(double cx, double cy, double r0, double r1) {
  return [=](double x, double y) {
    const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d >= r0 * r0 && d < r1 * r1;
  };
}

// Within `width` / 2 of the segment from (ax, ay) to (bx, by).
Inside Stroke(double ax, double ay, double bx, double by, double width) {
  return [=](double x, double y) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double ex = x - (ax + t * dx);
    const double ey = y - (ay + t * dy);
    return ex * ex + ey * ey < width * width / 4;
  };
}

// Even-odd rule over the polygon's corners.
Inside Polygon(std::vector<std::pair<double, double>> corners) {
  return [corners = std::move(corners)](double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
      const auto [xi, yi] = corners[i];
      const auto [xj, yj] = corners[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
}

Inside Star(double cx, double cy, double outer, double inner, int points) {
  std::vector<std::pair<double, double>> corners;
  for (int i = 0; i < 2 * points; ++i) {
    const double angle = -M_PI / 2 + M_PI * i / points;
    const double r = i % 2 ? inner : outer;
    corners.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
  }
  return Polygon(std::move(corners));
}

// A seven-segment digit whose box is `height` tall at (x, y), its strokes
// `thick` wide, grown by `grow` on every side (for an outline drawn beneath).
Inside Digit(int digit, double x, double y, double height, double thick, double grow) {
  // Segments a (top), b, c (right), d (bottom), e, f (left), g (middle).
  static constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const double w = height * 0.55;
  const double h = height / 2;
  const std::array<std::array<double, 4>, 7> boxes = {{
      {0, 0, w, thick},                       // a
      {w - thick, 0, w, h + thick / 2},       // b
      {w - thick, h - thick / 2, w, height},  // c
      {0, height - thick, w, height},         // d
      {0, h - thick / 2, thick, height},      // e
      {0, 0, thick, h + thick / 2},           // f
      {0, h - thick / 2, w, h + thick / 2},   // g
  }};
  std::vector<Inside> parts;
  for (int s = 0; s < 7; ++s)
    if (kSegments[digit] & (1 << s)) {
      const auto& b = boxes[static_cast<std::size_t>(s)];
      parts.push_back(Rect(x + b[0] - grow, y + b[1] - grow, x + b[2] + grow, y + b[3] + grow));
    }
  return [parts = std::move(parts)](double px, double py) {
    return std::any_of(parts.begin(), parts.end(), [&](const Inside& p) { return p(px, py); });
  };
}

Paint Flat(Rgb c) {
  return [c](int, int) { return c; };
}

// Roughly normal, mean 0, standard deviation about `spread`.
double Grain(platform::SeededRandom& random, double spread) {
  return (random.Unit() + random.Unit() + random.Unit() - 1.5) * 2 * spread;
}

// A photograph-like scene: soft fields of colour, objects with sharp and
// slanted edges shaded by the same light, and sensor noise on every channel.
Bytes Photo(int side) {
  const double s = side / 1024.0;
  const Fractal light(101, side, 256 * s);
  const Fractal hue(201, side, 512 * s);
  const Fractal detail(301, side, 32 * s);
  Canvas canvas(side);
  const Rgb sky{120, 160, 215};
  const Rgb field{70, 110, 45};
  const Rgb earth{140, 105, 70};
  canvas.Fill([&](int x, int y) {
    const double horizon = 0.45 + 0.08 * (hue.At(x, 0) - 0.5);
    const double t = static_cast<double>(y) / side;
    const double l = 0.75 + 0.5 * (light.At(x, y) - 0.5);
    if (t < horizon) return Scaled(Mixed(sky, {230, 235, 240}, t / horizon), l);
    return Scaled(Mixed(field, earth, hue.At(x, y)), l * (0.8 + 0.4 * detail.At(x, y)));
  });
  platform::SeededRandom random(401);
  const auto shaded = [&](Rgb c) {
    return [&light, c](int x, int y) { return Scaled(c, 0.7 + 0.6 * light.At(x, y)); };
  };
  for (int i = 0; i < 40; ++i) {
    const double cx = random.Unit() * side;
    const double cy = (0.3 + 0.7 * random.Unit()) * side;
    const double r = (10 + 90 * random.Unit()) * s;
    const Rgb c{40 + 200 * random.Unit(), 40 + 200 * random.Unit(), 40 + 200 * random.Unit()};
    const Box box{static_cast<int>(cx - r) - 1, static_cast<int>(cy - r) - 1, static_cast<int>(cx + r) + 2,
                  static_cast<int>(cy + r) + 2};
    if (i % 3 == 0) {
      canvas.Draw(box, Disc(cx, cy, r), shaded(c));
    } else if (i % 3 == 1) {
      canvas.Draw(box, Rect(cx - r, cy - r * 0.6, cx + r, cy + r * 0.6), shaded(c));
    } else {
      // A slanted pole or branch.
      const double angle = random.Unit() * M_PI;
      const double dx = r * std::cos(angle);
      const double dy = r * std::sin(angle);
      canvas.Draw(box, Stroke(cx - dx, cy - dy, cx + dx, cy + dy, (2 + 6 * random.Unit()) * s), shaded(c));
    }
  }
  Bytes rgba = canvas.Rgba();
  platform::SeededRandom noise(501);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    rgba[i] = static_cast<uint8_t>(std::clamp<long>(std::lround(rgba[i] + Grain(noise, 4)), 0, 255));
  }
  return rgba;
}

// A team logo on a transparent background: flat colours and one gradient,
// sharp smoothed edges, a half-transparent part and a soft shadow.
Bytes Logo(int side) {
  const double s = side / 1024.0;
  const double c = side / 2.0;
  const Rgb navy{20, 30, 80};
  const Rgb red{200, 20, 40};
  const Rgb gold{230, 180, 40};
  const Rgb white{250, 250, 250};
  const Box all{0, 0, side, side};
  Canvas canvas(side);
  // The shadow: a disc of black whose edge fades over 40 pixels.
  canvas.Blend(
      all,
      [&](int x, int y) {
        const double d = std::hypot(x - c - 14 * s, y - c - 14 * s);
        return 0.5 * std::clamp((400 * s - d) / (40 * s), 0.0, 1.0);
      },
      Flat({0, 0, 0}));
  // Wings beside the badge, drawn at 60 % so that the background shows through.
  for (const double side_sign : {-1.0, 1.0}) {
    canvas.Draw(all,
                Polygon({{c + side_sign * 300 * s, c - 120 * s},
                         {c + side_sign * 500 * s, c - 220 * s},
                         {c + side_sign * 470 * s, c + 40 * s},
                         {c + side_sign * 300 * s, c + 120 * s}}),
                Flat(red), 0.6);
  }
  canvas.Draw(all, Disc(c, c, 380 * s), [&](int, int y) { return Mixed({30, 60, 160}, navy, y / double(side)); });
  canvas.Draw(all, Ring(c, c, 330 * s, 356 * s), Flat(white));
  canvas.Draw(all, Ring(c, c, 356 * s, 380 * s), Flat(gold));
  canvas.Draw(all, Star(c, c - 40 * s, 220 * s, 90 * s, 5), Flat(gold));
  // A banner across the badge with a row of letter-like marks.
  canvas.Draw(all,
              Polygon({{c - 420 * s, c + 90 * s},
                       {c + 420 * s, c + 50 * s},
                       {c + 430 * s, c + 190 * s},
                       {c - 410 * s, c + 230 * s}}),
              Flat(red));
  platform::SeededRandom random(601);
  for (int i = 0; i < 14; ++i) {
    const double x = c - 330 * s + i * 48 * s;
    const double y = c + 105 * s - i * 2 * s;
    const double h = (50 + 30 * random.Unit()) * s;
    canvas.Draw(all, Rect(x, y + (80 * s - h), x + (18 + 14 * random.Unit()) * s, y + 80 * s), Flat(white));
  }
  // A thin slanted line over everything, one or two pixels wide.
  canvas.Draw(all, Stroke(c - 450 * s, c + 300 * s, c + 450 * s, c - 300 * s, 1.6 * s), Flat(white));
  return canvas.Rgba();
}

// Red across, green down, blue in rings: smooth in every direction, where a
// block's four colours show as bands.
Bytes Gradient(int side) {
  Bytes rgba(static_cast<std::size_t>(side) * side * 4);
  const double span = side - 1;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x - side / 2.0, y - side / 2.0) / side;
      uint8_t* p = &rgba[(static_cast<std::size_t>(y) * side + x) * 4];
      p[0] = static_cast<uint8_t>(std::lround(255 * x / span));
      p[1] = static_cast<uint8_t>(std::lround(40 + 200 * y / span));
      p[2] = static_cast<uint8_t>(std::lround(127.5 + 127.5 * std::cos(d * 2 * M_PI)));
      p[3] = 255;
    }
  }
  return rgba;
}

// A jersey's texture: cloth of one colour with its weave, folds and grain,
// stripes, a collar, numbers with outlines and a crest, all on the same cloth.
Bytes Jersey(int side) {
  const double s = side / 1024.0;
  const Fractal folds(701, side, 256 * s);
  platform::SeededRandom random(801);
  std::vector<double> cloth(static_cast<std::size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Threads over and under: a diagonal twill of two-pixel steps, and ribs.
      const double weave = ((x / 2 + y / 2) % 2 ? 0.04 : -0.04) + 0.03 * std::sin(x * 2 * M_PI / 3);
      cloth[static_cast<std::size_t>(y) * side + x] = 1 + weave + 0.3 * (folds.At(x, y) - 0.5) + Grain(random, 0.025);
    }
  }
  const auto on_cloth = [&](Rgb c) {
    return [&cloth, c, side](int x, int y) { return Scaled(c, cloth[static_cast<std::size_t>(y) * side + x]); };
  };
  const Rgb body{170, 25, 35};
  const Rgb navy{25, 30, 70};
  const Rgb white{235, 235, 230};
  const Rgb gold{220, 170, 50};
  const Box all{0, 0, side, side};
  Canvas canvas(side);
  canvas.Fill(on_cloth(body));
  // Sleeve and hem stripes.
  for (const auto& [y0, y1, colour] : {std::tuple{600.0, 640.0, white}, std::tuple{648.0, 668.0, navy},
                                       std::tuple{676.0, 716.0, white}, std::tuple{900.0, 930.0, gold}}) {
    canvas.Draw(all, Rect(0, y0 * s, side, y1 * s), on_cloth(colour));
  }
  // Side panels.
  canvas.Draw(all, Rect(0, 0, 70 * s, side), on_cloth(navy));
  canvas.Draw(all, Rect(side - 70 * s, 0, side, side), on_cloth(navy));
  // The collar, a V.
  canvas.Draw(all, Polygon({{380 * s, 0}, {644 * s, 0}, {512 * s, 170 * s}}), on_cloth(navy));
  canvas.Draw(all, Polygon({{420 * s, 0}, {604 * s, 0}, {512 * s, 120 * s}}), on_cloth(white));
  // The number, 87, outlined, and 19 on the sleeves.
  for (const auto& [digit, x] : {std::pair{8, 300.0}, std::pair{7, 540.0}}) {
    canvas.Draw(all, Digit(digit, x * s, 230 * s, 330 * s, 46 * s, 10 * s), on_cloth(navy));
    canvas.Draw(all, Digit(digit, x * s, 230 * s, 330 * s, 46 * s, 0), on_cloth(white));
  }
  for (const double x : {100.0, 790.0}) {
    canvas.Draw(all, Digit(1, x * s, 420 * s, 110 * s, 16 * s, 0), on_cloth(white));
    canvas.Draw(all, Digit(9, (x + 70) * s, 420 * s, 110 * s, 16 * s, 0), on_cloth(white));
  }
  // The crest.
  canvas.Draw(all, Disc(180 * s, 150 * s, 60 * s), on_cloth(gold));
  canvas.Draw(all, Star(180 * s, 152 * s, 48 * s, 20 * s, 5), on_cloth(navy));
  return canvas.Rgba();
}

// ---------------------------------------------------------------------------------
// Running the references

// A program found through PATH, or nullopt.
std::optional<fs::path> FindProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return std::nullopt;
}

struct Timing {
  bool ok = false;
  double seconds = 0;      // wall
  double cpu_seconds = 0;  // user and system, every thread
};

// The program and `args` as a child process, its output going nowhere; spawned
// rather than forked, so that this program's memory is not copied.
Timing RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Timing t;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return t;
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto secs = [](const timeval& v) { return static_cast<double>(v.tv_sec) + v.tv_usec / 1e6; };
  t.cpu_seconds = secs(usage.ru_utime) + secs(usage.ru_stime);
  t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return t;
}

double CpuNow() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The minimum wall and CPU time of `run` (each the least of its own), over
// `max_runs`, or fewer past the budget; not ok when a run failed. `after` sees
// each successful run's number, for checking its result.
Timing Minimum(int max_runs, const std::function<Timing()>& run, const std::function<bool(int)>& after) {
  Timing best;
  double spent = 0;
  for (int i = 0; i < max_runs && (i < kMinRuns || spent < kRunBudget); ++i) {
    const Timing t = run();
    if (!t.ok || !after(i)) return {};
    spent += t.seconds;
    best.seconds = i == 0 ? t.seconds : std::min(best.seconds, t.seconds);
    best.cpu_seconds = i == 0 ? t.cpu_seconds : std::min(best.cpu_seconds, t.cpu_seconds);
    best.ok = true;
  }
  return best;
}

// ---------------------------------------------------------------------------------
// The measurements

struct Source {
  std::string name;
  bool alpha = false;  // some pixel not opaque
  int side = 0;
  Bytes rgba;
  fs::path png;
  fs::path tiny_png;  // kStartSide a side, for the start-up runs
};

const char* FormatName(pic::BlockFormat format) { return format == pic::BlockFormat::kDxt1 ? "DXT1" : "DXT5"; }

// Whether the format keeps the picture's alpha, and so whether it is scored.
bool ScoresAlpha(const Source& source, pic::BlockFormat format) {
  return format != pic::BlockFormat::kDxt1 || source.alpha;
}

double Rmse(const Source& source, pic::BlockFormat format, const Bytes& decoded) {
  if (decoded.size() != source.rgba.size()) return NAN;
  const std::size_t channels = ScoresAlpha(source, format) ? 4 : 3;
  uint64_t sum = 0;
  for (std::size_t i = 0; i < decoded.size(); i += 4) {
    for (std::size_t k = 0; k < channels; ++k) {
      const int d = decoded[i + k] - source.rgba[i + k];
      sum += static_cast<uint64_t>(d * d);
    }
  }
  return std::sqrt(static_cast<double>(sum) / static_cast<double>(decoded.size() / 4 * channels));
}

// The error of a reference's DDS file, or NaN with the reason in `why`.
double ScoreDds(const Source& source, pic::BlockFormat format, const fs::path& file, std::string& why) {
  Bytes bytes;
  if (!platform::ReadWholeFile(file.string(), bytes)) {
    why = "wrote no " + file.filename().string();
    return NAN;
  }
  std::string error;
  const auto texture = pic::ParseDds(bytes, error);
  if (!texture) {
    why = file.filename().string() + ": " + error;
    return NAN;
  }
  const auto kind = pic::DdsBlockFormat(texture->pixels);
  if (kind != format || texture->width != source.side || texture->height != source.side) {
    why = file.filename().string() + " is not a " + FormatName(format) + " texture of the picture's size";
    return NAN;
  }
  return Rmse(source, format, pic::DecodeBlocks(format, source.side, source.side, texture->levels[0]));
}

struct Reference {
  std::string name;
  bool present = false;
  // The command for `in` to `out`.
  std::function<std::vector<std::string>(const Source&, pic::BlockFormat, const fs::path&, const fs::path&)> args;
};

// The one quality nvcompress 2.0 offers besides -fast, which is its default
// (the library's production setting is not on its command line). Its CPU path
// even where CUDA is to be had, as ours runs on the CPU. DXT1 with alpha is its
// -bc1a, which keeps one bit of alpha as ours does; -bc1 would drop it.
// Debian's 2.0.8 leaves stray texels at that default (a white pixel in a purple
// block), a little differently from run to run, and comes out worse than its
// own -fast; both are shown, the default is the one measured against.
std::vector<std::string> NvcompressArgs(const Source& source, pic::BlockFormat format, const fs::path& in,
                                        const fs::path& out, bool fast = false) {
  std::vector<std::string> args{"nvcompress", "-nocuda", "-nomips"};
  if (fast) args.emplace_back("-fast");
  if (source.alpha) args.emplace_back("-alpha");
  if (format == pic::BlockFormat::kDxt1)
    args.emplace_back(source.alpha ? "-bc1a" : "-bc1");
  else
    args.emplace_back("-bc3");
  args.push_back(in.string());
  args.push_back(out.string());
  return args;
}

// ImageMagick's DDS writer at its best: its cluster fit, which on these
// pictures gives a lower error than its default range fit (both are shown).
// Weighting the colour by alpha (dds:weight-by-alpha) is left off: it spends
// the colour on opaque pixels, which raises the error of the half-transparent
// ones, and all pixels count alike here. Given a picture without an alpha
// channel it writes DXT1 whatever it is asked for, hence "-alpha set" for DXT5;
// its DXT1 keeps no alpha at all (transparent pixels come out opaque), as its
// logo row shows.
std::vector<std::string> ConvertArgs(pic::BlockFormat format, const fs::path& in, const fs::path& out, bool cluster) {
  std::vector<std::string> args{"convert", in.string()};
  if (format == pic::BlockFormat::kDxt5) args.insert(args.end(), {"-alpha", "set"});
  args.insert(args.end(),
              {"-define", format == pic::BlockFormat::kDxt1 ? "dds:compression=dxt1" : "dds:compression=dxt5",
               "-define", "dds:mipmaps=0"});
  if (cluster) args.insert(args.end(), {"-define", "dds:cluster-fit=true"});
  args.push_back(out.string());
  return args;
}

struct Figures {
  std::string failure;
  double rmse = NAN;
  double rmse_spread = 0;  // largest minus smallest over the runs
  double seconds = NAN;    // net of start-up for the references
  double cpu_seconds = NAN;
  double start_seconds = NAN;
};

struct Row {
  const Source* source = nullptr;
  pic::BlockFormat format = pic::BlockFormat::kDxt1;
  Figures ours;
  std::vector<Figures> theirs;  // one a reference
  double convert_range_rmse = NAN;
  double nvcompress_fast_rmse = NAN;
};

Figures MeasureOurs(const Source& source, pic::BlockFormat format) {
  Figures f;
  Bytes blocks;
  const Timing t = Minimum(
      kOurRuns,
      [&] {
        const double cpu = CpuNow();
        const auto start = std::chrono::steady_clock::now();
        blocks = pic::EncodeBlocks(format, source.side, source.side, source.rgba);
        Timing run;
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.cpu_seconds = CpuNow() - cpu;
        run.ok = blocks.size() == pic::BlockAreaBytes(format, source.side, source.side);
        return run;
      },
      [&](int i) {
        if (i == 0) f.rmse = Rmse(source, format, pic::DecodeBlocks(format, source.side, source.side, blocks));
        return true;
      });
  if (!t.ok || std::isnan(f.rmse)) {
    f.failure = "EncodeBlocks gave no blocks of the picture's size";
    return f;
  }
  f.seconds = t.seconds;
  f.cpu_seconds = t.cpu_seconds;
  return f;
}

Figures MeasureReference(const Reference& reference, const Source& source, pic::BlockFormat format,
                         const fs::path& folder) {
  Figures f;
  if (!reference.present) return f;
  const fs::path tiny_out = folder / "tiny.dds";
  const Timing start = Minimum(
      kStartRuns, [&] { return RunChild(reference.args(source, format, source.tiny_png, tiny_out)); },
      [](int) { return true; });
  const fs::path out = folder / (source.name + "-" + FormatName(format) + "-" + reference.name + ".dds");
  double low = INFINITY;
  double high = -INFINITY;
  double sum = 0;
  int scored = 0;
  const Timing whole = Minimum(
      kTheirRuns, [&] { return RunChild(reference.args(source, format, source.png, out)); },
      [&](int) {
        const double e = ScoreDds(source, format, out, f.failure);
        if (std::isnan(e)) return false;
        low = std::min(low, e);
        high = std::max(high, e);
        sum += e;
        ++scored;
        return true;
      });
  if (!start.ok || !whole.ok) {
    if (f.failure.empty()) f.failure = "failed";
    return f;
  }
  // Its results can differ from run to run (nvcompress's do): the mean error.
  f.rmse = sum / scored;
  f.rmse_spread = high - low;
  f.start_seconds = start.seconds;
  f.seconds = std::max(0.0, whole.seconds - start.seconds);
  f.cpu_seconds = std::max(0.0, whole.cpu_seconds - start.cpu_seconds);
  return f;
}

// ---------------------------------------------------------------------------------
// Output

std::string Figure(double value, const char* format) {
  if (std::isnan(value)) return "-";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The lower of the references' errors, NaN when none was measured.
double Best(const Row& row) {
  double best = NAN;
  for (const Figures& f : row.theirs)
    if (!std::isnan(f.rmse) && (std::isnan(best) || f.rmse < best)) best = f.rmse;
  return best;
}

bool WritePng(const fs::path& file, int side, const Bytes& rgba, bool alpha) {
  pic::Picture picture{side, side, {}, {}, {}};
  const std::size_t pixels = rgba.size() / 4;
  picture.pixels.reserve(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    picture.pixels.insert(picture.pixels.end(), {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]});
    if (alpha) picture.alpha.push_back(rgba[4 * i + 3]);
  }
  Bytes png;
  std::string error;
  return pic::EncodePng(picture, png, error) && platform::WriteWholeFile(file.string(), png);
}

struct TempFolder {
  fs::path path;
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int side = kDefaultSide;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--side" && i + 1 < argc) {
      side = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: dxt_bench [--side N]   (N a multiple of 4 from 16 "
                   "to 4096, default %d)\n",
                   kDefaultSide);
      return 1;
    }
  }
  if (side < 16 || side > 4096 || side % 4 != 0) {
    std::fprintf(stderr, "dxt_bench: the side must be a multiple of 4 from 16 to 4096\n");
    return 1;
  }

  TempFolder folder;
  std::string templ = (fs::temp_directory_path() / "dxt_bench.XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    std::fprintf(stderr, "dxt_bench: cannot make a temporary folder\n");
    return 1;
  }
  folder.path = templ;

  std::vector<Reference> references{
      {"nvcompress", FindProgram("nvcompress").has_value(),
       [](const Source& source, pic::BlockFormat format, const fs::path& in, const fs::path& out) {
         return NvcompressArgs(source, format, in, out);
       }},
      {"ImageMagick", FindProgram("convert").has_value(),
       [](const Source&, pic::BlockFormat format, const fs::path& in, const fs::path& out) {
         return ConvertArgs(format, in, out, true);
       }},
  };

  std::vector<Source> sources;
  const std::pair<const char*, Bytes (*)(int)> drawings[] = {
      {"photo", Photo}, {"logo", Logo}, {"gradient", Gradient}, {"jersey", Jersey}};
  for (const auto& [name, draw] : drawings) {
    Source source{name, false, side, draw(side), {}, {}};
    for (std::size_t i = 3; i < source.rgba.size(); i += 4) source.alpha = source.alpha || source.rgba[i] != 255;
    source.png = folder.path / (source.name + ".png");
    source.tiny_png = folder.path / (source.name + "-tiny.png");
    // The start-up picture: the top left corner, of the same kind of PNG file.
    Bytes corner;
    for (int y = 0; y < kStartSide; ++y) {
      const auto row = source.rgba.begin() + static_cast<std::ptrdiff_t>(y) * side * 4;
      corner.insert(corner.end(), row, row + kStartSide * 4);
    }
    if (!WritePng(source.png, side, source.rgba, source.alpha) ||
        !WritePng(source.tiny_png, kStartSide, corner, source.alpha)) {
      std::fprintf(stderr, "dxt_bench: cannot write %s\n", source.png.c_str());
      return 1;
    }
    sources.push_back(std::move(source));
  }

  // A reference that is installed but cannot do the work (a convert without
  // DDS support) is as good as absent; say which.
  for (Reference& r : references) {
    if (!r.present) {
      std::printf(
          "%s is not installed: its columns are left empty "
          "(scripts/setup installs it)\n",
          r.name.c_str());
      continue;
    }
    const fs::path probe = folder.path / "probe.dds";
    if (!RunChild(r.args(sources[0], pic::BlockFormat::kDxt1, sources[0].tiny_png, probe)).ok) {
      std::printf("%s does not run here: its columns are left empty\n", r.name.c_str());
      r.present = false;
    }
  }

  // EncodeBlocks starts a band a hardware thread; the cores it can have may be
  // fewer.
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int cores =
      sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : static_cast<int>(threads);
  std::printf(
      "DXT encoding of %d x %d pictures: ours (libsquish, iterative cluster "
      "fit, %u threads on %d cores) beside\n"
      "nvcompress (its default quality, -nocuda -nomips; -alpha and -bc1a "
      "where the picture has alpha) and\n"
      "ImageMagick's DDS writer (dds:cluster-fit=true, dds:mipmaps=0)\n\n",
      side, side, threads, cores);

  std::vector<Row> rows;
  int failures = 0;
  // A minute or two without a word otherwise; the tables alone go to standard
  // output.
  const bool show_progress = isatty(STDERR_FILENO);
  for (const Source& source : sources) {
    for (const pic::BlockFormat format : {pic::BlockFormat::kDxt1, pic::BlockFormat::kDxt5}) {
      if (show_progress) std::fprintf(stderr, "\r%s %s ...      ", source.name.c_str(), FormatName(format));
      Row row{&source, format, MeasureOurs(source, format), {}, NAN, NAN};
      for (const Reference& r : references) row.theirs.push_back(MeasureReference(r, source, format, folder.path));
      // The other settings once each, untimed: what ImageMagick's cluster fit
      // buys over its default, and nvcompress's -fast beside its default.
      const fs::path other = folder.path / "other.dds";
      std::string why;
      if (references[0].present && RunChild(NvcompressArgs(source, format, source.png, other, true)).ok)
        row.nvcompress_fast_rmse = ScoreDds(source, format, other, why);
      if (references[1].present && RunChild(ConvertArgs(format, source.png, other, false)).ok)
        row.convert_range_rmse = ScoreDds(source, format, other, why);
      for (const Figures* f : {&row.ours, &row.theirs[0], &row.theirs[1]}) {
        if (!f->failure.empty()) {
          std::printf("%s %s: %s\n", source.name.c_str(), FormatName(format), f->failure.c_str());
          ++failures;
        }
      }
      rows.push_back(std::move(row));
    }
  }

  if (show_progress) std::fprintf(stderr, "\r%30s\r", "");
  const double megapixels = static_cast<double>(side) * side / 1e6;
  const auto per_mp = [&](double seconds) { return Figure(seconds * 1e3 / megapixels, "%.0f"); };
  std::printf(
      "RMSE: the root mean square difference to the source, over red, "
      "green and blue, and alpha for DXT5\n"
      "and for DXT1 of a picture with alpha (%s), every pixel alike; "
      "every result decoded by our\n"
      "DecodeBlocks. Time: milliseconds a megapixel, the least of %d "
      "to %d runs (ours) or %d to %d (the\n"
      "references, as whole processes: PNG read, DDS written, their "
      "start-up subtracted, shown below).\n\n",
      sources[1].name.c_str(), kMinRuns, kOurRuns, kMinRuns, kTheirRuns);
  std::printf("%-9s %-5s %8s %11s %12s %10s  %8s %11s %12s %10s\n", "", "", "RMSE", "", "", "ours/best", "ms/MP", "",
              "", "ours/nv");
  std::printf("%-9s %-5s %8s %11s %12s %10s  %8s %11s %12s %10s\n", "picture", "kind", "ours", "nvcompress",
              "ImageMagick", "(<=1.05)", "ours", "nvcompress", "ImageMagick", "(<=2.0)");
  std::vector<std::string> quality_missed;
  std::vector<std::string> speed_missed;
  int quality_rows = 0;
  int speed_rows = 0;
  for (const Row& row : rows) {
    const std::string label = row.source->name + " " + FormatName(row.format);
    const double quality = row.ours.rmse / Best(row);
    const double speed = row.ours.seconds / row.theirs[0].seconds;
    if (!std::isnan(quality)) {
      ++quality_rows;
      if (quality > kQualityGoal) quality_missed.push_back(label + " (" + Figure(quality, "%.3f") + ")");
    }
    if (!std::isnan(speed) && std::isfinite(speed)) {
      ++speed_rows;
      if (speed > kSpeedGoal) speed_missed.push_back(label + " (" + Figure(speed, "%.2fx") + ")");
    }
    std::printf("%-9s %-5s %8s %11s %12s %10s  %8s %11s %12s %10s\n", row.source->name.c_str(), FormatName(row.format),
                Figure(row.ours.rmse, "%.3f").c_str(), Figure(row.theirs[0].rmse, "%.3f").c_str(),
                Figure(row.theirs[1].rmse, "%.3f").c_str(), Figure(quality, "%.3f").c_str(),
                per_mp(row.ours.seconds).c_str(), per_mp(row.theirs[0].seconds).c_str(),
                per_mp(row.theirs[1].seconds).c_str(), Figure(speed, "%.2fx").c_str());
  }

  std::printf(
      "\nBehind the figures: CPU milliseconds a megapixel (all "
      "threads; the references' less their\n"
      "start-up's); their start-up (wall, ms, subtracted above); the "
      "RMSE of nvcompress's -fast and of\n"
      "ImageMagick's default fit (untimed, for information), and how "
      "much nvcompress's RMSE varied\n"
      "between its runs (the table gives its mean)\n");
  std::printf("%-9s %-5s %8s %11s %12s  %8s %8s  %8s %9s %9s\n", "", "", "CPU", "", "", "start", "", "RMSE nv",
              "IM range", "RMSE nv");
  std::printf("%-9s %-5s %8s %11s %12s  %8s %8s  %8s %9s %9s\n", "picture", "kind", "ours", "nvcompress", "ImageMagick",
              "nv", "IM", "-fast", "fit", "spread");
  for (const Row& row : rows) {
    std::printf("%-9s %-5s %8s %11s %12s  %8s %8s  %8s %9s %9s\n", row.source->name.c_str(), FormatName(row.format),
                per_mp(row.ours.cpu_seconds).c_str(), per_mp(row.theirs[0].cpu_seconds).c_str(),
                per_mp(row.theirs[1].cpu_seconds).c_str(), Figure(row.theirs[0].start_seconds * 1e3, "%.1f").c_str(),
                Figure(row.theirs[1].start_seconds * 1e3, "%.1f").c_str(),
                Figure(row.nvcompress_fast_rmse, "%.3f").c_str(), Figure(row.convert_range_rmse, "%.3f").c_str(),
                Figure(row.theirs[0].rmse_spread, "%.3f").c_str());
  }

  const auto verdict = [](const char* goal, int measured, const std::vector<std::string>& missed) {
    if (measured == 0) {
      std::printf("%s: not measured (no reference ran)\n", goal);
      return;
    }
    if (missed.empty()) {
      std::printf("%s: met on all %d\n", goal, measured);
      return;
    }
    std::string list;
    for (const std::string& m : missed) list += (list.empty() ? "" : ", ") + m;
    std::printf("%s: MISSED on %zu of %d: %s\n", goal, missed.size(), measured, list.c_str());
  };
  std::printf("\n");
  verdict(("Quality goal, our RMSE at most " + Figure(kQualityGoal, "%.2f") + " x the better reference's").c_str(),
          quality_rows, quality_missed);
  verdict(("Speed goal, our time at most " + Figure(kSpeedGoal, "%.1f") + " x nvcompress's").c_str(), speed_rows,
          speed_missed);
  return failures == 0 ? 0 : 1;
}
