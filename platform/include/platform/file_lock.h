#pragma once
// One writer at a time per file, between processes and threads. The lock belongs
// to the file itself, not to the spelling of its path: "ARCH.VIV", "arch.viv" and
// "sub\..\arch.viv" name one lock. It ends with the process, however that ends.
// A thread that holds a file's lock gets it again at once (as Windows mutexes
// behave), so that code holding an archive open may open it once more.

#include <string_view>
#include <vector>

namespace platform {

// How long a tool waits for another run that is changing the same file before
// it gives up: one rule for every tool, so that a run never refuses an archive
// that a run of another tool would still have waited for.
inline constexpr int kFileLockWaitMs = 8000;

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
  // Takes the lock of the open file `fd`; 0 or the system's error number.
  int Take(int fd);
  std::vector<unsigned long long> holdings_;  // the locked file, and the files that replaced it
#endif
};

}  // namespace platform
