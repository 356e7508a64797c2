#pragma once
// What lies on a path before something is written there: a real folder, a file,
// or a link that would carry the write somewhere else; and whether the system
// takes a name that long at all. Paths follow the rules of path.h.

#include <string_view>

namespace platform {

enum class PathKind {
  kNothing,  // no such name (or it cannot be seen)
  kFolder,   // a real folder
  kLink,     // a symbolic link, whatever it leads to or whether it leads anywhere;
             // on Windows any reparse point, junctions and mount points included
  kOther,    // a file, a device, a pipe...
};

// What `path` itself is: a link at its end is reported, not followed. Links on
// the way to it are followed, so a caller that must not pass through one asks
// about each folder of the path in turn, from the first.
PathKind KindOfPath(std::string_view path);

// Whether the system refuses `path` (relative to the current folder) for its
// length alone: a component longer than the current folder's file system takes,
// or the whole path longer than the system's calls take. On Windows that is the
// full path, current folder included, against MAX_PATH, and for the folders on
// the way MAX_PATH less the 12 that folder creation keeps back.
bool PathTooLong(std::string_view path);

}  // namespace platform
