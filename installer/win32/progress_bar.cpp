// ECProgressBar1: a sunken bar filled from the left with a gradient from the
// menu-highlight colour to the highlight colour, the progress in per cent in
// bold at its centre, and a mark above and below the bar at the progress.

#include "win32_api.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "control_kinds.h"
#include "painted_control.h"

namespace installer::win32 {
namespace {

class ProgressBarControl : public PaintedControl {
 public:
  using PaintedControl::PaintedControl;

  void SetMax(int max) {
    max_ = max;
    Changed();
  }
  void SetPosition(int position) {
    position_ = position;
    Changed();
  }

 protected:
  void FontChanged() override { bold_ = DeriveFont(font_, DEFAULT_QUALITY, FW_BOLD); }

  // Answers where it stands as the system's progress bar does, for programs
  // that read the screen.
  LRESULT Message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == PBM_GETPOS) return position_;
    return PaintedControl::Message(hwnd, message, wparam, lparam);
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
    {
      const GdiBrush brush(CreateSolidBrush(GetSysColor(COLOR_BTNTEXT)));
      const GdiPen pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT)));
      const Selection brush_selection(canvas.dc(), brush.get());
      const Selection pen_selection(canvas.dc(), pen.get());
      const POINT above[] = {{mark_x - half, 0}, {mark_x + half, 0}, {mark_x, half}};
      const POINT below[] = {{mark_x - half, h - 1}, {mark_x + half, h - 1}, {mark_x, h - 1 - half}};
      Polygon(canvas.dc(), above, 3);
      Polygon(canvas.dc(), below, 3);
    }

    // The text in the highlight's own text colour over the filled part and in
    // the window's text colour over the rest, so that it reads on both.
    const int percent = max_ > 0 ? 100 * std::clamp(position_, 0, max_) / max_ : 0;
    const std::string text = std::to_string(percent) + "%";
    const Selection font(canvas.dc(), bold_ ? bold_.get() : font_);
    SetBkMode(canvas.dc(), TRANSPARENT);
    const auto draw = [&](int left, int right, COLORREF colour) {
      if (left >= right) return;
      const GdiRegion clip(CreateRectRgn(left, inner.top, right, inner.bottom));
      SelectClipRgn(canvas.dc(), clip.get());
      SetTextColor(canvas.dc(), colour);
      RECT box = inner;
      DrawTextA(canvas.dc(), text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SelectClipRgn(canvas.dc(), nullptr);
    };
    draw(inner.left, inner.left + filled, GetSysColor(COLOR_HIGHLIGHTTEXT));
    draw(inner.left + filled, inner.right, GetSysColor(COLOR_WINDOWTEXT));
  }

 private:
  void Changed() {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  }

  int max_ = 100;  // the platform's defaults: 0 to 100, at 0
  int position_ = 0;
  GdiFont bold_;
};

}  // namespace

std::unique_ptr<Control> MakeProgressBar(const ControlDef& def, int id, const ControlContext& context) {
  auto control = std::make_unique<ProgressBarControl>(def, id);
  control->Make(kProgressBarClass, context);
  return control;
}

void SetProgressRange(Control& bar, int max) { As<ProgressBarControl>(bar)->SetMax(max); }
void SetProgressPosition(Control& bar, int position) { As<ProgressBarControl>(bar)->SetPosition(position); }

}  // namespace installer::win32
