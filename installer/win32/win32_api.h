#pragma once
// The system's headers as the front end uses them. They name ANSI/wide pairs
// through macros (CreateFile for CreateFileA...) that would rename the
// installer services' own members, so those three go; the front end calls the
// ANSI functions by their full names.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#undef CreateFile
#undef MessageBox
#undef ShellExecute
