#pragma once
// Symbolic links for the tests of files reached through one. Windows lets only
// some accounts (administrators, or developer mode) make them; a test that
// cannot make one skips with the reason.

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/file.h"

namespace testing_support {

// Makes `link` a symbolic link to the file `target` (as written: relative to
// the link's folder, or absolute). False, with the reason in `why`, when the
// system does not let this account make one.
inline bool MakeSymbolicLink(const std::string& target, const std::string& link, std::string& why) {
#ifdef _WIN32
  std::string windows_target = target;
  for (char& c : windows_target) {
    if (c == '/') c = '\\';
  }
  // 2: SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, for developer mode.
  if (!CreateSymbolicLinkA(link.c_str(), windows_target.c_str(), 0x2) &&
      !CreateSymbolicLinkA(link.c_str(), windows_target.c_str(), 0)) {
    why = "symbolic links cannot be made here (error " + std::to_string(GetLastError()) +
          "): Windows allows them only to administrators or in developer mode";
    return false;
  }
#else
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    why = "symbolic links cannot be made here";
    return false;
  }
#endif
  if (!platform::IsSymbolicLink(link)) {
    why = "the system said it made a symbolic link but made none (as Wine does)";
    return false;
  }
  return true;
}

}  // namespace testing_support
