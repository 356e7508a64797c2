#pragma once
// Paths as the tools were designed to see them: on Windows. Both '\' and '/'
// separate components on both platforms (the scripts pass "gamedata\players.viv"),
// and an existing file or folder is found whatever the letter case of each
// component (the scripts call "impbig" for IMPBIG.EXE and name "FACES.viv").

#include <string>
#include <string_view>

namespace platform {

inline constexpr char kPreferredSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path the operating system should be given. On Linux: backslashes become
// slashes and each component that exists under another letter case is replaced
// by the name on disk (an exact match wins); components that do not exist keep
// the case given, so new files are created as named. On Windows the system does
// all of this itself and the path is returned unchanged.
std::string ResolvePath(std::string_view path);

// The folder part of a path (without the trailing separator), "" when there is
// none, and the last component.
std::string_view DirectoryPart(std::string_view path);
std::string_view FileNamePart(std::string_view path);

// `dir` and `name` joined with one separator (none added after an empty `dir`
// or one that already ends in a separator).
std::string JoinPath(std::string_view dir, std::string_view name);

bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);

}  // namespace platform
