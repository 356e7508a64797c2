#include "pictures.h"

#include <algorithm>
#include <cstddef>

namespace content {

namespace {

constexpr int64_t kGrid = 3200;    // design units across a picture
constexpr int kSamplesPerSide = 4;  // per pixel, each way

struct Point {
  int64_t x, y;
};

enum class Kind { Ellipse, Capsule, RoundRect, Polygon };

// One filled shape. Ellipse: points[0] is the centre, a and b the radii.
// Capsule: a segment points[0]-points[1] widened by a on each side. RoundRect:
// corners points[0] (top left) and points[1], corner radius a. Polygon: the
// points, filled by the even-odd rule.
struct Shape {
  Kind kind;
  Rgb colour;
  std::vector<Point> points;
  int64_t a = 0;
  int64_t b = 0;
  // Bounds, filled by Bound(): most samples lie outside most shapes.
  Point lo{0, 0}, hi{-1, -1};

  Shape& Bound() {
    lo = hi = points[0];
    for (const Point& p : points) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    const int64_t rx = kind == Kind::Ellipse || kind == Kind::Capsule ? a : 0;
    const int64_t ry = kind == Kind::Ellipse ? b : rx;
    lo = {lo.x - rx, lo.y - ry};
    hi = {hi.x + rx, hi.y + ry};
    return *this;
  }

  bool Contains(Point p) const {
    if (p.x < lo.x || p.x > hi.x || p.y < lo.y || p.y > hi.y) return false;
    switch (kind) {
      case Kind::Ellipse: {
        const int64_t dx = p.x - points[0].x, dy = p.y - points[0].y;
        return dx * dx * b * b + dy * dy * a * a <= a * a * b * b;
      }
      case Kind::Capsule:
        return WithinSegment(p, points[0], points[1], a);
      case Kind::RoundRect: {
        const Point lo = points[0], hi = points[1];
        if (p.x < lo.x || p.x > hi.x || p.y < lo.y || p.y > hi.y) return false;
        const int64_t cx = std::clamp(p.x, lo.x + a, hi.x - a);
        const int64_t cy = std::clamp(p.y, lo.y + a, hi.y - a);
        return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= a * a;
      }
      case Kind::Polygon:
        return InsidePolygon(p);
    }
    return false;
  }

  // Distance from p to the segment at most r, without division: compare squares
  // scaled by the segment's squared length.
  static bool WithinSegment(Point p, Point s, Point e, int64_t r) {
    const int64_t ex = e.x - s.x, ey = e.y - s.y;
    const int64_t px = p.x - s.x, py = p.y - s.y;
    const int64_t along = px * ex + py * ey;
    const int64_t length2 = ex * ex + ey * ey;
    if (along <= 0 || length2 == 0) return px * px + py * py <= r * r;
    if (along >= length2) {
      const int64_t qx = p.x - e.x, qy = p.y - e.y;
      return qx * qx + qy * qy <= r * r;
    }
    const int64_t cross = px * ey - py * ex;
    return cross * cross <= r * r * length2;
  }

  bool InsidePolygon(Point p) const {
    bool inside = false;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const Point u = points[i], v = points[j];
      if ((u.y > p.y) == (v.y > p.y)) continue;
      // p lies left of the edge's crossing at height p.y:
      // p.x - u.x < (v.x - u.x) * (p.y - u.y) / (v.y - u.y), kept in integers.
      int64_t lhs = (p.x - u.x) * (v.y - u.y);
      int64_t rhs = (v.x - u.x) * (p.y - u.y);
      if (v.y - u.y < 0) {
        lhs = -lhs;
        rhs = -rhs;
      }
      if (lhs < rhs) inside = !inside;
    }
    return inside;
  }
};

Shape Disc(Rgb colour, int64_t x, int64_t y, int64_t r) { return Shape{Kind::Ellipse, colour, {{x, y}}, r, r}.Bound(); }
Shape Oval(Rgb colour, int64_t x, int64_t y, int64_t rx, int64_t ry) {
  return Shape{Kind::Ellipse, colour, {{x, y}}, rx, ry}.Bound();
}
Shape Stroke(Rgb colour, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t half_width) {
  return Shape{Kind::Capsule, colour, {{x0, y0}, {x1, y1}}, half_width}.Bound();
}
Shape Box(Rgb colour, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t radius = 0) {
  return Shape{Kind::RoundRect, colour, {{x0, y0}, {x1, y1}}, radius}.Bound();
}
Shape Fill(Rgb colour, std::vector<Point> corners) { return Shape{Kind::Polygon, colour, std::move(corners)}.Bound(); }

// Later shapes cover earlier ones; a sample inside no shape is transparent.
Picture Render(const std::vector<Shape>& shapes, int size) {
  Picture picture{size, size, std::vector<uint8_t>(static_cast<std::size_t>(size) * size * 4, 0)};
  const int64_t samples = static_cast<int64_t>(kSamplesPerSide) * size;
  // Sample centres on the design grid: (2i + 1) / (2 * samples) of the way across.
  auto design = [&](int64_t i) { return (2 * i + 1) * kGrid / (2 * samples); };
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int64_t covered = 0, r = 0, g = 0, b = 0;
      for (int sy = 0; sy < kSamplesPerSide; ++sy) {
        for (int sx = 0; sx < kSamplesPerSide; ++sx) {
          const Point p{design(int64_t{px} * kSamplesPerSide + sx), design(int64_t{py} * kSamplesPerSide + sy)};
          for (auto shape = shapes.rbegin(); shape != shapes.rend(); ++shape) {
            if (!shape->Contains(p)) continue;
            ++covered;
            r += shape->colour.r;
            g += shape->colour.g;
            b += shape->colour.b;
            break;
          }
        }
      }
      uint8_t* out = &picture.rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      if (covered == 0) continue;
      constexpr int64_t kSamples = kSamplesPerSide * kSamplesPerSide;
      out[0] = static_cast<uint8_t>((r + covered / 2) / covered);
      out[1] = static_cast<uint8_t>((g + covered / 2) / covered);
      out[2] = static_cast<uint8_t>((b + covered / 2) / covered);
      out[3] = static_cast<uint8_t>((covered * 255 + kSamples / 2) / kSamples);
    }
  }
  return picture;
}

constexpr Rgb kBadgeRed{200, 24, 38};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kDarkGrey{35, 40, 45};
constexpr Rgb kWood{214, 170, 110};
constexpr Rgb kTape{238, 238, 238};
constexpr Rgb kPuck{10, 10, 12};
constexpr Rgb kPuckTop{118, 124, 132};
constexpr Rgb kGold{240, 190, 40};
constexpr Rgb kIce{235, 244, 250};
constexpr Rgb kLineRed{210, 30, 40};
constexpr Rgb kLineBlue{30, 80, 200};
constexpr Rgb kCrease{130, 180, 235};

// One stick: shaft from the grip down to the heel, a red grip and a taped blade
// pointing outwards (`blade_dx` gives the direction and length).
void AddStick(std::vector<Shape>& shapes, Point grip, Point heel, int64_t blade_dx) {
  shapes.push_back(Stroke(kWood, grip.x, grip.y, heel.x, heel.y, 70));
  const int64_t grip_dx = (heel.x - grip.x) / 12, grip_dy = (heel.y - grip.y) / 12;
  shapes.push_back(Stroke(kBadgeRed, grip.x, grip.y, grip.x + grip_dx, grip.y + grip_dy, 74));
  shapes.push_back(Stroke(kTape, heel.x - blade_dx / 10, heel.y, heel.x + blade_dx, heel.y + 20, 95));
}

}  // namespace

Picture DrawEmblem(int size) {
  std::vector<Shape> shapes;
  shapes.push_back(Disc(kBadgeRed, 1600, 1600, 1540));
  shapes.push_back(Disc(kWhite, 1600, 1600, 1400));
  shapes.push_back(Disc(kDarkGrey, 1600, 1600, 1340));
  AddStick(shapes, {2300, 820}, {1040, 2250}, -340);
  AddStick(shapes, {900, 820}, {2160, 2250}, 340);
  shapes.push_back(Oval(kPuck, 1600, 2500, 280, 100));
  shapes.push_back(Box(kPuck, 1320, 2400, 1880, 2500));
  shapes.push_back(Oval(kPuckTop, 1600, 2400, 280, 100));
  // A five-pointed star above the sticks: outer points 240 units from its
  // centre (1600, 640), inner corners 96.
  shapes.push_back(Fill(kGold, {{1600, 400}, {1656, 562}, {1828, 566}, {1691, 670}, {1741, 834},
                                {1600, 736}, {1459, 834}, {1509, 670}, {1372, 566}, {1544, 562}}));
  return Render(shapes, size);
}

Picture DrawRink(int size) {
  std::vector<Shape> shapes;
  shapes.push_back(Box(kDarkGrey, 100, 550, 3100, 2650, 560));  // the boards
  shapes.push_back(Box(kIce, 160, 610, 3040, 2590, 500));
  // End-zone face-off circles, each a ring with its dot.
  for (int64_t x : {760, 2440}) {
    for (int64_t y : {1150, 2050}) {
      shapes.push_back(Disc(kLineRed, x, y, 290));
      shapes.push_back(Disc(kIce, x, y, 264));
      shapes.push_back(Disc(kLineRed, x, y, 40));
    }
  }
  shapes.push_back(Disc(kLineBlue, 1600, 1600, 300));
  shapes.push_back(Disc(kIce, 1600, 1600, 272));
  shapes.push_back(Box(kLineBlue, 1100, 610, 1160, 2590));
  shapes.push_back(Box(kLineBlue, 2040, 610, 2100, 2590));
  shapes.push_back(Box(kLineRed, 1570, 610, 1630, 2590));
  shapes.push_back(Disc(kLineBlue, 1600, 1600, 40));
  for (int64_t x : {1330, 1870}) {
    for (int64_t y : {1150, 2050}) shapes.push_back(Disc(kLineRed, x, y, 35));
  }
  // Goal lines stop where the rounded corners begin; creases and nets sit on them.
  shapes.push_back(Box(kLineRed, 408, 680, 432, 2520));
  shapes.push_back(Box(kLineRed, 2768, 680, 2792, 2520));
  shapes.push_back(Box(kCrease, 432, 1480, 560, 1720, 60));
  shapes.push_back(Box(kCrease, 2640, 1480, 2768, 1720, 60));
  shapes.push_back(Box(kDarkGrey, 350, 1545, 408, 1655));
  shapes.push_back(Box(kDarkGrey, 2792, 1545, 2850, 1655));
  return Render(shapes, size);
}

formats::picture::Picture WithAlphaPlane(const Picture& picture) {
  formats::picture::Picture out{picture.width, picture.height, {}, {}, {}};
  const std::size_t count = picture.rgba.size() / 4;
  out.pixels.reserve(count * 3);
  out.alpha.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.pixels.insert(out.pixels.end(), &picture.rgba[i * 4], &picture.rgba[i * 4] + 3);
    out.alpha.push_back(picture.rgba[i * 4 + 3]);
  }
  return out;
}

std::vector<uint8_t> Flatten(const Picture& picture, Rgb background) {
  return formats::picture::ToRgb(WithAlphaPlane(picture), {background.r, background.g, background.b, 255});
}

}  // namespace content
