#pragma once
// Finding a name in a folder whatever its letter case means reading the whole
// folder, and a run that writes thousands of new files into one folder (an
// archive unpacked, images extracted) asks about each new name before creating
// it: reading the folder every time makes the run quadratic. So the names of
// the folders looked into lately are kept, checked against the folder's
// identity and change time on every use, and kept up to date as this process
// adds and removes names itself. Linux only; Windows matches names itself.

#ifndef _WIN32

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <string_view>

namespace platform::detail {

// What tells one state of a folder from another. A change made by another
// program within the same tick of the file system's clock as the folder was
// read goes unseen until the folder changes again; that is no worse than the
// program making its change a moment after our question.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

// The name in `folder` ("" for the current one, otherwise ending in '/') equal
// to `name` but for ASCII letter case; empty when there is none.
std::string FindIgnoringCase(const std::string& folder, std::string_view name);

// Made just before this process adds or removes the file or folder at
// `resolved` (a path ResolvePath gave); told afterwards what happened, and only
// when it happened. The kept names of its folder follow the change when they
// were current just before it, and are read again at their next use otherwise.
class FolderChange {
 public:
  explicit FolderChange(const std::string& resolved);
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;

  void Added() { Finish(true); }
  void Removed() { Finish(false); }

 private:
  void Finish(bool added);

  std::string folder_;
  std::string name_;
  bool known_ = false;  // whether before_ holds the folder's state before the change
  Stamp before_;
};

}  // namespace platform::detail

#endif
