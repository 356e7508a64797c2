#include "gfxpak/pack_lock.h"

#include "gfxpak/fatal.h"
#include "platform/file.h"

namespace gfxpak {

namespace {

int lock_wait_ms = platform::kFileLockWaitMs;

}  // namespace

PackLock::PackLock(const std::string& path) {
  // Only a file: opening a pipe to lock it would wait for a writer.
  if (!platform::IsRegularFile(path)) return;
  if (lock_.Lock(path, lock_wait_ms) == platform::FileLock::Result::kBusy) {
    Fatal("%s is being changed by another program - try again later", path.c_str());
  }
}

void PackLock::KeepAcross(const std::string& replacement) {
  if (lock_.IsLocked()) lock_.KeepAcross(replacement);
}

void SetPackLockWaitMs(int ms) { lock_wait_ms = ms; }

}  // namespace gfxpak
