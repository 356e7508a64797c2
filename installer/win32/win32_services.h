#pragma once
// The installer's services on Windows: each one a thin call of the system.

#include "win32_api.h"

#include <string>
#include <utility>

#include "installer/services.h"

namespace installer::win32 {

// The run guard's name, the same for every user, in the Global\ namespace
// when the system lets us create one there and else in the session's.
inline constexpr const char* kRunGuardName = "MorvuRoster2022-2023.run";

class Win32InstallerServices : public InstallerServices {
 public:
  // `owner` gives the main window, which owns the message boxes and the
  // started script; asked when needed, since the window is made after this.
  explicit Win32InstallerServices(HWND (*owner)()) : owner_(owner) {}
  // With a run guard of another name: for tests, which must not wait for an
  // installer that runs on the same machine meanwhile.
  Win32InstallerServices(HWND (*owner)(), std::string run_guard_name)
      : owner_(owner), run_guard_name_(std::move(run_guard_name)) {}

  bool FolderExists(const std::string& path) override;
  std::string DocumentsFolder() override;
  std::span<const uint8_t> Resource(const std::string& name) override;
  std::unique_ptr<OutputFile> CreateFile(const std::string& path) override;
  void ProcessMessages() override;
  void ChangeFolder(const std::string& path) override;
  std::unique_ptr<StartedProcess> ShellExecute(const std::string& file) override;
  void MessageBox(const std::string& caption, const std::string& text) override;
  void OpenUrl(const std::string& url) override;
  std::optional<std::string> ReadMachineDefault(const std::string& key, RegistryView view) override;
  std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  void RemoveFile(const std::string& path) override;
  void CreateFolders(const std::string& path) override;
  void RemoveFolder(const std::string& path) override;
  void MoveFileReplacing(const std::string& from, const std::string& to) override;
  std::string LocalAppDataFolder() override;
  std::optional<uint32_t> RunScriptAndWait(const std::string& script, const std::string& folder) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  std::string RunningProgram() override;
  void WriteUserKey(const std::string& key, const std::vector<RegistryValue>& values) override;
  void DeleteUserKey(const std::string& key) override;
  void RemoveAtRestart(const std::string& path) override;
  WriteBlock ProbeWritable(const std::string& path) override;
  std::optional<uint64_t> FreeSpace(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& folder) override;
  // A named mutex, so a holder that ends without letting go (a crash) frees it
  // for the next run. It belongs to the thread that took it: the guard must be
  // destroyed on that thread, and that thread gets it again at once.
  std::unique_ptr<RunGuard> AcquireRunGuard(std::chrono::milliseconds wait) override;
  std::optional<uint64_t> FileSize(const std::string& path) override;
  std::optional<std::vector<uint8_t>> ReadFileStart(const std::string& path, std::size_t count) override;

 private:
  HWND (*owner_)();
  std::string run_guard_name_ = kRunGuardName;
};

// The system's text for an error code, without the line end and full stop it
// comes with (the error report adds its own full stop).
std::string SystemReason(DWORD code);

}  // namespace installer::win32
