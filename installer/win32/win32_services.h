#pragma once
// The installer's services on Windows: each one a thin call of the system.

#include "win32_api.h"

#include "installer/services.h"

namespace installer::win32 {

class Win32InstallerServices : public InstallerServices {
 public:
  // `owner` gives the main window, which owns the message boxes and the
  // started script; asked when needed, since the window is made after this.
  explicit Win32InstallerServices(HWND (*owner)()) : owner_(owner) {}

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

 private:
  HWND (*owner_)();
};

// The system's text for an error code, without the line end and full stop it
// comes with (the error report adds its own full stop).
std::string SystemReason(DWORD code);

}  // namespace installer::win32
