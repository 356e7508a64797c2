#pragma once
// How the backup writes and compares the paths it records: shared by the
// manifest's reader (which refuses a path listed twice) and the backup set.

#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace installer::backup_paths {

// The path as it is written down: runs of separators as one (the installation
// addresses the documents folder with two), except the two of a network path.
inline std::string NormalPath(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i] == '/' ? '\\' : path[i];
    if (c == '\\' && !out.empty() && out.back() == '\\' && i != 1) continue;
    out += c;
  }
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

// Windows compares names without regard to letter case.
inline std::string PathKey(std::string_view path) { return platform::ToLowerAscii(NormalPath(path)); }

}  // namespace installer::backup_paths
