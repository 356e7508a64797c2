/*
 * Backs the painted controls with a bitmap that GDI calls and direct pixel writes share,
 * interpolated colours, and fonts copied from an existing one with changed quality.
 */
#include "drawing.h"

namespace installer::win32 {
namespace {

HBITMAP TopDownBitmap(HDC screen, int width, int height, uint32_t*& pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height puts row 0 at the top, as the indexing in Canvas::At expects.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  pixels = static_cast<uint32_t*>(bits);
  return bitmap;
}

}  // namespace

// Sizes below 1 become 1, since a bitmap needs an area; if creation still fails, pixels_ is null
// and ok() reports false.
Canvas::Canvas(HDC screen, int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      bitmap_(TopDownBitmap(screen, width_, height_, pixels_)),
      dc_(screen),
      selection_(dc_.get(), bitmap_.get()) {}

COLORREF Mix(COLORREF from, COLORREF to, int step, int steps) {
  if (steps <= 0) return from;
  // Multiplying before dividing keeps the fraction: 103 to 71 at step 13 of 25 gives 103 - 416 /
  // 25 = 87.
  const auto channel = [&](int a, int b) { return a + (b - a) * step / steps; };
  return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
             channel(GetBValue(from), GetBValue(to)));
}

GdiFont DeriveFont(HFONT base, BYTE quality, LONG weight) {
  LOGFONTA log{};
  if (!base || !GetObjectA(base, sizeof log, &log)) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    log = metrics.lfMessageFont;
  }
  log.lfQuality = quality;
  if (weight) log.lfWeight = weight;
  return GdiFont(CreateFontIndirectA(&log));
}

}  // namespace installer::win32
