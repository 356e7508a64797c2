/*
 * Asks the user whether to go on after an error, first through a task dialog, which needs its
 * strings in UTF-16, and through a plain message box if that call fails.
 */
#include "error_report.h"

#include <commctrl.h>

#include <string>

namespace installer::win32 {
namespace {

std::wstring Wide(const std::string& text) {
  // A length of 0 makes MultiByteToWideChar fail, so empty text is answered here. With an explicit
  // length the count has no terminator; the wstring keeps its own.
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

ErrorChoice ShowErrorReport(HWND owner, const std::string& title, const std::string& text) {
  const std::wstring caption = Wide(title);
  const std::wstring content = Wide(text + ".");
  const TASKDIALOG_BUTTON buttons[] = {{IDOK, L"OK"}, {IDABORT, L"Abort"}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = caption.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.cButtons = 2;
  config.pButtons = buttons;
  config.nDefaultButton = IDOK;
  int pressed = IDOK;
  // Escape or the close box yields IDCANCEL, which is not IDABORT and so counts as going on.
  if (SUCCEEDED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr)))
    return pressed == IDABORT ? ErrorChoice::Abort : ErrorChoice::GoOn;
  // Without the task dialog (the common controls 6 not active), a plain box
  // asks the same question.
  const std::string fallback = text + ".\r\n\r\nOK: go on.  Cancel: end the program.";
  // Here Cancel stands for Abort; any other result, even 0 from a box that failed, goes on.
  return MessageBoxA(owner, fallback.c_str(), title.c_str(), MB_OKCANCEL | MB_ICONERROR) == IDCANCEL
             ? ErrorChoice::Abort
             : ErrorChoice::GoOn;
}

}  // namespace installer::win32
