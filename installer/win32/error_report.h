#pragma once
// The box that reports an error no handler dealt with.

#include "win32_api.h"

#include <string>

namespace installer::win32 {

enum class ErrorChoice { GoOn, Abort };

// Shows `text` (a full stop is added) in an error box titled `title` with the
// buttons OK and Abort, owned by `owner`.
ErrorChoice ShowErrorReport(HWND owner, const std::string& title, const std::string& text);

}  // namespace installer::win32
