/*
 * Creates the windows of the controls painted here, connects each window to its C++ object and
 * turns mouse input into clicks. RegisterControlClasses has to run before Make, because Make names
 * one of the classes it registers. From WM_NCCREATE on, Procedure finds the object in the window's
 * user data and passes messages to its virtual Message. ClickableControl handles the mouse there
 * and leaves the rest to PaintedControl, which has the derived class paint into a Canvas and
 * copies that to the window.
 */
#include "painted_control.h"

#include <windowsx.h>

#include <string>

#include "control_kinds.h"
#include "installer/services.h"

namespace installer::win32 {
namespace {

// The coordinates are read as signed numbers: during a capture the mouse can be left of or above
// the window, which gives negative values. The right and bottom edges count as outside, so in a
// client area 20 wide, x = 19 is inside and x = 20 is not.
bool Inside(HWND hwnd, LPARAM lparam) {
  RECT client;
  GetClientRect(hwnd, &client);
  const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  return PtInRect(&client, point) != FALSE;
}

}  // namespace

void PaintedControl::Make(const char* window_class, const ControlContext& context) {
  const RECT place = Place(def_, context.dpi);
  const DWORD style = def_.visible ? WS_VISIBLE : 0;
  // Messages already arrive during this call, before hwnd_ is assigned; that is why Message takes
  // the window as a parameter.
  hwnd_ = CreateWindowExA(0, window_class, std::string(def_.text).c_str(), style | WS_CHILD, place.left, place.top,
                          place.right - place.left, place.bottom - place.top, context.parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), GetModuleHandleA(nullptr), this);
  if (!hwnd_) throw PlatformError("Unable to create the control " + std::string(def_.name));
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(context.font), FALSE);
}

LRESULT CALLBACK PaintedControl::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<PaintedControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, message, wparam, lparam);
  // The last message a window gets. Clearing both links keeps the object from using a dead handle
  // and the window from reaching the object.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  return self->Message(hwnd, message, wparam, lparam);
}

LRESULT PaintedControl::Message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // Claims the background as erased, which avoids a flicker before WM_PAINT copies the finished
    // picture.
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
        // GDI may still hold drawing calls in its batch; they must reach the canvas before it is
        // copied.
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
      // The default handling stores the new text or state first, so that the repaint shows it.
      const LRESULT result = DefWindowProcA(hwnd, message, wparam, lparam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT ClickableControl::Message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEMOVE: {
      const bool inside = Inside(hwnd, lparam);
      // A tracking request ends with the WM_MOUSELEAVE it delivers, so each new entry has to ask
      // again.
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
      // Decided before SetStates clears pressed_. The capture is released before the parent hears
      // of the click, since its handler may open another window that needs the mouse.
      const bool click = pressed_ && Inside(hwnd, lparam);
      SetStates(hwnd, Inside(hwnd, lparam), false);
      if (GetCapture() == hwnd) ReleaseCapture();
      if (click)
        SendMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id_, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
    // Losing the capture to another window cancels the press, so a later release is no click.
    case WM_CAPTURECHANGED:
      SetStates(hwnd, hover_, false);
      return 0;
  }
  return PaintedControl::Message(hwnd, message, wparam, lparam);
}

void ClickableControl::SetStates(HWND hwnd, bool hover, bool pressed) {
  if (hover == hover_ && pressed == pressed_) return;
  hover_ = hover;
  pressed_ = pressed;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// With CS_DBLCLKS the second press of a quick pair arrives as WM_LBUTTONDBLCLK, which
// ClickableControl treats like any other press.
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

}  // namespace installer::win32
