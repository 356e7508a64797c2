#pragma once
// The lock on a pack file that every tool of ours takes before it changes or
// reads an archive (platform::FileLock, ImpBIG's too), so that runs of gfxpak
// and ImpBIG on one file never lose each other's changes: a rewrite holds it
// from before it reads the pack until its new file has the pack's name, a
// reader while it reads the file.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_lock.h"

namespace gfxpak {

class PackLock {
 public:
  // Locks the file `path` names, when it names a file, waiting for another
  // holder as ImpBIG waits. A holder that keeps it for the whole wait is the
  // fatal error "%s is being changed by another program - try again later"
  // (the path as given), before anything is changed. A file that cannot be
  // locked at all (a medium without locking) is used unlocked, as ever. The
  // thread that holds a file's lock gets it again at once, so a command that
  // locks its pack may read and rewrite it through code that locks it too.
  explicit PackLock(const std::string& path);

  // Just before the new file `replacement` is renamed over the locked one: the
  // lock then stays with the pack under its new content.
  void KeepAcross(const std::string& replacement);

  // False when the file was used unlocked: a run without the lock cannot know
  // that nobody else is writing beside the pack.
  bool IsHeld() const { return lock_.IsLocked(); }

 private:
  platform::FileLock lock_;
};

// How long PackLock waits; platform::kFileLockWaitMs unless a test, which
// cannot spare that long for a file it holds, sets a shorter wait.
void SetPackLockWaitMs(int ms);

}  // namespace gfxpak
