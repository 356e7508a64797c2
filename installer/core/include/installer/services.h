#pragma once
// What the installer asks of the system. The installation logic talks only to
// these two interfaces, so that it runs the same against Windows and against
// the in-memory stand-ins of the tests.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace installer {

// A failure of the system that the installation does not handle itself: file
// creation or writing, a missing payload resource, a failed change of folder.
// It leaves the click handler and reaches the application's error report.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file being written; the destructor closes it, also after a failed write.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(std::span<const uint8_t> bytes) = 0;  // throws PlatformError
};

// A program the installer started and may wait for; the destructor lets go
// of it without ending it.
class StartedProcess {
 public:
  virtual ~StartedProcess() = default;
  // Waits at most `limit` for the program to end: its exit code, or nullopt
  // when it still runs.
  virtual std::optional<uint32_t> WaitForEnd(std::chrono::milliseconds limit) = 0;
};

// Which registry view a key is opened in. A 32-bit program registers its App
// Paths key in the 32-bit view, which 64-bit programs do not see by default.
enum class RegistryView { Default, Bits32 };

// A named value of a registry key: a text (REG_SZ) or a number (REG_DWORD).
struct RegistryValue {
  std::string name;
  std::variant<std::string, uint32_t> data;
  bool operator==(const RegistryValue&) const = default;
};

// A guard held for a whole installation, uninstall or rollback on this
// machine, by every user: two runs changing the same game folder and backup at
// once would lose each other's changes. Released when destroyed.
class RunGuard {
 public:
  virtual ~RunGuard() = default;
};

class InstallerServices {
 public:
  virtual ~InstallerServices() = default;

  // True for an existing folder (links followed); false for files and for
  // anything missing.
  virtual bool FolderExists(const std::string& path) = 0;

  // The user's documents folder, created if missing, with a trailing
  // backslash; empty when the lookup fails.
  virtual std::string DocumentsFolder() = 0;

  // The raw-data resource of that name in the running program. Throws
  // PlatformError naming the resource when there is none.
  virtual std::span<const uint8_t> Resource(const std::string& name) = 0;

  // Creates the file, or truncates an existing one; never creates folders.
  // Throws PlatformError naming the path and the system's reason.
  virtual std::unique_ptr<OutputFile> CreateFile(const std::string& path) = 0;

  // Lets the windows handle the messages waiting for them.
  virtual void ProcessMessages() = 0;

  // Throws PlatformError when the folder cannot be made current.
  virtual void ChangeFolder(const std::string& path) = 0;

  // Starts a file with its type's default action in a normal window, without
  // waiting. The process started, for waiting on later; nullptr when the
  // start failed or the system hands out no process.
  virtual std::unique_ptr<StartedProcess> ShellExecute(const std::string& file) = 0;

  // A modal box with one OK button and the warning icon.
  virtual void MessageBox(const std::string& caption, const std::string& text) = 0;

  // Opens a web address in the default browser; the outcome is not reported.
  virtual void OpenUrl(const std::string& url) = 0;

  // The default value of a key under HKEY_LOCAL_MACHINE, opened read-only.
  // nullopt when the key cannot be opened; an empty text when it has no default
  // value.
  virtual std::optional<std::string> ReadMachineDefault(const std::string& key, RegistryView view) = 0;

  // The file operations of the backup. Each throws PlatformError naming the
  // path and the system's reason when the system refuses.

  // The whole file; nullopt when there is no such file or folder.
  virtual std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) = 0;

  // True for an existing file; false for folders and for anything missing.
  virtual bool FileExists(const std::string& path) = 0;

  // Removes a file; one that is already missing is no error.
  virtual void RemoveFile(const std::string& path) = 0;

  // Creates the folder and every missing folder above it.
  virtual void CreateFolders(const std::string& path) = 0;

  // Removes an empty folder; fails for one that still holds anything.
  virtual void RemoveFolder(const std::string& path) = 0;

  // Moves a file, replacing a file at the destination, also to another drive.
  virtual void MoveFileReplacing(const std::string& from, const std::string& to) = 0;

  // The user's own folder for local application data, created if missing,
  // with a trailing backslash; empty when the lookup fails.
  virtual std::string LocalAppDataFolder() = 0;

  // What the unattended mode and the uninstaller ask besides.

  // Runs `cmd.exe /c "<script>"` in that folder, without a window of its own
  // and with its standard input from NUL, so that each pause of the script
  // is answered at once, and waits for it to end. Its exit code; nullopt when
  // it could not be started.
  virtual std::optional<uint32_t> RunScriptAndWait(const std::string& script, const std::string& folder) = 0;

  // A modal question with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;

  // The full path of the running program.
  virtual std::string RunningProgram() = 0;

  // Creates the key under HKEY_CURRENT_USER when missing and sets these
  // values in it. Throws PlatformError with the system's reason.
  virtual void WriteUserKey(const std::string& key, const std::vector<RegistryValue>& values) = 0;

  // Removes the key under HKEY_CURRENT_USER with its values; a missing key is
  // no error. Throws PlatformError with the system's reason.
  virtual void DeleteUserKey(const std::string& key) = 0;

  // Asks the system to remove a file or an empty folder when the computer
  // next starts: the running program cannot remove its own file. The outcome
  // is not reported.
  virtual void RemoveAtRestart(const std::string& path) = 0;

  // What the checks before and after an installation ask.

  // Why a file cannot be written in place, or kNone when it can; for a missing
  // file, whether its folder takes a new file; for a folder, whether it takes
  // a new file. Changes nothing.
  enum class WriteBlock { kNone, kReadOnly, kHeld, kDenied, kNoFolder };
  virtual WriteBlock ProbeWritable(const std::string& path) = 0;

  // Free bytes for the caller on the volume that holds `path` (a folder or
  // file); nullopt when unknown.
  virtual std::optional<uint64_t> FreeSpace(const std::string& path) = 0;

  // The names (not paths) of the files directly in `folder`; empty when there
  // is none.
  virtual std::vector<std::string> ListFiles(const std::string& folder) = 0;

  // Takes the guard, waiting up to `wait` while another run holds it; nullptr
  // when it is still held then.
  virtual std::unique_ptr<RunGuard> AcquireRunGuard(std::chrono::milliseconds wait) = 0;

  // The size of a file; nullopt when there is no such file. Throws
  // PlatformError like ReadWholeFile. The checks ask it of archives of
  // hundreds of megabytes: a system that can tell the size without reading
  // the file should.
  virtual std::optional<uint64_t> FileSize(const std::string& path) {
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
    return bytes ? std::optional<uint64_t>(bytes->size()) : std::nullopt;
  }

  // The first `count` bytes of a file, fewer when it is shorter; nullopt when
  // there is no such file. Throws PlatformError like ReadWholeFile. For the
  // header at the front of an archive of hundreds of megabytes.
  virtual std::optional<std::vector<uint8_t>> ReadFileStart(const std::string& path, std::size_t count) {
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
    if (bytes && bytes->size() > count) bytes->resize(count);
    return bytes;
  }
};

// The main window's controls as the installation sees them. Everything is
// read from the controls at the moment it is needed, since the user may edit
// the folder at any time.
class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  virtual std::string GameFolder() = 0;  // CestaEdit
  virtual void SetGameFolder(const std::string& text) = 0;
  virtual std::vector<std::string> PayloadFiles() = 0;  // FilesList items, in order
  virtual std::string ScriptName() = 0;                 // StartEdit
  virtual void SetProgressMax(int max) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetInstallEnabled(bool enabled) = 0;  // BitBtn1
};

}  // namespace installer
