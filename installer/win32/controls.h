#pragma once
// The controls a window definition can name, made as Win32 windows. The
// system's own classes serve for buttons, edit boxes, lists, labels and the
// rich-text memo; the gradient button, the progress bar, the flat tool button
// and the picture are painted by us, each in a source file of its own.

#include "win32_api.h"

#include <memory>
#include <span>
#include <string>

#include "installer/form_definitions.h"
#include "installer/picture.h"

namespace installer::win32 {

// Geometry and looks shared by the controls of one form.
struct ControlContext {
  HWND parent = nullptr;
  int dpi = 96;
  HFONT font = nullptr;
};

// A control of a form. Clicks and changes reach the form as WM_COMMAND with the
// control's id (BN_CLICKED, EN_CHANGE), from the system's controls and ours alike.
class Control {
 public:
  Control(const ControlDef& def, int id) : def_(def), id_(id) {}
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const ControlDef& def() const { return def_; }
  int id() const { return id_; }
  HWND hwnd() const { return hwnd_; }

  std::string Text() const;
  void SetText(const std::string& text);

 protected:
  friend std::unique_ptr<Control> MakeControl(const ControlDef&, int, const ControlContext&);
  const ControlDef& def_;
  int id_;
  HWND hwnd_ = nullptr;
};

// Makes the control that the definition names, with its place and size scaled
// to the form's pixel density. The folder dialog makes no window.
std::unique_ptr<Control> MakeControl(const ControlDef& def, int id, const ControlContext& context);

// Registers the window classes of the painted controls; once per process.
void RegisterControlClasses();

// What the forms ask of particular kinds; each throws std::logic_error when the
// control is of another kind.
void SetProgressRange(Control& bar, int max);
void SetProgressPosition(Control& bar, int position);
void SetPicture(Control& image, const Picture& picture);

// Hands the memo its rich-text document; it is streamed into the control by
// LoadDocument, which the window calls when it is first shown.
void SetDocument(Control& memo, std::span<const uint8_t> rtf);
void LoadDocument(Control& memo);

}  // namespace installer::win32
