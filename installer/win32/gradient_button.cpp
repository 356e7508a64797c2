// BCButton1: two vertical gradients, the first over the top 35 %, a dark
// border with a translucent light line inside it, and a white caption over a
// soft shadow.

#include <algorithm>
#include <string>
#include <vector>

#include "control_kinds.h"
#include "painted_control.h"

namespace installer::win32 {
namespace {

// Repaints the whole face from the current pressed_ and hover_ state each time; the only thing
// kept between paints is the caption font, derived again in FontChanged.
class GradientButton : public ClickableControl {
 public:
  using ClickableControl::ClickableControl;

 protected:
  void FontChanged() override { caption_font_ = DeriveFont(font_, CLEARTYPE_QUALITY, 0); }

  void Paint(Canvas& canvas) override {
    struct Look {
      COLORREF flat, from, to, light;
    };
    static constexpr Look kNormal{RGB(104, 104, 104), RGB(103, 103, 103), RGB(71, 71, 71), RGB(255, 255, 255)};
    static constexpr Look kHover{RGB(118, 118, 118), RGB(117, 117, 117), RGB(81, 81, 81), RGB(255, 255, 255)};
    static constexpr Look kPressed{RGB(92, 92, 92), RGB(91, 91, 91), RGB(62, 62, 62), RGB(0, 0, 0)};
    // The pressed look needs the pointer over the button as well, so dragging off while holding
    // shows the normal look again.
    const Look& look = pressed_ && hover_ ? kPressed : hover_ ? kHover : kNormal;

    const int w = canvas.width();
    const int h = canvas.height();
    // Rounds 35 % of the height to the nearest row: a height of 40 gives (1400 + 50) / 100 = 14,
    // so rows 0 to 13 are the upper part.
    const int split = (h * 35 + 50) / 100;
    canvas.Fill(0, 0, w, split, look.flat);
    // The last row gets exactly look.to: with height 40 and split 14, row 39 is step 25 of 25.
    // When only one row is left, steps is 0 and Mix returns look.from.
    for (int y = split; y < h; ++y) canvas.Fill(0, y, w, y + 1, Mix(look.from, look.to, y - split, h - split - 1));

    // The light line lies just inside the border, at 100 of 255 opacity.
    for (int x = 1; x < w - 1; ++x) {
      canvas.Blend(x, 1, look.light, 100);
      canvas.Blend(x, h - 2, look.light, 100);
    }
    // Starts at 2 and stops before h - 2 because the horizontal lines already cover the corners;
    // blending those twice would make them stand out.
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
    // The shadow goes in before the caption, which would otherwise be darkened by it.
    DrawShadow(canvas, caption, box);
    const Selection font(canvas.dc(), caption_font_ ? caption_font_.get() : font_);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), RGB(255, 255, 255));
    DrawTextA(canvas.dc(), caption.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }

 private:
  // The caption's shadow: the text's coverage drawn apart, blurred over a
  // radius of 2 pixels, and laid in black one pixel right of and below the text.
  void DrawShadow(Canvas& canvas, const std::string& caption, RECT box) {
    const int w = canvas.width();
    const int h = canvas.height();
    Canvas mask(canvas.dc(), w, h);
    // Without a mask only the shadow is lost; Paint still draws the caption.
    if (!mask.ok()) return;
    mask.Fill(0, 0, w, h, RGB(0, 0, 0));
    {
      // Plain antialiasing gives grey edges with equal channels, so one byte per pixel can serve
      // as coverage; ClearType would colour them. The inner scope deselects the font before
      // deleting it.
      const GdiFont smooth = DeriveFont(font_, ANTIALIASED_QUALITY, 0);
      const Selection font(mask.dc(), smooth.get());
      SetBkMode(mask.dc(), TRANSPARENT);
      SetTextColor(mask.dc(), RGB(255, 255, 255));
      OffsetRect(&box, 1, 1);
      DrawTextA(mask.dc(), caption.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // GDI may batch the text output, so it must be finished before At reads the mask's pixels.
    GdiFlush();

    constexpr int kRadius = 2;
    std::vector<int> coverage(static_cast<std::size_t>(w) * h), across(coverage.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) coverage[static_cast<std::size_t>(y) * w + x] = mask.At(x, y) & 0xFF;
    // The blur runs in two passes, rows into across and then columns, which gives the same square
    // average as a 5 by 5 window with far fewer additions.
    const int span = 2 * kRadius + 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = -kRadius; k <= kRadius; ++k)
          if (x + k >= 0 && x + k < w) sum += coverage[static_cast<std::size_t>(y) * w + x + k];
        // Neighbours outside the canvas count as 0 but the divisor stays 5, so the shadow thins
        // out at the edges.
        across[static_cast<std::size_t>(y) * w + x] = sum / span;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = -kRadius; k <= kRadius; ++k)
          if (y + k >= 0 && y + k < h) sum += across[static_cast<std::size_t>(y + k) * w + x];
        // Doubling strengthens the blurred shadow, and the cap keeps alpha within 255. A tall
        // stroke one pixel wide at 255 becomes 51 across five columns, then 2 * 255 / 5 = 102.
        canvas.Blend(x, y, RGB(0, 0, 0), std::min(255, 2 * sum / span));
      }
  }

  GdiFont caption_font_;
};

}  // namespace

std::unique_ptr<Control> MakeGradientButton(const ControlDef& def, int id, const ControlContext& context) {
  auto control = std::make_unique<GradientButton>(def, id);
  control->Make(kGradientButtonClass, context);
  return control;
}

}  // namespace installer::win32
