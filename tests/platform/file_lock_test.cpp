// One holder per file, whatever the spelling of its path, across a replacing rename.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "platform/file.h"
#include "platform/file_lock.h"
#include "test_support.h"

namespace {

using platform::FileLock;
using testing_support::B;
using testing_support::TempDir;

// Another holder than this thread: a mutex on Windows may be taken again by its owner.
FileLock::Result TryElsewhere(const std::string& path, int wait_ms = 0) {
  return std::async(std::launch::async, [&] {
           FileLock other;
           return other.Lock(path, wait_ms);
         })
      .get();
}

TEST(FileLock, OneHolderPerFileWhateverTheSpelling) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("Arch.viv"), B("a")));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("other.viv"), B("b")));
  // The folder must exist, or the path through sub/.. below would not resolve on a system that
  // walks each component.
  std::filesystem::create_directory(dir.path() / "sub");
  FileLock lock;
  ASSERT_EQ(lock.Lock(dir.Str() + "\\Arch.viv", 0), FileLock::Result::kLocked);
  EXPECT_TRUE(lock.IsLocked());
  EXPECT_EQ(TryElsewhere(dir.Str() + "\\ARCH.VIV"), FileLock::Result::kBusy);
  EXPECT_EQ(TryElsewhere(dir.Str() + "/sub/../arch.viv"), FileLock::Result::kBusy);
  EXPECT_EQ(TryElsewhere(dir.File("other.viv")), FileLock::Result::kLocked);
  // kFailed rather than kBusy sets a missing file apart from one that somebody else holds.
  EXPECT_EQ(TryElsewhere(dir.File("missing.viv")), FileLock::Result::kFailed);
  lock.Unlock();
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_EQ(TryElsewhere(dir.File("arch.VIV")), FileLock::Result::kLocked);
}

TEST(FileLock, TheHoldingThreadGetsItAgain) {
  TempDir dir;
  const std::string p = dir.File("a.viv");
  ASSERT_TRUE(platform::WriteWholeFile(p, B("a")));
  FileLock outer;
  FileLock inner;
  ASSERT_EQ(outer.Lock(p, 0), FileLock::Result::kLocked);
  ASSERT_EQ(inner.Lock(dir.File("A.VIV"), 0), FileLock::Result::kLocked);
  outer.Unlock();
  // The inner lock alone still keeps others out: the file comes free only when the last holder on
  // the thread lets go, here not the first one that took it.
  EXPECT_EQ(TryElsewhere(p), FileLock::Result::kBusy);
  inner.Unlock();
  EXPECT_EQ(TryElsewhere(p), FileLock::Result::kLocked);
}

TEST(FileLock, WaitsForTheHolderToLetGo) {
  TempDir dir;
  const std::string p = dir.File("a.viv");
  ASSERT_TRUE(platform::WriteWholeFile(p, B("a")));
  // The two promises order the threads: `locked` stops the waiter from getting to the file first,
  // and `release` keeps it held until the short wait has run out.
  std::promise<void> locked;
  std::promise<void> release;
  auto holder = std::async(std::launch::async, [&] {
    FileLock lock;
    EXPECT_EQ(lock.Lock(p, 0), FileLock::Result::kLocked);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  FileLock waiter;
  EXPECT_EQ(waiter.Lock(p, 50), FileLock::Result::kBusy);
  // This attempt may begin before or after the release; both must end in kLocked well within 5000
  // ms. The same FileLock is used again after its kBusy result.
  auto later = std::async(std::launch::async, [&] { return waiter.Lock(p, 5000); });
  release.set_value();
  holder.get();
  EXPECT_EQ(later.get(), FileLock::Result::kLocked);
}

TEST(FileLock, StaysWithTheFileRenamedOverTheLockedOne) {
  TempDir dir;
  const std::string p = dir.File("a.viv");
  const std::string replacement = dir.File("~a.viv");
  ASSERT_TRUE(platform::WriteWholeFile(p, B("old")));
  ASSERT_TRUE(platform::WriteWholeFile(replacement, B("new")));
  FileLock lock;
  ASSERT_EQ(lock.Lock(p, 0), FileLock::Result::kLocked);
  // KeepAcross has to come before the rename: it names the file about to take the place of p, so
  // that p stays busy once the new content is there.
  ASSERT_TRUE(lock.KeepAcross(replacement));
  ASSERT_TRUE(platform::RenameFile(replacement, p));
  EXPECT_EQ(TryElsewhere(p), FileLock::Result::kBusy);
  lock.Unlock();
  EXPECT_EQ(TryElsewhere(p), FileLock::Result::kLocked);
}

TEST(File, CreateNewNeverOpensAnExistingName) {
  TempDir dir;
  const std::string p = dir.File("new.bin");
  platform::File file;
  // Starts as true so that the check after CreateNew proves the flag is written on success too.
  bool taken = true;
  ASSERT_TRUE(file.CreateNew(p, &taken));
  EXPECT_FALSE(taken);
  ASSERT_TRUE(file.Write(B("xyz")));
  ASSERT_TRUE(file.Seek(0));
  char back[3] = {};
  EXPECT_TRUE(file.ReadExact(back, 3));
  EXPECT_EQ(std::string(back, 3), "xyz");
  ASSERT_TRUE(file.Close());

  platform::File again;
  EXPECT_FALSE(again.CreateNew(p, &taken));
  EXPECT_TRUE(taken);
  EXPECT_FALSE(again.IsOpen());
  // A missing folder is a failure of another kind, so the flag goes back to false although the
  // call before left it true.
  EXPECT_FALSE(again.CreateNew(dir.File("no/such/folder.bin"), &taken));
  EXPECT_FALSE(taken);
  std::vector<uint8_t> kept;
  ASSERT_TRUE(platform::ReadWholeFile(p, kept));
  EXPECT_EQ(kept, B("xyz"));
}

}  // namespace
