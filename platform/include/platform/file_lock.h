#pragma once
// One writer at a time per file, between processes. The lock belongs to the file
// itself, not to the spelling of its path: "ARCH.VIV", "arch.viv" and
// "sub\..\arch.viv" name one lock. It ends with the process, however that ends.

#include <string_view>

namespace platform {

class FileLock {
 public:
  enum class Result {
    kLocked,  // this object holds the lock
    kBusy,    // another holder kept it for the whole wait
    kFailed,  // the file cannot be locked (missing, or no locking here); nothing is held
  };

  FileLock() = default;
  ~FileLock() { Unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the existing file at `path`, retrying for up to `wait_ms` milliseconds
  // while someone else holds it. A lock held before is released first.
  Result Lock(std::string_view path, int wait_ms);

  // For a holder about to rename `replacement` over the locked file: the lock
  // then stays with the new file, so that nobody slips in between. The old file
  // stays locked as well until Unlock.
  bool KeepAcross(std::string_view replacement);

  void Unlock();
  bool IsLocked() const { return held_; }

 private:
  bool held_ = false;
#ifdef _WIN32
  void* mutex_ = nullptr;
#else
  int fd_ = -1;
  int previous_fd_ = -1;
#endif
};

}  // namespace platform
