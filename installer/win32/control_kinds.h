#pragma once
// How MakeControl makes each kind of control. A kind that is more than a plain
// system window keeps its class and its maker in a source file of its own.

#include "win32_api.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "controls.h"

namespace installer::win32 {

// The control's place on its form, scaled to the form's pixel density.
RECT Place(const ControlDef& def, int dpi);

// A window of one of the system's control classes at the control's place,
// visible and a tab stop as the definition says, in the form's font. Throws
// PlatformError when the window cannot be made.
HWND CreateSystemWindow(const ControlDef& def, int id, const ControlContext& context, DWORD ex_style,
                        const char* window_class, DWORD style);

std::unique_ptr<Control> MakeBitBtn(const ControlDef& def, int id, const ControlContext& context);
std::unique_ptr<Control> MakeRichMemo(const ControlDef& def, int id, const ControlContext& context);
std::unique_ptr<Control> MakeGradientButton(const ControlDef& def, int id, const ControlContext& context);
std::unique_ptr<Control> MakeSpeedButton(const ControlDef& def, int id, const ControlContext& context);
std::unique_ptr<Control> MakeProgressBar(const ControlDef& def, int id, const ControlContext& context);
std::unique_ptr<Control> MakePicture(const ControlDef& def, int id, const ControlContext& context);

// The control as the kind that a form's request needs; throws std::logic_error
// when it is of another kind.
template <typename T>
T* As(Control& control) {
  auto* typed = dynamic_cast<T*>(&control);
  if (!typed) throw std::logic_error("control " + std::string(control.def().name) + " is of another kind");
  return typed;
}

}  // namespace installer::win32
