// TBitBtn: a system push button with our glyph beside its caption.

#include <algorithm>
#include <vector>

#include "control_kinds.h"
#include "drawing.h"

namespace installer::win32 {
namespace {

// A 16 x 16 glyph (scaled) with an alpha channel, drawn by `paint` on a black
// ground; what it paints is opaque, the rest transparent.
template <typename Paint>
HICON MakeGlyph(int dpi, Paint paint) {
  const int size = Scaled(16, dpi);
  // A null window gives the screen's DC, so the canvas and the icon's bitmap are made to suit the
  // display.
  const WindowDc screen(nullptr);
  Canvas canvas(screen.get(), size, size);
  if (!canvas.ok()) return nullptr;
  canvas.Fill(0, 0, size, size, RGB(0, 0, 0));
  paint(canvas.dc(), [&](int v) { return Scaled(v, dpi); });
  // GDI may hold drawing calls back in a batch; they must be carried out before the pixels are
  // read below.
  GdiFlush();
  // The icon's own bitmap, opaque where something was painted.
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, so row y begins at y * size, as the loop
  // assumes.
  info.bmiHeader = {sizeof info.bmiHeader, size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const GdiBitmap colour(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour) return nullptr;
  auto* out = static_cast<uint32_t*>(bits);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint32_t p = canvas.At(x, y) & 0xFFFFFF;
      // Black means unpainted, so a glyph cannot use pure black. The tick's green, 0x009600,
      // becomes 0xFF009600; a pixel of 0 stays fully transparent.
      out[y * size + x] = p ? (p | 0xFF000000u) : 0;
    }
  // Rows of a one-bit bitmap are padded to 16 bits: a size of 16 takes 2 bytes a row, a size of 20
  // takes 4. The mask is all zero because the alpha channel carries the transparency.
  std::vector<uint8_t> zeros(static_cast<std::size_t>((size + 15) / 16 * 2) * size, 0);
  const GdiBitmap mask(CreateBitmap(size, size, 1, 1, zeros.data()));
  // CreateIconIndirect copies both bitmaps, so they can be freed on return; the caller owns the
  // icon.
  ICONINFO parts{TRUE, 0, 0, mask.get(), colour.get()};
  return CreateIconIndirect(&parts);
}

HICON OkGlyph(int dpi) {
  return MakeGlyph(dpi, [](HDC dc, auto s) {
    const GdiPen pen(CreatePen(PS_SOLID, std::max(2, s(2)), RGB(0, 150, 0)));
    const Selection pen_selection(dc, pen.get());
    const POINT tick[] = {{s(2), s(8)}, {s(6), s(12)}, {s(14), s(3)}};
    Polyline(dc, tick, 3);
  });
}

HICON CloseGlyph(int dpi) {
  return MakeGlyph(dpi, [](HDC dc, auto s) {
    // A door standing open a little, with its knob.
    const GdiBrush wood(CreateSolidBrush(RGB(160, 96, 40)));
    const GdiPen edge(CreatePen(PS_SOLID, 1, RGB(96, 56, 20)));
    const Selection wood_selection(dc, wood.get());
    const Selection edge_selection(dc, edge.get());
    const POINT door[] = {{s(4), s(2)}, {s(12), s(1)}, {s(12), s(15)}, {s(4), s(14)}};
    Polygon(dc, door, 4);
    const GdiBrush brass(CreateSolidBrush(RGB(240, 200, 60)));
    const Selection brass_selection(dc, brass.get());
    Ellipse(dc, s(9), s(7), s(11), s(9));
  });
}

class BitBtn : public Control {
 public:
  using Control::Control;
  // The button does not free an icon set with BM_SETIMAGE, so its owner does.
  ~BitBtn() override {
    if (glyph_) DestroyIcon(glyph_);
  }

  // The window must exist before the glyph is sent to it. Other button kinds keep just their
  // caption.
  void Make(const ControlContext& context) {
    hwnd_ = CreateSystemWindow(def_, id_, context, 0, "BUTTON", def_.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (def_.button == ButtonKind::Ok) SetGlyph(OkGlyph(context.dpi));
    if (def_.button == ButtonKind::Close) SetGlyph(CloseGlyph(context.dpi));
  }

 private:
  void SetGlyph(HICON glyph) {
    glyph_ = glyph;
    // If the glyph could not be made, the button still works with its caption alone.
    if (glyph_) SendMessageA(hwnd_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glyph_));
  }

  HICON glyph_ = nullptr;
};

}  // namespace

std::unique_ptr<Control> MakeBitBtn(const ControlDef& def, int id, const ControlContext& context) {
  auto control = std::make_unique<BitBtn>(def, id);
  control->Make(context);
  return control;
}

}  // namespace installer::win32
