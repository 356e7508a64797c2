#pragma once
// The base of the controls that we paint ourselves, and of those among them
// that are clicked like buttons.

#include "win32_api.h"

#include "controls.h"
#include "drawing.h"

namespace installer::win32 {

inline constexpr const char* kGradientButtonClass = "MorvuGradientButton";
inline constexpr const char* kProgressBarClass = "MorvuProgressBar";
inline constexpr const char* kSpeedButtonClass = "MorvuSpeedButton";
inline constexpr const char* kPictureClass = "MorvuPicture";

// The window procedure finds its object through the window's user data.
class PaintedControl : public Control {
 public:
  using Control::Control;

  // Makes the window at the control's place, visible as the definition says,
  // in the form's font. Throws PlatformError when it cannot be made.
  void Make(const char* window_class, const ControlContext& context);

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  virtual void Paint(Canvas& canvas) = 0;
  virtual LRESULT Message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  virtual void FontChanged() {}

  HFONT font_ = nullptr;
};

// Hover is followed with TrackMouseEvent, a press captures the mouse, and the
// click is reported when the button is released over it, as the system's
// buttons do.
class ClickableControl : public PaintedControl {
 public:
  using PaintedControl::PaintedControl;

 protected:
  LRESULT Message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

  bool hover_ = false;
  bool pressed_ = false;

 private:
  void SetStates(HWND hwnd, bool hover, bool pressed);
};

}  // namespace installer::win32
