#pragma once
// A window built from its stored definition: the window itself, then every
// control by kind, scaled to the screen's pixel density, with the handlers
// that the definition names bound by name as the form's class declares them.

#include "win32_api.h"

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "controls.h"
#include "gdi_objects.h"
#include "installer/form_definitions.h"

namespace installer::win32 {

class Form {
 public:
  explicit Form(const FormDef& def);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Makes the window, hidden, and its controls, then runs the creation
  // handler. Throws std::logic_error when the definition names a handler that
  // the class does not bind, PlatformError when a window cannot be made.
  void Create(HWND owner);

  void Show();
  void Hide();
  // Shows the window with every other window of the program disabled, until a
  // button with a modal result is clicked or the window is closed; then hides
  // it. Returns the modal result (2, cancel, for the close box).
  int ShowModal();
  // The close box's action: ends a modal showing; otherwise destroys the main
  // window (which ends the program) or hides any other.
  void Close();

  HWND Handle() const { return hwnd_; }
  const FormDef& Definition() const { return def_; }
  Control& Find(std::string_view name) const;  // throws std::logic_error for an unknown name
  int Dpi() const { return dpi_; }

 protected:
  // Binds a handler name of the definition to code; done in the constructor.
  void Bind(std::string_view handler, std::function<void()> code);

  // After the controls are made, before the creation handler: what the stored
  // definition carries besides settings (pictures, documents) goes in here.
  virtual void Loaded() {}
  // Before the window is first shown.
  virtual void FirstShow() {}

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Message(UINT message, WPARAM wparam, LPARAM lparam);
  void Command(int id, int code);
  // Runs a bound handler; an error it raises goes to the application's report.
  void Fire(std::string_view handler);
  void OrderForTabbing();
  HWND FirstTabStop() const;

  const FormDef& def_;
  HWND hwnd_ = nullptr;
  GdiFont font_;
  int dpi_ = 96;
  std::map<std::string_view, std::function<void()>> handlers_;
  std::vector<std::unique_ptr<Control>> controls_;
  HWND focus_ = nullptr;  // the control to refocus when the window is activated again
  bool shown_ = false;
  bool modal_ = false;
  int modal_result_ = 0;
  int running_handlers_ = 0;
  bool close_pending_ = false;
};

}  // namespace installer::win32
