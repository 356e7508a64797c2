#include "controls.h"

#include <commctrl.h>
#include <richedit.h>
#include <richole.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "installer/rtf_pictures.h"
#include "installer/services.h"

namespace installer::win32 {
namespace {

constexpr const char* kGradientButtonClass = "MorvuGradientButton";
constexpr const char* kProgressBarClass = "MorvuProgressBar";
constexpr const char* kSpeedButtonClass = "MorvuSpeedButton";
constexpr const char* kPictureClass = "MorvuPicture";

int Scaled(int value, int dpi) { return ScaleToDpi(value, dpi); }

// A top-down 32-bit bitmap selected into a memory DC: the painted controls
// draw into it and copy the result to the screen in one go, so nothing flickers.
class Canvas {
 public:
  Canvas(HDC screen, int width, int height) : width_(std::max(width, 1)), height_(std::max(height, 1)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(screen);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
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

  void CopyTo(HDC target) const { BitBlt(target, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY); }

  static uint32_t Pixel(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
  }

 private:
  int width_, height_;
  HBITMAP bitmap_ = nullptr;
  uint32_t* pixels_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

COLORREF Mix(COLORREF from, COLORREF to, int step, int steps) {
  if (steps <= 0) return from;
  const auto channel = [&](int a, int b) { return a + (b - a) * step / steps; };
  return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
             channel(GetBValue(from), GetBValue(to)));
}

// A font like `base` with another quality and weight.
HFONT DeriveFont(HFONT base, BYTE quality, LONG weight) {
  LOGFONTA log{};
  if (!base || !GetObjectA(base, sizeof log, &log)) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    log = metrics.lfMessageFont;
  }
  log.lfQuality = quality;
  if (weight) log.lfWeight = weight;
  return CreateFontIndirectA(&log);
}

// Base of the controls painted here: the window procedure finds its object
// through the window's user data.
class PaintedControl : public Control {
 public:
  using Control::Control;

  void Make(const char* window_class, const RECT& place, DWORD style, const ControlContext& context) {
    hwnd_ = CreateWindowExA(0, window_class, std::string(def_.text).c_str(), style | WS_CHILD, place.left,
                            place.top, place.right - place.left, place.bottom - place.top, context.parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), GetModuleHandleA(nullptr), this);
    if (!hwnd_) throw PlatformError("Unable to create the control " + std::string(def_.name));
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(context.font), FALSE);
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<PaintedControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
      return DefWindowProcA(hwnd, message, wparam, lparam);
    }
    return self->Message(hwnd, message, wparam, lparam);
  }

 protected:
  virtual void Paint(Canvas& canvas) = 0;

  virtual LRESULT Message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        Canvas canvas(dc, client.right, client.bottom);
        if (canvas.ok()) {
          Paint(canvas);
          GdiFlush();
          canvas.CopyTo(dc);
        }
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wparam);
        FontChanged();
        if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
      case WM_SETTEXT:
      case WM_ENABLE: {
        const LRESULT result = DefWindowProcA(hwnd, message, wparam, lparam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return result;
      }
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }

  virtual void FontChanged() {}

  HFONT font_ = nullptr;
};

// A button painted here: hover is followed with TrackMouseEvent, a press
// captures the mouse, and the click is reported when the button is released
// over it, as the system's buttons do.
class ClickableControl : public PaintedControl {
 public:
  using PaintedControl::PaintedControl;

 protected:
  bool hover_ = false;
  bool pressed_ = false;

  LRESULT Message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override {
    switch (message) {
      case WM_MOUSEMOVE: {
        const bool inside = Inside(hwnd, lparam);
        if (!hover_ && inside) {
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
          TrackMouseEvent(&track);
        }
        SetStates(hwnd, inside, pressed_);
        return 0;
      }
      case WM_MOUSELEAVE:
        SetStates(hwnd, false, pressed_);
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        SetCapture(hwnd);
        SetStates(hwnd, true, true);
        return 0;
      case WM_LBUTTONUP: {
        const bool click = pressed_ && Inside(hwnd, lparam);
        SetStates(hwnd, Inside(hwnd, lparam), false);
        if (GetCapture() == hwnd) ReleaseCapture();
        if (click)
          SendMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id_, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
        return 0;
      }
      case WM_CAPTURECHANGED:
        SetStates(hwnd, hover_, false);
        return 0;
    }
    return PaintedControl::Message(hwnd, message, wparam, lparam);
  }

 private:
  static bool Inside(HWND hwnd, LPARAM lparam) {
    RECT client;
    GetClientRect(hwnd, &client);
    const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    return PtInRect(&client, point) != FALSE;
  }

  void SetStates(HWND hwnd, bool hover, bool pressed) {
    if (hover == hover_ && pressed == pressed_) return;
    hover_ = hover;
    pressed_ = pressed;
    InvalidateRect(hwnd, nullptr, FALSE);
  }
};

// BCButton1: two vertical gradients, the first over the top 35 %, a dark
// border with a translucent light line inside it, and a white caption over a
// soft shadow.
class GradientButton : public ClickableControl {
 public:
  using ClickableControl::ClickableControl;
  ~GradientButton() override {
    if (caption_font_) DeleteObject(caption_font_);
  }

 protected:
  void FontChanged() override {
    if (caption_font_) DeleteObject(caption_font_);
    caption_font_ = DeriveFont(font_, CLEARTYPE_QUALITY, 0);
  }

  void Paint(Canvas& canvas) override {
    struct Look {
      COLORREF flat, from, to, light;
    };
    static constexpr Look kNormal{RGB(104, 104, 104), RGB(103, 103, 103), RGB(71, 71, 71), RGB(255, 255, 255)};
    static constexpr Look kHover{RGB(118, 118, 118), RGB(117, 117, 117), RGB(81, 81, 81), RGB(255, 255, 255)};
    static constexpr Look kPressed{RGB(92, 92, 92), RGB(91, 91, 91), RGB(62, 62, 62), RGB(0, 0, 0)};
    const Look& look = pressed_ && hover_ ? kPressed : hover_ ? kHover : kNormal;

    const int w = canvas.width();
    const int h = canvas.height();
    const int split = (h * 35 + 50) / 100;
    canvas.Fill(0, 0, w, split, look.flat);
    for (int y = split; y < h; ++y) canvas.Fill(0, y, w, y + 1, Mix(look.from, look.to, y - split, h - split - 1));

    // The light line lies just inside the border, at 100 of 255 opacity.
    for (int x = 1; x < w - 1; ++x) {
      canvas.Blend(x, 1, look.light, 100);
      canvas.Blend(x, h - 2, look.light, 100);
    }
    for (int y = 2; y < h - 2; ++y) {
      canvas.Blend(1, y, look.light, 100);
      canvas.Blend(w - 2, y, look.light, 100);
    }
    const COLORREF border = RGB(24, 24, 24);
    canvas.Fill(0, 0, w, 1, border);
    canvas.Fill(0, h - 1, w, h, border);
    canvas.Fill(0, 0, 1, h, border);
    canvas.Fill(w - 1, 0, w, h, border);

    const std::string caption = Text();
    RECT box{0, 0, w, h};
    DrawShadow(canvas, caption, box);
    HGDIOBJ old = SelectObject(canvas.dc(), caption_font_ ? caption_font_ : font_);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), RGB(255, 255, 255));
    DrawTextA(canvas.dc(), caption.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(canvas.dc(), old);
  }

 private:
  // The caption's shadow: the text's coverage drawn apart, blurred over a
  // radius of 2 pixels, and laid in black one pixel right of and below the text.
  void DrawShadow(Canvas& canvas, const std::string& caption, RECT box) {
    const int w = canvas.width();
    const int h = canvas.height();
    Canvas mask(canvas.dc(), w, h);
    if (!mask.ok()) return;
    mask.Fill(0, 0, w, h, RGB(0, 0, 0));
    HFONT smooth = DeriveFont(font_, ANTIALIASED_QUALITY, 0);
    HGDIOBJ old = SelectObject(mask.dc(), smooth);
    SetBkMode(mask.dc(), TRANSPARENT);
    SetTextColor(mask.dc(), RGB(255, 255, 255));
    OffsetRect(&box, 1, 1);
    DrawTextA(mask.dc(), caption.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(mask.dc(), old);
    DeleteObject(smooth);
    GdiFlush();

    constexpr int kRadius = 2;
    std::vector<int> coverage(static_cast<std::size_t>(w) * h), across(coverage.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) coverage[static_cast<std::size_t>(y) * w + x] = mask.At(x, y) & 0xFF;
    const int span = 2 * kRadius + 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = -kRadius; k <= kRadius; ++k)
          if (x + k >= 0 && x + k < w) sum += coverage[static_cast<std::size_t>(y) * w + x + k];
        across[static_cast<std::size_t>(y) * w + x] = sum / span;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = -kRadius; k <= kRadius; ++k)
          if (y + k >= 0 && y + k < h) sum += across[static_cast<std::size_t>(y + k) * w + x];
        canvas.Blend(x, y, RGB(0, 0, 0), std::min(255, 2 * sum / span));
      }
  }

  HFONT caption_font_ = nullptr;
};

// SpeedButton1: flat until the mouse is over it, with a folder glyph drawn
// here in a normal and a greyed form.
class SpeedButton : public ClickableControl {
 public:
  using ClickableControl::ClickableControl;

 protected:
  void Paint(Canvas& canvas) override {
    const int w = canvas.width();
    const int h = canvas.height();
    canvas.Fill(0, 0, w, h, GetSysColor(COLOR_BTNFACE));
    GdiFlush();
    const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
    RECT frame{0, 0, w, h};
    if (enabled && pressed_ && hover_)
      DrawEdge(canvas.dc(), &frame, BDR_SUNKENOUTER, BF_RECT);
    else if (enabled && hover_)
      DrawEdge(canvas.dc(), &frame, BDR_RAISEDINNER, BF_RECT);

    const int dpi = GetDeviceCaps(canvas.dc(), LOGPIXELSY);
    const int size = Scaled(16, dpi);
    const int shift = enabled && pressed_ && hover_ ? 1 : 0;
    DrawFolder(canvas.dc(), (w - size) / 2 + shift, (h - size) / 2 + shift, dpi, enabled);
  }

 private:
  static void DrawFolder(HDC dc, int left, int top, int dpi, bool enabled) {
    const auto at = [&](int x, int y) { return POINT{left + Scaled(x, dpi), top + Scaled(y, dpi)}; };
    const COLORREF outline = enabled ? RGB(138, 102, 16) : RGB(128, 128, 128);
    const COLORREF back = enabled ? RGB(214, 160, 32) : RGB(176, 176, 176);
    const COLORREF front = enabled ? RGB(250, 204, 80) : RGB(208, 208, 208);
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    HGDIOBJ old_pen = SelectObject(dc, pen);

    HBRUSH back_brush = CreateSolidBrush(back);
    HGDIOBJ old_brush = SelectObject(dc, back_brush);
    const POINT tab[] = {at(1, 3), at(6, 3), at(8, 5), at(14, 5), at(14, 13), at(1, 13)};
    Polygon(dc, tab, 6);

    HBRUSH front_brush = CreateSolidBrush(front);
    SelectObject(dc, front_brush);
    const POINT body[] = {at(3, 7), at(15, 7), at(13, 13), at(1, 13)};
    Polygon(dc, body, 4);

    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(front_brush);
    DeleteObject(back_brush);
    DeleteObject(pen);
  }
};

// ECProgressBar1: a sunken bar filled from the left with a gradient from the
// menu-highlight colour to the highlight colour, the progress in per cent in
// bold at its centre, and a mark above and below the bar at the progress.
class ProgressBarControl : public PaintedControl {
 public:
  using PaintedControl::PaintedControl;
  ~ProgressBarControl() override {
    if (bold_) DeleteObject(bold_);
  }

  void SetMax(int max) {
    max_ = max;
    Changed();
  }
  void SetPosition(int position) {
    position_ = position;
    Changed();
  }

 protected:
  void FontChanged() override {
    if (bold_) DeleteObject(bold_);
    bold_ = DeriveFont(font_, DEFAULT_QUALITY, FW_BOLD);
  }

  void Paint(Canvas& canvas) override {
    const int w = canvas.width();
    const int h = canvas.height();
    const int dpi = GetDeviceCaps(canvas.dc(), LOGPIXELSY);
    const int margin = Scaled(6, dpi);
    canvas.Fill(0, 0, w, h, GetSysColor(COLOR_BTNFACE));

    RECT bar{0, margin, w, h - margin};
    canvas.Fill(bar.left, bar.top, bar.right, bar.bottom, GetSysColor(COLOR_WINDOW));
    RECT inner = bar;
    InflateRect(&inner, -1, -1);
    const int inner_width = inner.right - inner.left;
    const int filled = max_ > 0 ? inner_width * std::clamp(position_, 0, max_) / max_ : 0;
    const COLORREF from = GetSysColor(COLOR_MENUHILIGHT);
    const COLORREF to = GetSysColor(COLOR_HIGHLIGHT);
    for (int x = 0; x < filled; ++x)
      canvas.Fill(inner.left + x, inner.top, inner.left + x + 1, inner.bottom, Mix(from, to, x, filled - 1));
    GdiFlush();
    DrawEdge(canvas.dc(), &bar, BDR_SUNKENOUTER, BF_RECT);

    // The marks: small triangles pointing at the bar from both sides.
    const int mark_x = inner.left + filled;
    const int half = std::max(margin - Scaled(1, dpi), 2);
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old_brush = SelectObject(canvas.dc(), brush);
    HGDIOBJ old_pen = SelectObject(canvas.dc(), pen);
    const POINT above[] = {{mark_x - half, 0}, {mark_x + half, 0}, {mark_x, half}};
    const POINT below[] = {{mark_x - half, h - 1}, {mark_x + half, h - 1}, {mark_x, h - 1 - half}};
    Polygon(canvas.dc(), above, 3);
    Polygon(canvas.dc(), below, 3);
    SelectObject(canvas.dc(), old_brush);
    SelectObject(canvas.dc(), old_pen);
    DeleteObject(brush);
    DeleteObject(pen);

    // The text in the highlight's own text colour over the filled part and in
    // the window's text colour over the rest, so that it reads on both.
    const int percent = max_ > 0 ? 100 * std::clamp(position_, 0, max_) / max_ : 0;
    const std::string text = std::to_string(percent) + "%";
    HGDIOBJ old_font = SelectObject(canvas.dc(), bold_ ? bold_ : font_);
    SetBkMode(canvas.dc(), TRANSPARENT);
    const auto draw = [&](int left, int right, COLORREF colour) {
      if (left >= right) return;
      HRGN clip = CreateRectRgn(left, inner.top, right, inner.bottom);
      SelectClipRgn(canvas.dc(), clip);
      SetTextColor(canvas.dc(), colour);
      RECT box = inner;
      DrawTextA(canvas.dc(), text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SelectClipRgn(canvas.dc(), nullptr);
      DeleteObject(clip);
    };
    draw(inner.left, inner.left + filled, GetSysColor(COLOR_HIGHLIGHTTEXT));
    draw(inner.left + filled, inner.right, GetSysColor(COLOR_WINDOWTEXT));
    SelectObject(canvas.dc(), old_font);
  }

 private:
  void Changed() {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  }

  int max_ = 100;  // the platform's defaults: 0 to 100, at 0
  int position_ = 0;
  HFONT bold_ = nullptr;
};

// Image1: the picture resampled to the control once, then copied as it is.
class PictureControl : public PaintedControl {
 public:
  using PaintedControl::PaintedControl;

  void Set(const Picture& picture) {
    RECT client{};
    if (hwnd_) GetClientRect(hwnd_, &client);
    scaled_ = Resample(picture, client.right, client.bottom);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  }

 protected:
  void Paint(Canvas& canvas) override {
    canvas.Fill(0, 0, canvas.width(), canvas.height(), GetSysColor(COLOR_BTNFACE));
    for (int y = 0; y < std::min(scaled_.height, canvas.height()); ++y)
      for (int x = 0; x < std::min(scaled_.width, canvas.width()); ++x) {
        const uint8_t* p = &scaled_.rgb[(static_cast<std::size_t>(y) * scaled_.width + x) * 3];
        canvas.At(x, y) = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
      }
  }

 private:
  Picture scaled_;
};

// A 16 x 16 glyph (scaled) with an alpha channel, drawn by `paint` on a black
// ground; what it paints is opaque, the rest transparent.
template <typename Paint>
HICON MakeGlyph(int dpi, Paint paint) {
  const int size = Scaled(16, dpi);
  HDC screen = GetDC(nullptr);
  HICON icon = nullptr;
  {
    Canvas canvas(screen, size, size);
    if (canvas.ok()) {
      canvas.Fill(0, 0, size, size, RGB(0, 0, 0));
      paint(canvas.dc(), [&](int v) { return Scaled(v, dpi); });
      GdiFlush();
      // The icon's own bitmap, opaque where something was painted.
      BITMAPINFO info{};
      info.bmiHeader = {sizeof info.bmiHeader, size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (colour) {
        auto* out = static_cast<uint32_t*>(bits);
        for (int y = 0; y < size; ++y)
          for (int x = 0; x < size; ++x) {
            const uint32_t p = canvas.At(x, y) & 0xFFFFFF;
            out[y * size + x] = p ? (p | 0xFF000000u) : 0;
          }
        std::vector<uint8_t> zeros(static_cast<std::size_t>((size + 15) / 16 * 2) * size, 0);
        HBITMAP mask = CreateBitmap(size, size, 1, 1, zeros.data());
        ICONINFO parts{TRUE, 0, 0, mask, colour};
        icon = CreateIconIndirect(&parts);
        DeleteObject(mask);
        DeleteObject(colour);
      }
    }
  }
  ReleaseDC(nullptr, screen);
  return icon;
}

HICON OkGlyph(int dpi) {
  return MakeGlyph(dpi, [](HDC dc, auto s) {
    HPEN pen = CreatePen(PS_SOLID, std::max(2, s(2)), RGB(0, 150, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    const POINT tick[] = {{s(2), s(8)}, {s(6), s(12)}, {s(14), s(3)}};
    Polyline(dc, tick, 3);
    SelectObject(dc, old);
    DeleteObject(pen);
  });
}

HICON CloseGlyph(int dpi) {
  return MakeGlyph(dpi, [](HDC dc, auto s) {
    // A door standing open a little, with its knob.
    HBRUSH wood = CreateSolidBrush(RGB(160, 96, 40));
    HPEN edge = CreatePen(PS_SOLID, 1, RGB(96, 56, 20));
    HGDIOBJ old_brush = SelectObject(dc, wood);
    HGDIOBJ old_pen = SelectObject(dc, edge);
    const POINT door[] = {{s(4), s(2)}, {s(12), s(1)}, {s(12), s(15)}, {s(4), s(14)}};
    Polygon(dc, door, 4);
    HBRUSH brass = CreateSolidBrush(RGB(240, 200, 60));
    SelectObject(dc, brass);
    Ellipse(dc, s(9), s(7), s(11), s(9));
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brass);
    DeleteObject(wood);
    DeleteObject(edge);
  });
}

// TBitBtn: a system push button with our glyph beside its caption.
class BitBtn : public Control {
 public:
  using Control::Control;
  ~BitBtn() override {
    if (glyph_) DestroyIcon(glyph_);
  }
  void SetGlyph(HICON glyph) {
    glyph_ = glyph;
    if (glyph_) SendMessageA(hwnd_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glyph_));
  }

 private:
  HICON glyph_ = nullptr;
};

// TRichMemo: the system's rich-edit control, read-only; the document waits
// until the window is first shown.
class RichMemoControl : public Control {
 public:
  using Control::Control;

  void SetDocument(std::span<const uint8_t> rtf) { document_ = rtf; }

  void Load() {
    if (loaded_ || !hwnd_) return;
    loaded_ = true;
    StreamIn(document_);
    // Wine's rich edit drops PNG pictures, the kind the notes come with; then
    // the notes go in again with those pictures as bitmaps.
    const std::string_view rtf(reinterpret_cast<const char*>(document_.data()), document_.size());
    if (ObjectCount() < ShownPictureCount(rtf)) {
      const std::string bitmaps = PngPicturesAsBitmaps(rtf);
      if (bitmaps != rtf) StreamIn({reinterpret_cast<const uint8_t*>(bitmaps.data()), bitmaps.size()});
    }
    SendMessageA(hwnd_, EM_SETSEL, 0, 0);
  }

 private:
  void StreamIn(std::span<const uint8_t> rtf) {
    struct Reader {
      std::span<const uint8_t> rest;
    } reader{rtf};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&reader);
    stream.pfnCallback = [](DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) -> DWORD {
      auto* r = reinterpret_cast<Reader*>(cookie);
      const std::size_t n = std::min<std::size_t>(r->rest.size(), static_cast<std::size_t>(wanted));
      std::memcpy(buffer, r->rest.data(), n);
      r->rest = r->rest.subspan(n);
      *given = static_cast<LONG>(n);
      return 0;
    };
    SendMessageA(hwnd_, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  }

  // The pictures and other objects the control holds.
  std::size_t ObjectCount() const {
    IRichEditOle* ole = nullptr;
    if (!SendMessageA(hwnd_, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)) || !ole) return 0;
    const LONG count = ole->GetObjectCount();
    ole->Release();
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  }

  std::span<const uint8_t> document_;
  bool loaded_ = false;
};

RECT Place(const ControlDef& def, int dpi) {
  const int left = Scaled(def.left, dpi);
  const int top = Scaled(def.top, dpi);
  return RECT{left, top, left + Scaled(def.width, dpi), top + Scaled(def.height, dpi)};
}

template <typename T>
T* As(Control& control) {
  auto* typed = dynamic_cast<T*>(&control);
  if (!typed) throw std::logic_error("control " + std::string(control.def().name) + " is of another kind");
  return typed;
}

}  // namespace

Control::~Control() = default;

std::string Control::Text() const {
  if (!hwnd_) return std::string(def_.text);
  const int length = GetWindowTextLengthA(hwnd_);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(hwnd_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

void Control::SetText(const std::string& text) {
  if (hwnd_) SetWindowTextA(hwnd_, text.c_str());
}

void RegisterControlClasses() {
  const struct {
    const char* name;
    UINT style;
  } classes[] = {
      {kGradientButtonClass, CS_DBLCLKS},
      {kSpeedButtonClass, CS_DBLCLKS},
      {kProgressBarClass, 0},
      {kPictureClass, 0},
  };
  for (const auto& c : classes) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = c.style | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PaintedControl::Procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = c.name;
    RegisterClassExA(&wc);
  }
}

std::unique_ptr<Control> MakeControl(const ControlDef& def, int id, const ControlContext& context) {
  const RECT place = Place(def, context.dpi);
  const DWORD visible = def.visible ? WS_VISIBLE : 0;
  const DWORD tab = def.tab_order >= 0 ? WS_TABSTOP : 0;
  const auto system = [&](std::unique_ptr<Control> control, DWORD ex_style, const char* window_class,
                          DWORD style) {
    HWND hwnd = CreateWindowExA(ex_style, window_class, std::string(def.text).c_str(),
                                WS_CHILD | visible | tab | style, place.left, place.top, place.right - place.left,
                                place.bottom - place.top, context.parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                nullptr);
    if (!hwnd) throw PlatformError("Unable to create the control " + std::string(def.name));
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(context.font), FALSE);
    return std::pair{std::move(control), hwnd};
  };
  const auto attach = [](Control& control, HWND hwnd) { control.hwnd_ = hwnd; };

  switch (def.kind) {
    case ControlKind::ListBox: {
      auto [control, hwnd] = system(std::make_unique<Control>(def, id), WS_EX_CLIENTEDGE, "LISTBOX",
                                    LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL);
      attach(*control, hwnd);
      if (def.item_height > 0) SendMessageA(hwnd, LB_SETITEMHEIGHT, 0, Scaled(def.item_height, context.dpi));
      for (std::string_view item : def.items) SendMessageA(hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::string(item).c_str()));
      return std::move(control);
    }
    case ControlKind::Edit: {
      auto [control, hwnd] = system(std::make_unique<Control>(def, id), WS_EX_CLIENTEDGE, "EDIT",
                                    ES_AUTOHSCROLL | (def.read_only ? ES_READONLY : 0));
      attach(*control, hwnd);
      return std::move(control);
    }
    case ControlKind::Label: {
      auto [control, hwnd] = system(std::make_unique<Control>(def, id), 0, "STATIC", SS_LEFT | SS_NOPREFIX);
      attach(*control, hwnd);
      // Labels size themselves to their caption, so that a larger system
      // font does not cut it.
      HDC dc = GetDC(hwnd);
      HGDIOBJ old = SelectObject(dc, context.font);
      SIZE extent{};
      const std::string caption(def.text);
      GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
      SelectObject(dc, old);
      ReleaseDC(hwnd, dc);
      if (extent.cx > place.right - place.left || extent.cy > place.bottom - place.top)
        SetWindowPos(hwnd, nullptr, 0, 0, std::max<int>(extent.cx, place.right - place.left),
                     std::max<int>(extent.cy, place.bottom - place.top), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return std::move(control);
    }
    case ControlKind::BitBtn: {
      auto [control, hwnd] = system(std::make_unique<BitBtn>(def, id), 0, "BUTTON",
                                    def.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      attach(*control, hwnd);
      auto* button = static_cast<BitBtn*>(control.get());
      if (def.button == ButtonKind::Ok) button->SetGlyph(OkGlyph(context.dpi));
      if (def.button == ButtonKind::Close) button->SetGlyph(CloseGlyph(context.dpi));
      return std::move(control);
    }
    case ControlKind::RichMemo: {
      auto [control, hwnd] = system(std::make_unique<RichMemoControl>(def, id), WS_EX_CLIENTEDGE, "RICHEDIT50W",
                                    ES_MULTILINE | ES_READONLY | ES_NOHIDESEL | ES_AUTOVSCROLL | WS_VSCROLL);
      attach(*control, hwnd);
      // A read-only memo has no use for Tab: let it move the focus on, as
      // in the other controls, rather than keep it in the memo.
      SetWindowSubclass(
          hwnd,
          [](HWND memo, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) -> LRESULT {
            const LRESULT result = DefSubclassProc(memo, message, wparam, lparam);
            if (message == WM_GETDLGCODE) return result & ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
            return result;
          },
          1, 0);
      SendMessageA(hwnd, EM_SETZOOM, 0, 0);
      SendMessageA(hwnd, EM_SETEVENTMASK, 0, ENM_CHANGE);
      return std::move(control);
    }
    case ControlKind::GradientButton: {
      auto control = std::make_unique<GradientButton>(def, id);
      control->Make(kGradientButtonClass, place, visible, context);
      return control;
    }
    case ControlKind::SpeedButton: {
      auto control = std::make_unique<SpeedButton>(def, id);
      control->Make(kSpeedButtonClass, place, visible, context);
      return control;
    }
    case ControlKind::ProgressBar: {
      auto control = std::make_unique<ProgressBarControl>(def, id);
      control->Make(kProgressBarClass, place, visible, context);
      return control;
    }
    case ControlKind::Image: {
      auto control = std::make_unique<PictureControl>(def, id);
      control->Make(kPictureClass, place, visible, context);
      return control;
    }
    case ControlKind::FolderDialog:
      return std::make_unique<Control>(def, id);
  }
  throw std::logic_error("unknown kind of control " + std::string(def.name));
}

void SetProgressRange(Control& bar, int max) { As<ProgressBarControl>(bar)->SetMax(max); }
void SetProgressPosition(Control& bar, int position) { As<ProgressBarControl>(bar)->SetPosition(position); }
void SetPicture(Control& image, const Picture& picture) { As<PictureControl>(image)->Set(picture); }
void SetDocument(Control& memo, std::span<const uint8_t> rtf) { As<RichMemoControl>(memo)->SetDocument(rtf); }
void LoadDocument(Control& memo) { As<RichMemoControl>(memo)->Load(); }

}  // namespace installer::win32
