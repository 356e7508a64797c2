// Working files that cannot be turned against the archive or left behind, and an
// archive that one run at a time changes.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

#include <chrono>
#include <filesystem>
#include <future>

#include "big_builder.h"
#include "codec/packed_stream.h"
#include "impbig/eabig.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/path.h"
#include "platform/temp_name.h"
#include "recorder.h"
#include "test_support.h"

namespace {

using big_test::Build;
using big_test::Bytes;
using big_test::Pattern;
using big_test::Recorder;
using testing_support::TempDir;

// Checks that changing an archive harms neither it nor its neighbours when another run holds it,
// when links occupy the working names, or when its path is as long as allowed. The helper here
// gives the same two entries plain or packed, which lets a test take both routes through the
// archive class. A typical test opens the archive, changes it, closes it, and then lists the
// folders and opens the result afresh. Such checks have to come after the close, as the working
// copy exists until then.
Bytes Archive(bool packed) {
  Bytes archive = Build({{"gmisc.bh", Pattern(300, 1)}, {"audio.idx", Pattern(900, 2)}});
  if (packed) {
    EXPECT_TRUE(codec::Pack(archive));
  }
  return archive;
}

using testing_support::NamesIn;

TEST(EABigLock, AnArchiveInUseIsRefusedAfterAWait) {
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed archive" : "plain archive");
    TempDir dir;
    const std::string p = dir.File("arch.viv");
    const Bytes before = Archive(packed);
    ASSERT_TRUE(platform::WriteWholeFile(p, before));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("new.bin"), Pattern(50, 3)));
    platform::FileLock other_run;
    // The lock is taken under another spelling of arch.viv, so the test also shows that letter
    // case does not make a second lock. A wait of 0 means a single try.
    ASSERT_EQ(other_run.Lock(dir.File("ARCH.VIV"), 0), platform::FileLock::Result::kLocked);

    // In another thread: on Windows the holder of a lock may take it again.
    auto refused = std::async(std::launch::async, [&] {
      impbig::EABig big;
      Recorder log(big);
      big.set_lock_wait_ms(200);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(big.Open(p));
      // The bound lies below the 200 ms wait to leave room for coarse timers, yet it still catches
      // an immediate refusal.
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
      // A refused Open leaves no archive to work on, so the import has to fail too.
      EXPECT_FALSE(big.Import("new.bin", dir.File("new.bin"), false));
      return log.lines;
    });
    // Waits for the thread to end, so the other run still holds its lock through the whole
    // attempt.
    const std::vector<std::string> lines = refused.get();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "error: " + p + " is being changed by another program - try again later");
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"arch.viv", "new.bin"}));  // no working copy made

    other_run.Unlock();
    impbig::EABig big;
    ASSERT_TRUE(big.Open(p));
    EXPECT_TRUE(big.Import("new.bin", dir.File("new.bin"), false));
    big.Close();
    // Opened again so that the count comes from the file: two entries plus the import.
    ASSERT_TRUE(big.Open(p));
    EXPECT_EQ(big.EntryCount(), 3);
  }
}

TEST(EABigWorkingFiles, APlantedLinkIsNeverWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need rights that a Windows user seldom has; tested on Linux";
#endif
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed archive, import" : "plain archive, rebuild");
    TempDir dir;
    const std::string p = dir.File("arch.viv");
    ASSERT_TRUE(platform::WriteWholeFile(p, Archive(packed)));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("new.bin"), Pattern(70, 4)));
    // One link leads nowhere yet, one to a file of somebody else's.
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("precious"), Pattern(10, 9)));
    // The target does not exist, so a check that follows links would report this name as free, and
    // writing to it would create victim.
    std::filesystem::create_symlink(dir.path() / "victim", dir.path() / "~arch.viv");
    // Here the target exists, and writing through the link would replace its content.
    std::filesystem::create_symlink(dir.path() / "precious", dir.path() / "~arch00.viv");
    {
      impbig::EABig big;
      ASSERT_TRUE(big.Open(p));
      if (packed) {
        // Both ~arch.viv and ~arch00.viv are taken by links, so the next number is used.
        EXPECT_EQ(big.path(), dir.Str() + "\\~arch01.viv");
        ASSERT_TRUE(big.Import("new.bin", dir.File("new.bin"), false));
      } else {
        ASSERT_TRUE(big.Rebuild());
      }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "victim"));
    Bytes precious;
    ASSERT_TRUE(platform::ReadWholeFile(dir.File("precious"), precious));
    EXPECT_EQ(precious, Pattern(10, 9));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "~arch.viv"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "~arch00.viv"));
    // The archive must be an ordinary file afterwards, not one of the links moved into its place.
    EXPECT_FALSE(std::filesystem::is_symlink(p));
    impbig::EABig big;
    ASSERT_TRUE(big.Open(p));
    EXPECT_EQ(big.EntryCount(), packed ? 3 : 2);
    EXPECT_GE(big.GetEntry("gmisc.bh"), 0);
  }
}

// Points the system's temporary folder elsewhere for the life of the object.
class TempFolderAt {
 public:
  explicit TempFolderAt(const std::string& folder) {
#ifdef _WIN32
    SetEnvironmentVariableA("TMP", folder.c_str());
#else
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    if (had_) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
#endif
  }
  ~TempFolderAt() {
#ifdef _WIN32
    SetEnvironmentVariableA("TMP", nullptr);
#else
    // A variable that was unset before is removed again, since an empty value is not the same as
    // none.
    if (had_) setenv("TMPDIR", old_.c_str(), 1);
    else unsetenv("TMPDIR");
#endif
  }

 private:
  bool had_ = false;
  std::string old_;
};

// A folder under `dir` making `<folder><sep><name>` exactly 259 characters long.
std::string FolderFor259(const TempDir& dir, std::size_t name_length) {
  std::string folder = dir.Str();
  // One character is kept for the separator before the name: a name of 40 gives a folder of 218, a
  // name of 5 one of 253.
  const std::size_t wanted = 259 - name_length - 1;
  while (folder.size() < wanted) {
    // Leaves out the separator that goes before each part. With a room of 101, a part of 100 would
    // leave just a separator for the next round, so 90 is taken and then 10.
    const std::size_t room = wanted - folder.size() - 1;
    // No component shorter than 2 characters is left over.
    const std::size_t part = room > 100 ? (room - 100 < 2 ? 90 : 100) : room;
    folder += platform::kPreferredSeparator + std::string(part, 'd');
  }
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(EABigWorkingFiles, APackedArchiveWithTooLongASiblingNameIsPackedBack) {
  TempDir dir;
  TempDir temp;
  // Declared after temp, so it is destroyed first and the variable is restored while the folder
  // still exists.
  TempFolderAt temp_folder(temp.Str());
  // The name has 40 characters, so a tilde in front makes the sibling path 260 long, one more than
  // the archive's 259. The working copy has to go to the temporary folder.
  const std::string name = std::string(36, 'n') + ".viv";
  const std::string p = FolderFor259(dir, name.size()) + platform::kPreferredSeparator + name;
  ASSERT_EQ(p.size(), 259u);
  ASSERT_TRUE(platform::WriteWholeFile(p, Archive(true)));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("new.bin"), Pattern(80, 5)));
  // The second round opens what the first one packed back, so the result must be usable at this
  // path length too. Each round adds one entry, which gives four at the end.
  for (int round = 0; round < 2; ++round) {
    impbig::EABig big;
    Recorder log(big);
    ASSERT_TRUE(big.Open(p));
    EXPECT_EQ(big.packedPath(), p);
    // Read before Close, while path() still names the working copy.
    const std::string working = big.path();
    ASSERT_TRUE(big.Import("new" + std::to_string(round) + ".bin", dir.File("new.bin"), false));
    big.Close();
    EXPECT_EQ(log.Last(), "info: Compressed file " + working + " to " + p);
  }
  EXPECT_TRUE(NamesIn(temp.path()).empty());
  EXPECT_EQ(NamesIn(std::filesystem::path(p).parent_path()), std::vector<std::string>{name});
  impbig::EABig big;
  ASSERT_TRUE(big.Open(p));
  EXPECT_EQ(big.EntryCount(), 4);
}

TEST(EABigWorkingFiles, APackedArchiveThatCouldNotBePackedBackIsRefusedAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows makes no folder with a path this long; tested on Linux";
#endif
  TempDir dir;
  TempDir temp;
  TempFolderAt temp_folder(temp.Str());
  // The path is again 259 long, but the folder takes 253 of it and leaves five characters for any
  // name beside the archive.
  const std::string p = FolderFor259(dir, 5) + platform::kPreferredSeparator + "a.viv";
  ASSERT_EQ(p.size(), 259u);
  const Bytes before = Archive(true);
  ASSERT_TRUE(platform::WriteWholeFile(p, before));
  impbig::EABig big;
  Recorder log(big);
  EXPECT_FALSE(big.Open(p));
  // The refusal is the single message: no unpacking notice comes before it, so Open gives up
  // before it makes a working copy.
  EXPECT_EQ(log.lines, std::vector<std::string>{"error: The path of " + p + " is too long to work on it"});
  EXPECT_TRUE(NamesIn(temp.path()).empty());
  EXPECT_EQ(NamesIn(std::filesystem::path(p).parent_path()), std::vector<std::string>{"a.viv"});
  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(p, after));
  EXPECT_EQ(after, before);
}

}  // namespace
