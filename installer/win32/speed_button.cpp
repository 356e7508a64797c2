// SpeedButton1: flat until the mouse is over it, with a folder glyph drawn
// here in a normal and a greyed form.

#include "control_kinds.h"
#include "painted_control.h"

namespace installer::win32 {
namespace {

class SpeedButton : public ClickableControl {
 public:
  using ClickableControl::ClickableControl;

 protected:
  // Hover and press show only while the control is enabled. A press dragged off the button keeps
  // pressed_ but loses hover_, so the button goes flat again, matching the release there that
  // would not click.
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
    // Centres the glyph: with a width of 24 and a size of 16 it starts at 4, or at 5 while
    // pressed, which makes it move with the sunken frame.
    DrawFolder(canvas.dc(), (w - size) / 2 + shift, (h - size) / 2 + shift, dpi, enabled);
  }

 private:
  static void DrawFolder(HDC dc, int left, int top, int dpi, bool enabled) {
    // Maps a point of the glyph's own grid, 16 units a side, to device pixels, so the shape grows
    // with the resolution.
    const auto at = [&](int x, int y) { return POINT{left + Scaled(x, dpi), top + Scaled(y, dpi)}; };
    const COLORREF outline = enabled ? RGB(138, 102, 16) : RGB(128, 128, 128);
    const COLORREF back = enabled ? RGB(214, 160, 32) : RGB(176, 176, 176);
    const COLORREF front = enabled ? RGB(250, 204, 80) : RGB(208, 208, 208);
    const GdiPen pen(CreatePen(PS_SOLID, 1, outline));
    const Selection pen_selection(dc, pen.get());

    // Each selection is declared after its brush or pen and so ends before it; GDI does not delete
    // an object that is still selected.
    const GdiBrush back_brush(CreateSolidBrush(back));
    const Selection back_selection(dc, back_brush.get());
    const POINT tab[] = {at(1, 3), at(6, 3), at(8, 5), at(14, 5), at(14, 13), at(1, 13)};
    Polygon(dc, tab, 6);

    const GdiBrush front_brush(CreateSolidBrush(front));
    const Selection front_selection(dc, front_brush.get());
    // Drawn last, over the lower part of the back, whose tab and upper edge stay visible.
    const POINT body[] = {at(3, 7), at(15, 7), at(13, 13), at(1, 13)};
    Polygon(dc, body, 4);
  }
};

}  // namespace

std::unique_ptr<Control> MakeSpeedButton(const ControlDef& def, int id, const ControlContext& context) {
  auto control = std::make_unique<SpeedButton>(def, id);
  control->Make(kSpeedButtonClass, context);
  return control;
}

}  // namespace installer::win32
