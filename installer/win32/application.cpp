#include "application.h"

#include <commctrl.h>
#include <objbase.h>

#include "error_report.h"
#include "installer/services.h"

namespace installer::win32 {

Application& TheApplication() {
  static Application application;
  return application;
}

void Application::Initialize() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // The folder dialog is a COM object, and the shell prefers its callers in a
  // single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // The release notes' memo is the rich-edit control of this library.
  if (!LoadLibraryA("Msftedit.dll")) ShowException(PlatformError("Unable to load Msftedit.dll"));
  RegisterControlClasses();
}

void Application::Run() {
  if (!main_ || !main_->Handle()) return;
  main_->Show();
  while (!terminated_) HandleOne();
}

void Application::HandleOne() {
  MSG message;
  const BOOL got = GetMessageA(&message, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    terminated_ = true;
    return;
  }
  Dispatch(message);
}

void Application::ProcessMessages() {
  MSG message;
  while (!terminated_ && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated_ = true;
      break;
    }
    Dispatch(message);
  }
}

// Keys for a form go through the dialog manager first: Tab and the arrows move
// the focus, Enter presses the default button.
bool Application::Dispatch(MSG& message) {
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (root && IsForm(root) && IsDialogMessageA(root, &message)) return true;
  TranslateMessage(&message);
  DispatchMessageA(&message);
  return true;
}

bool Application::IsForm(HWND hwnd) const {
  for (const auto& form : forms_)
    if (form->Handle() == hwnd) return true;
  return false;
}

std::vector<HWND> Application::FormWindows() const {
  std::vector<HWND> windows;
  for (const auto& form : forms_)
    if (form->Handle()) windows.push_back(form->Handle());
  return windows;
}

std::string Application::Title() const {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path, length < MAX_PATH ? length : 0);
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

void Application::ShowException(const std::exception& error) {
  HWND owner = GetActiveWindow();
  if (!owner && main_) owner = main_->Handle();
  if (ShowErrorReport(owner, Title(), error.what()) == ErrorChoice::Abort) ExitProcess(1);
}

}  // namespace installer::win32
