/*
 * Turns control definitions into Windows controls and gives access to their text. MakeControl
 * builds list boxes, edits and labels here through CreateSystemWindow, which scales the place,
 * applies the common styles and sets the font, and it passes the richer kinds to their own makers.
 * A control without a window is allowed for: Text then answers from the definition.
 */
#include "controls.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "control_kinds.h"
#include "gdi_objects.h"
#include "installer/services.h"

namespace installer::win32 {

Control::~Control() = default;

std::string Control::Text() const {
  if (!hwnd_) return std::string(def_.text);
  const int length = GetWindowTextLengthA(hwnd_);
  // One more byte than the length, for the terminator that GetWindowTextA writes. The reported
  // length may exceed the real one, so the string is cut to the count actually copied.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(hwnd_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

void Control::SetText(const std::string& text) {
  if (hwnd_) SetWindowTextA(hwnd_, text.c_str());
}

RECT Place(const ControlDef& def, int dpi) {
  const int left = ScaleToDpi(def.left, dpi);
  const int top = ScaleToDpi(def.top, dpi);
  // The size is scaled apart from the position, so controls defined with equal widths stay equal
  // in pixels wherever they stand.
  return RECT{left, top, left + ScaleToDpi(def.width, dpi), top + ScaleToDpi(def.height, dpi)};
}

HWND CreateSystemWindow(const ControlDef& def, int id, const ControlContext& context, DWORD ex_style,
                        const char* window_class, DWORD style) {
  const RECT place = Place(def, context.dpi);
  const DWORD visible = def.visible ? WS_VISIBLE : 0;
  // A negative tab order keeps the control out of the Tab sequence.
  const DWORD tab = def.tab_order >= 0 ? WS_TABSTOP : 0;
  HWND hwnd = CreateWindowExA(ex_style, window_class, std::string(def.text).c_str(), WS_CHILD | visible | tab | style,
                              place.left, place.top, place.right - place.left, place.bottom - place.top,
                              context.parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleA(nullptr), nullptr);
  if (!hwnd) throw PlatformError("Unable to create the control " + std::string(def.name));
  // A new system control draws in the system font until it is told otherwise. FALSE asks for no
  // immediate redraw.
  SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(context.font), FALSE);
  return hwnd;
}

// The caller owns the control returned. Failures come as exceptions: PlatformError when a system
// window cannot be made, std::logic_error for a kind not handled here.
std::unique_ptr<Control> MakeControl(const ControlDef& def, int id, const ControlContext& context) {
  switch (def.kind) {
    case ControlKind::ListBox: {
      auto control = std::make_unique<Control>(def, id);
      HWND hwnd = control->hwnd_ = CreateSystemWindow(def, id, context, WS_EX_CLIENTEDGE, "LISTBOX",
                                                      LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL);
      if (def.item_height > 0) SendMessageA(hwnd, LB_SETITEMHEIGHT, 0, ScaleToDpi(def.item_height, context.dpi));
      // The temporary string supplies the terminator that a string_view lacks, and lives until the
      // list box has copied the text.
      for (std::string_view item : def.items)
        SendMessageA(hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::string(item).c_str()));
      return control;
    }
    case ControlKind::Edit: {
      auto control = std::make_unique<Control>(def, id);
      control->hwnd_ = CreateSystemWindow(def, id, context, WS_EX_CLIENTEDGE, "EDIT",
                                          ES_AUTOHSCROLL | (def.read_only ? ES_READONLY : 0));
      return control;
    }
    case ControlKind::Label: {
      auto control = std::make_unique<Control>(def, id);
      HWND hwnd = control->hwnd_ = CreateSystemWindow(def, id, context, 0, "STATIC", SS_LEFT | SS_NOPREFIX);
      // Labels size themselves to their caption, so that a larger system
      // font does not cut it.
      SIZE extent{};
      {
        const WindowDc dc(hwnd);
        // A fresh DC measures in the system font, so the form's font has to be selected first.
        const Selection font(dc.get(), context.font);
        const std::string caption(def.text);
        GetTextExtentPoint32A(dc.get(), caption.c_str(), static_cast<int>(caption.size()), &extent);
      }
      const RECT place = Place(def, context.dpi);
      // A label grows but never shrinks: a caption of 90 x 13 in a place of 70 x 17 gives 90 x 17.
      if (extent.cx > place.right - place.left || extent.cy > place.bottom - place.top)
        SetWindowPos(hwnd, nullptr, 0, 0, std::max<int>(extent.cx, place.right - place.left),
                     std::max<int>(extent.cy, place.bottom - place.top), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return control;
    }
    case ControlKind::BitBtn:
      return MakeBitBtn(def, id, context);
    case ControlKind::RichMemo:
      return MakeRichMemo(def, id, context);
    case ControlKind::GradientButton:
      return MakeGradientButton(def, id, context);
    case ControlKind::SpeedButton:
      return MakeSpeedButton(def, id, context);
    case ControlKind::ProgressBar:
      return MakeProgressBar(def, id, context);
    case ControlKind::Image:
      return MakePicture(def, id, context);
    case ControlKind::FolderDialog:
      // Has no window of its own on the form, so Text returns the defined text and SetText does
      // nothing.
      return std::make_unique<Control>(def, id);
  }
  throw std::logic_error("unknown kind of control " + std::string(def.name));
}

}  // namespace installer::win32
