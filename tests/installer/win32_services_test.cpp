// The front end's services on the system itself (under Wine here): what the
// checks around an installation ask of it, on files made in a folder of the
// test's own under the temporary folder.
//
// Not tried here: a file the system denies (kDenied). Wine keeps no access
// lists, and the tests run as a user whom Unix lets write everything.

#include "win32_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace installer::win32 {
namespace {

using WriteBlock = InstallerServices::WriteBlock;
using namespace std::chrono_literals;

HWND NoWindow() { return nullptr; }

class Win32Services : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    folder_ = std::string(temp) + "morvu-services-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;
  }
  void TearDown() override {
    for (HANDLE handle : open_) CloseHandle(handle);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      SetFileAttributesA(it->c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFileA(it->c_str())) RemoveDirectoryA(it->c_str());
    }
    RemoveDirectoryA(folder_.c_str());
  }

  std::string In(const std::string& name) const { return folder_ + "\\" + name; }

  std::string MakeFile(const std::string& name, const std::string& text = "bytes") {
    const std::string path = In(name);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    made_.push_back(path);
    return path;
  }

  std::string MakeFolder(const std::string& name) {
    const std::string path = In(name);
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    made_.push_back(path);
    return path;
  }

  // Keeps the file open, as another program would, until the test ends.
  void Hold(const std::string& path, DWORD share) {
    HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    open_.push_back(handle);
  }

  // The guard's name is the test's own: an installer run on this machine
  // meanwhile must not be waited for, nor wait for the test, and no test
  // finds what another left.
  const std::string guard_name_ = "morvu-test-guard-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
  Win32InstallerServices services_{NoWindow, guard_name_};
  std::string folder_;
  std::vector<std::string> made_;
  std::vector<HANDLE> open_;
};

TEST_F(Win32Services, ProbesWhatStandsInTheWayOfWriting) {
  const std::string plain = MakeFile("plain.viv");
  const std::string read_only = MakeFile("read-only.viv");
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string held = MakeFile("held.viv");
  Hold(held, FILE_SHARE_READ);
  const std::string shared = MakeFile("shared.viv");
  Hold(shared, FILE_SHARE_READ | FILE_SHARE_WRITE);
  const std::string sub = MakeFolder("sub");

  const struct {
    std::string path;
    WriteBlock expected;
  } cases[] = {
      {plain, WriteBlock::kNone},
      {read_only, WriteBlock::kReadOnly},
      {held, WriteBlock::kHeld},
      // The game keeps its archives open for reading only, the scripts theirs
      // sharing writing: neither of the latter stands in the way.
      {shared, WriteBlock::kNone},
      {In("new.bh"), WriteBlock::kNone},
      {sub, WriteBlock::kNone},
      {sub + "\\", WriteBlock::kNone},
      {In("missing\\new.bh"), WriteBlock::kNoFolder},
      {plain + "\\new.bh", WriteBlock::kNoFolder},
  };
  for (const auto& c : cases) EXPECT_EQ(services_.ProbeWritable(c.path), c.expected) << c.path;

  // Asking changes nothing: no file made, none changed, not even in its time.
  std::vector<std::string> names = services_.ListFiles(folder_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"held.viv", "plain.viv", "read-only.viv", "shared.viv"}));
  EXPECT_EQ(services_.ListFiles(sub), std::vector<std::string>{});
  EXPECT_EQ(services_.ReadWholeFile(plain), std::vector<uint8_t>({'b', 'y', 't', 'e', 's'}));
}

TEST_F(Win32Services, ProbingAFileLeavesItsTimeOfChange) {
  const std::string path = MakeFile("archive.viv");
  const auto written = [&] {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    return (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  };
  // A time in the past, so that a write now would show.
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const FILETIME past{0x10000000, 0x01D00000};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &past));
  CloseHandle(file);
  const uint64_t before = written();
  EXPECT_EQ(services_.ProbeWritable(path), WriteBlock::kNone);
  EXPECT_EQ(written(), before);
}

TEST_F(Win32Services, TellsTheFreeSpaceOfTheVolumeAPathIsOn) {
  const std::string file = MakeFile("file.viv");
  // A file, and a folder yet to be made below folders yet to be made, are on
  // the volume of the folder above them.
  for (const std::string& path : {folder_, file, In("backup\\not\\made\\yet")}) {
    const std::optional<uint64_t> free = services_.FreeSpace(path);
    ASSERT_TRUE(free.has_value()) << path;
    EXPECT_GT(*free, 0u) << path;
  }
  // A drive that is not there.
  const DWORD drives = GetLogicalDrives();
  char letter = 'Z';
  while (letter > 'D' && (drives & (1u << (letter - 'A')))) --letter;
  ASSERT_FALSE(drives & (1u << (letter - 'A'))) << "every drive letter is taken";
  EXPECT_EQ(services_.FreeSpace(std::string(1, letter) + ":\\Games\\NHL 09"), std::nullopt);
}

TEST_F(Win32Services, ListsTheFilesOfAFolderAndNotItsFolders) {
  MakeFile("~czone.viv");
  MakeFile("gmisc.viv");
  MakeFolder("~sub.viv");
  std::vector<std::string> names = services_.ListFiles(folder_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"gmisc.viv", "~czone.viv"}));
  std::vector<std::string> again = services_.ListFiles(folder_ + "\\");
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, names);
  EXPECT_EQ(services_.ListFiles(In("missing")), std::vector<std::string>{});
}

TEST_F(Win32Services, ReadsASizeAndTheStartOfAFile) {
  const std::string path = MakeFile("archive.viv", "BIGF and more");
  EXPECT_EQ(services_.FileSize(path), 13u);
  EXPECT_EQ(services_.ReadFileStart(path, 4), std::vector<uint8_t>({'B', 'I', 'G', 'F'}));
  EXPECT_EQ(services_.ReadFileStart(path, 100)->size(), 13u);
  EXPECT_EQ(services_.FileSize(In("missing.viv")), std::nullopt);
  EXPECT_EQ(services_.ReadFileStart(In("missing.viv"), 4), std::nullopt);
  EXPECT_EQ(services_.FileSize(MakeFolder("folder")), std::nullopt);
}

// Another run is another thread here: a thread that holds the mutex gets it
// again at once, as one run must.
TEST_F(Win32Services, TheRunGuardKeepsRunsApart) {
  const auto take_elsewhere = [&](std::chrono::milliseconds wait) {
    bool taken = false;
    std::thread([&] { taken = services_.AcquireRunGuard(wait) != nullptr; }).join();
    return taken;
  };
  {
    const std::unique_ptr<RunGuard> guard = services_.AcquireRunGuard(0ms);
    ASSERT_NE(guard, nullptr);
    EXPECT_NE(services_.AcquireRunGuard(0ms), nullptr);  // the same run
    EXPECT_FALSE(take_elsewhere(0ms));
    EXPECT_FALSE(take_elsewhere(50ms));
  }
  EXPECT_TRUE(take_elsewhere(0ms));
}

// In the namespace of every session, where a run of another user that is
// logged on at the same time finds it.
TEST_F(Win32Services, TheRunGuardIsOneForEveryUser) {
  const std::unique_ptr<RunGuard> guard = services_.AcquireRunGuard(0ms);
  ASSERT_NE(guard, nullptr);
  HANDLE global = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, ("Global\\" + guard_name_).c_str());
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(WaitForSingleObject(global, 0), WAIT_OBJECT_0);  // this thread holds it already
  EXPECT_TRUE(ReleaseMutex(global));
  CloseHandle(global);
}

TEST_F(Win32Services, TheRunGuardOfARunThatEndedWithoutLettingGoIsTaken) {
  std::unique_ptr<RunGuard> left;
  std::thread([&] { left = services_.AcquireRunGuard(0ms); }).join();
  ASSERT_NE(left, nullptr);
  EXPECT_NE(services_.AcquireRunGuard(0ms), nullptr);
}

TEST_F(Win32Services, TheRunGuardIsWaitedForUntilItsHolderLetsGo) {
  std::thread holder;
  {
    HANDLE took = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    holder = std::thread([&] {
      std::unique_ptr<RunGuard> guard = services_.AcquireRunGuard(0ms);
      SetEvent(took);
      // Let go while the test waits, or before it begins to: it gets the
      // guard either way.
      Sleep(100);
      guard.reset();
    });
    WaitForSingleObject(took, INFINITE);
    CloseHandle(took);
  }
  const bool taken = services_.AcquireRunGuard(60s) != nullptr;
  holder.join();
  EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace installer::win32
