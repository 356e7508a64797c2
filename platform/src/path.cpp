/*
 * Turns a path as given into one the file system can find, and splits, joins and tests paths.
 * Outside Windows, ResolvePath makes backslashes into slashes and matches existing names whatever
 * their letter case; both existence tests go through it first. The splitting and joining functions
 * work on the text alone and never touch the disk.
 */
#include "platform/path.h"

#include "folder_names.h"
#include "platform/ascii.h"

#include <sys/stat.h>

#include <string>

namespace platform {

namespace {

#ifndef _WIN32
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}
#endif

}  // namespace

std::string ResolvePath(std::string_view path) {
#ifdef _WIN32
  return std::string(path);
#else
  std::string given(path);
  for (char& c : given) {
    if (c == '\\') c = '/';
  }
  // An exact spelling wins and costs a single stat. The empty path must also leave here, since
  // given[0] is read below.
  if (given.empty() || Exists(given)) return given;

  // Walk the components, replacing each that exists under another case. Once a
  // component is missing, nothing below it can exist, so the rest stays as given.
  std::string resolved;
  std::size_t pos = 0;
  if (given[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  bool searching = true;
  // A trailing slash leaves one empty last component: "a/" runs with pos 0, then 2, adds nothing
  // the second time and stops at 3.
  while (pos <= given.size()) {
    std::size_t next = given.find('/', pos);
    if (next == std::string::npos) next = given.size();
    std::string_view component(given.data() + pos, next - pos);
    std::string piece(component);
    if (searching && !component.empty() && component != "." && component != "..") {
      std::string candidate = resolved + piece;
      if (!Exists(candidate)) {
        // Here resolved is empty or ends in '/', the form FindIgnoringCase requires of its folder.
        std::string match = detail::FindIgnoringCase(resolved, component);
        if (match.empty()) {
          searching = false;
        } else {
          piece = match;
        }
      }
    }
    resolved += piece;
    if (next < given.size()) resolved += '/';
    pos = next + 1;
  }
  return resolved;
#endif
}

// The result is a view into the caller's text, so it must not outlive it. "a/b/name" has cut 4 and
// gives "a/b"; a bare "name" gives an empty view.
std::string_view DirectoryPart(std::string_view path) {
  std::size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  if (cut == 0) return {};
  // Keep a lone root separator ("/name" lives in "/").
  return cut == 1 ? path.substr(0, 1) : path.substr(0, cut - 1);
}

std::string_view FileNamePart(std::string_view path) {
  std::size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  return path.substr(cut);
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  if (!joined.empty() && !IsSeparator(joined.back())) joined += kPreferredSeparator;
  joined += name;
  return joined;
}

bool FileExists(std::string_view path) {
  struct stat st;
  return ::stat(ResolvePath(path).c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
}

bool DirectoryExists(std::string_view path) {
  struct stat st;
  std::string resolved = ResolvePath(path);
#ifdef _WIN32
  // The C runtime's stat refuses a folder written with a trailing separator.
  while (resolved.size() > 1 && IsSeparator(resolved.back()) && resolved[resolved.size() - 2] != ':') {
    resolved.pop_back();
  }
#endif
  return ::stat(resolved.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

}  // namespace platform
