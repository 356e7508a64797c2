#include "platform/file_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/path.h"

namespace platform {

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(20);

}  // namespace

#ifdef _WIN32

namespace {

// The file's full, long, final name in upper case: what Windows itself treats as
// the same file whatever the spelling (short names, case, "..", trailing dots).
std::wstring Identity(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  wchar_t buffer[4096];
  DWORD length = GetFinalPathNameByHandleW(h, buffer, static_cast<DWORD>(std::size(buffer)), FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (length == 0 || length >= std::size(buffer)) {
    // Without the final name: the full long name, which covers all but links.
    std::wstring wide(path.begin(), path.end());
    wchar_t full[4096];
    length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    if (length == 0 || length >= std::size(full)) return {};
    length = GetLongPathNameW(full, buffer, static_cast<DWORD>(std::size(buffer)));
    if (length == 0 || length >= std::size(buffer)) return {};
  }
  std::wstring name(buffer, length);
  CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

}  // namespace

// A named mutex per file: no handle on the file stays open, so the holder can
// still rename a new file over it, and Windows releases it for a process that dies.
FileLock::Result FileLock::Lock(std::string_view path, int wait_ms) {
  Unlock();
  const std::wstring identity = Identity(std::string(path));
  if (identity.empty()) return Result::kFailed;
  uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : identity) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ull;
  }
  char name[64];
  std::snprintf(name, sizeof name, "Local\\morvu-file-lock-%016llx", static_cast<unsigned long long>(hash));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) return Result::kFailed;
  const DWORD waited = WaitForSingleObject(mutex, wait_ms < 0 ? 0 : static_cast<DWORD>(wait_ms));
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT ? Result::kBusy : Result::kFailed;
  }
  mutex_ = mutex;
  held_ = true;
  return Result::kLocked;
}

// The lock follows the name, which the replacement takes over.
bool FileLock::KeepAcross(std::string_view) { return held_; }

void FileLock::Unlock() {
  if (mutex_ != nullptr) {
    ReleaseMutex(static_cast<HANDLE>(mutex_));
    CloseHandle(static_cast<HANDLE>(mutex_));
    mutex_ = nullptr;
  }
  held_ = false;
}

#else

namespace {

// The files this process has flock'ed: one descriptor each, shared by the
// FileLock objects of the thread that took it.
struct Holding {
  unsigned long long id;
  unsigned long long device;
  unsigned long long inode;
  std::thread::id owner;
  int fd;
  int count;
};

std::mutex& HoldingsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Holding>& Holdings() {
  static std::vector<Holding> holdings;
  return holdings;
}

bool KeyOf(int fd, unsigned long long& device, unsigned long long& inode) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  device = static_cast<unsigned long long>(st.st_dev);
  inode = static_cast<unsigned long long>(st.st_ino);
  return true;
}

bool SameFile(int fd, const std::string& path) {
  struct stat open_file;
  struct stat named;
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

}  // namespace

// Again at once for a thread that has it, else by flock. `fd` is closed in any
// case, or kept by the holdings.
int FileLock::Take(int fd) {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (!KeyOf(fd, device, inode)) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  static unsigned long long next_id = 0;
  std::lock_guard<std::mutex> guard(HoldingsMutex());
  for (Holding& h : Holdings()) {
    if (h.device == device && h.inode == inode && h.owner == std::this_thread::get_id()) {
      ++h.count;
      ::close(fd);
      holdings_.push_back(h.id);
      held_ = true;
      return 0;
    }
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  Holdings().push_back({++next_id, device, inode, std::this_thread::get_id(), fd, 1});
  holdings_.push_back(next_id);
  held_ = true;
  return 0;
}

// flock on the file itself: the inode is the identity. A holder may replace the
// file by renaming; a waiter that then gets the old inode's lock sees that the
// name now leads elsewhere and starts again.
FileLock::Result FileLock::Lock(std::string_view path, int wait_ms) {
  Unlock();
  const std::string resolved = ResolvePath(path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms < 0 ? 0 : wait_ms);
  for (;;) {
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result::kFailed;
    const int probe = ::dup(fd);  // to check the name once the lock is taken
    if (probe < 0) {
      ::close(fd);
      return Result::kFailed;
    }
    const int error = Take(fd);
    if (error == 0) {
      const bool same = SameFile(probe, resolved);
      ::close(probe);
      if (same) return Result::kLocked;
      Unlock();
      continue;
    }
    ::close(probe);
    if (error != EWOULDBLOCK && error != EINTR) return Result::kFailed;
    if (std::chrono::steady_clock::now() >= deadline) return Result::kBusy;
    std::this_thread::sleep_for(kRetryPause);
  }
}

bool FileLock::KeepAcross(std::string_view replacement) {
  if (!held_) return false;
  const std::string resolved = ResolvePath(replacement);
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 && Take(fd) == 0;
}

void FileLock::Unlock() {
  if (!holdings_.empty()) {
    std::lock_guard<std::mutex> guard(HoldingsMutex());
    std::vector<Holding>& holdings = Holdings();
    for (unsigned long long id : holdings_) {
      for (std::size_t i = 0; i < holdings.size(); ++i) {
        if (holdings[i].id != id) continue;
        if (--holdings[i].count == 0) {
          ::close(holdings[i].fd);
          holdings.erase(holdings.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      }
    }
    holdings_.clear();
  }
  held_ = false;
}

#endif

}  // namespace platform
