#include "platform/path_checks.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <string>

#include "platform/path.h"

namespace platform {

namespace {

// The longest component the file system of the current folder takes.
std::size_t LongestComponent() {
#ifdef _WIN32
  DWORD longest = 0;
  if (GetVolumeInformationA(nullptr, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) && longest > 0) {
    return longest;
  }
#else
  const long longest = ::pathconf(".", _PC_NAME_MAX);
  if (longest > 0) return static_cast<std::size_t>(longest);
#endif
  return 255;
}

#ifdef _WIN32
// The length of `path` made absolute, as the system's calls measure it.
std::size_t FullLength(const std::string& path) {
  char buffer[1];
  const DWORD needed = GetFullPathNameA(path.c_str(), 1, buffer, nullptr);
  // The size asked for counts the closing zero; 0 is a failure, and a path
  // that cannot even be made absolute is taken as too long.
  return needed == 0 ? SIZE_MAX : needed - 1;
}
#endif

}  // namespace

PathKind KindOfPath(std::string_view path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(std::string(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNothing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
  return PathKind::kOther;
#else
  struct stat st;
  if (::lstat(ResolvePath(path).c_str(), &st) != 0) return PathKind::kNothing;
  if (S_ISLNK(st.st_mode)) return PathKind::kLink;
  if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
#endif
}

bool PathTooLong(std::string_view path) {
  const std::size_t longest = LongestComponent();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    if (i - start > longest) return true;
#ifdef _WIN32
    if (i < path.size() && i > start && FullLength(std::string(path.substr(0, i))) >= MAX_PATH - 12) return true;
#endif
    start = i + 1;
  }
#ifdef _WIN32
  return FullLength(std::string(path)) >= MAX_PATH;
#else
  const long longest_path = ::pathconf(".", _PC_PATH_MAX);
  return path.size() >= static_cast<std::size_t>(longest_path > 0 ? longest_path : 4096);
#endif
}

}  // namespace platform
