#pragma once
// What the painted controls draw with: an off-screen canvas, colour mixing,
// and fonts derived from the form's.

#include "win32_api.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gdi_objects.h"
#include "installer/form_definitions.h"

namespace installer::win32 {

inline int Scaled(int value, int dpi) { return ScaleToDpi(value, dpi); }

// A top-down 32-bit bitmap selected into a memory DC: the painted controls
// draw into it and copy the result to the screen in one go, so nothing flickers.
class Canvas {
 public:
  Canvas(HDC screen, int width, int height);
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }
  bool ok() const { return pixels_ != nullptr; }

  // The pixel at x, y as 0x00RRGGBB; GDI must have finished drawing first.
  uint32_t& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  void Fill(int left, int top, int right, int bottom, COLORREF colour) {
    GdiFlush();
    const uint32_t value = Pixel(colour);
    for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y)
      for (int x = std::max(left, 0); x < std::min(right, width_); ++x) At(x, y) = value;
  }

  // Mixes `colour` into the pixel with weight alpha / 255.
  void Blend(int x, int y, COLORREF colour, int alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0) return;
    uint32_t& p = At(x, y);
    const int channels[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    const int shifts[3] = {16, 8, 0};
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
      const int under = static_cast<int>((p >> shifts[c]) & 0xFF);
      out |= static_cast<uint32_t>((under * (255 - alpha) + channels[c] * alpha + 127) / 255) << shifts[c];
    }
    p = out;
  }

  void CopyTo(HDC target) const { BitBlt(target, 0, 0, width_, height_, dc(), 0, 0, SRCCOPY); }

  static uint32_t Pixel(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
  }

 private:
  int width_, height_;
  uint32_t* pixels_ = nullptr;
  // Declared in this order so that the bitmap leaves the DC before either goes.
  GdiBitmap bitmap_;
  MemoryDc dc_;
  Selection selection_;
};

// The colour `step` of `steps` of the way from `from` to `to`.
COLORREF Mix(COLORREF from, COLORREF to, int step, int steps);

// A font like `base` (the system's message font when there is none) with
// another quality and, unless 0, another weight.
GdiFont DeriveFont(HFONT base, BYTE quality, LONG weight);

}  // namespace installer::win32
