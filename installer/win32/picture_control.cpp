// Image1: the picture resampled to the control once, then copied as it is.

#include <algorithm>

#include "control_kinds.h"
#include "painted_control.h"

namespace installer::win32 {
namespace {

class PictureControl : public PaintedControl {
 public:
  using PaintedControl::PaintedControl;

  // Resamples to the client area as it is now, so Paint needs no scaling. Without a window the
  // target size is 0 by 0.
  void Set(const Picture& picture) {
    RECT client{};
    if (hwnd_) GetClientRect(hwnd_, &client);
    scaled_ = Resample(picture, client.right, client.bottom);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  }

 protected:
  void Paint(Canvas& canvas) override {
    canvas.Fill(0, 0, canvas.width(), canvas.height(), GetSysColor(COLOR_BTNFACE));
    // The smaller of both sizes bounds the loops, so neither the picture nor the canvas is indexed
    // past its end.
    for (int y = 0; y < std::min(scaled_.height, canvas.height()); ++y)
      for (int x = 0; x < std::min(scaled_.width, canvas.width()); ++x) {
        // Rows follow each other without padding, three bytes a pixel: at width 100, the pixel x =
        // 2, y = 1 starts at (100 + 2) * 3 = 306.
        const uint8_t* p = &scaled_.rgb[(static_cast<std::size_t>(y) * scaled_.width + x) * 3];
        // Red goes into the high byte here, whereas a COLORREF has it in the lowest.
        canvas.At(x, y) = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
      }
  }

 private:
  Picture scaled_;
};

}  // namespace

std::unique_ptr<Control> MakePicture(const ControlDef& def, int id, const ControlContext& context) {
  auto control = std::make_unique<PictureControl>(def, id);
  control->Make(kPictureClass, context);
  return control;
}

void SetPicture(Control& image, const Picture& picture) { As<PictureControl>(image)->Set(picture); }

}  // namespace installer::win32
