#include "win32_services.h"

#include <algorithm>
#include <limits>
#include <atomic>

#include <sddl.h>

#include "application.h"

namespace installer::win32 {
namespace {

class Win32File : public OutputFile {
 public:
  // Takes over the handle, which the destructor closes; the path serves only for the error text.
  Win32File(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Win32File() override { CloseHandle(handle_); }

  void Write(std::span<const uint8_t> bytes) override {
    while (!bytes.empty()) {
      // Pieces of at most 1 MiB keep the size within a DWORD: 2,500,000 bytes go out as 1,048,576,
      // again 1,048,576, and then 402,848.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      DWORD written = 0;
      // A call may write less than it was given, so the loop goes on from what was written.
      // Success with nothing written counts as a failure, or the loop would not end.
      if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr) || written == 0)
        throw PlatformError("Unable to write to file \"" + path_ + "\": " + SystemReason(GetLastError()));
      bytes = bytes.subspan(written);
    }
  }

 private:
  HANDLE handle_;
  std::string path_;
};

// Holding the handle keeps the exit code available even after the process has ended.
class Win32Process : public StartedProcess {
 public:
  explicit Win32Process(HANDLE handle) : handle_(handle) {}
  ~Win32Process() override { CloseHandle(handle_); }

  std::optional<uint32_t> WaitForEnd(std::chrono::milliseconds limit) override {
    // WaitForSingleObject takes at most 49 days less a millisecond at a time,
    // and INFINITE is one of its values: waited in steps of a day.
    auto left = limit;
    for (;;) {
      // A limit of 30 hours waits 24, then 6, and then gives up with no value. A limit of zero
      // still looks once, so a process that has already ended is reported.
      const auto step = std::min<std::chrono::milliseconds>(left, std::chrono::hours(24));
      if (WaitForSingleObject(handle_, static_cast<DWORD>(step.count())) == WAIT_OBJECT_0) break;
      left -= step;
      if (left.count() <= 0) return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(handle_, &code);
    return code;
  }

 private:
  HANDLE handle_;
};

}  // namespace

// Gives the system's text for an error code in a form that fits into a sentence: "Access is
// denied." with its line break becomes "Access is denied". A code without a text gives "system
// error" and the number.
std::string SystemReason(DWORD code) {
  char* buffer = nullptr;
  // The system allocates the buffer, hence LocalFree below. Inserts are ignored because some texts
  // have placeholders such as %1, for which there are no arguments here.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string reason = length && buffer ? std::string(buffer, length) : "system error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' ||
                             reason.back() == '.'))
    reason.pop_back();
  return reason;
}

// False for a file of that name, and also when the attributes cannot be read for whatever reason.
bool Win32InstallerServices::FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Ends in a backslash, so a name can be appended directly. An empty result means that the system
// gave no folder, and must be checked before appending.
std::string Win32InstallerServices::DocumentsFolder() {
  char path[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
    return {};
  return std::string(path) + "\\";
}

// The span points into the loaded program itself: nothing is copied, nothing has to be freed, and
// it stays valid while the program runs.
std::span<const uint8_t> Win32InstallerServices::Resource(const std::string& name) {
  HRSRC found = FindResourceA(nullptr, name.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw PlatformError("Resource \"" + name + "\" not found");
  return {static_cast<const uint8_t*>(data), SizeofResource(nullptr, found)};
}

// An existing file is emptied as it is opened, so its earlier contents are gone before the first
// Write.
std::unique_ptr<OutputFile> Win32InstallerServices::CreateFile(const std::string& path) {
  // A script started by an earlier installation may still hold its own file
  // open (the command processor keeps a batch file open until the script
  // ends, also while it waits at its pause); an installation started again
  // meanwhile must still be able to replace it.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw PlatformError("Unable to create file \"" + path + "\": " + SystemReason(GetLastError()));
  return std::make_unique<Win32File>(handle, path);
}

void Win32InstallerServices::ProcessMessages() { TheApplication().ProcessMessages(); }

void Win32InstallerServices::ChangeFolder(const std::string& path) {
  if (!SetCurrentDirectoryA(path.c_str()))
    throw PlatformError("Unable to change the current folder to \"" + path + "\": " + SystemReason(GetLastError()));
}

std::unique_ptr<StartedProcess> Win32InstallerServices::ShellExecute(const std::string& file) {
  // The same start as ever (the type's default action, a normal window, the
  // owner window), with the process kept for waiting on after the window.
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // Asks for the process handle, which then is ours to close; Win32Process does that.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = owner_();
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  // The shell can succeed without starting a process, for instance when a running program takes
  // the file. Null therefore means that there is nothing to wait for, not necessarily that the
  // start failed.
  if (!ShellExecuteExA(&info) || !info.hProcess) return nullptr;
  return std::make_unique<Win32Process>(info.hProcess);
}

void Win32InstallerServices::MessageBox(const std::string& caption, const std::string& text) {
  MessageBoxA(owner_(), text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

void Win32InstallerServices::OpenUrl(const std::string& url) {
  ShellExecuteA(owner_(), "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Three outcomes: no value when the key cannot be opened, an empty string when the key exists but
// its default value is not set, otherwise the text. Variables in a REG_EXPAND_SZ value are
// returned unexpanded.
std::optional<std::string> Win32InstallerServices::ReadMachineDefault(const std::string& key, RegistryView view) {
  // The path is written absolute, from the root key; the system wants it
  // relative to the root.
  const std::string relative = !key.empty() && key[0] == '\\' ? key.substr(1) : key;
  // The flag selects the 32-bit view even in a 64-bit process; without it the system picks the
  // view that fits the process.
  const REGSAM access = KEY_READ | (view == RegistryView::Bits32 ? KEY_WOW64_32KEY : 0);
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, relative.c_str(), 0, access, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  struct Closer {
    HKEY key;
    ~Closer() { RegCloseKey(key); }
  } closer{handle};

  DWORD type = 0;
  DWORD size = 0;
  // Without a buffer, this call tells only the type and the size in bytes.
  LSTATUS status = RegQueryValueExA(handle, nullptr, nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::string();
  if (status != ERROR_SUCCESS)
    throw PlatformError("Unable to read the default value of \"" + key + "\": " + SystemReason(status));
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw PlatformError("Invalid registry data type of the default value of \"" + key + "\"");
  std::string value(size, '\0');
  status = RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  if (status != ERROR_SUCCESS)
    throw PlatformError("Unable to read the default value of \"" + key + "\": " + SystemReason(status));
  // The size includes the terminating zero if one was stored, which the registry does not
  // guarantee. "C:\Game" is 7 characters but usually 8 bytes; zeros at the end are dropped.
  value.resize(size);
  while (!value.empty() && value.back() == '\0') value.pop_back();
  return value;
}

std::optional<std::vector<uint8_t>> Win32InstallerServices::ReadWholeFile(const std::string& path) {
  return ReadFileStart(path, std::numeric_limits<std::size_t>::max());
}

bool Win32InstallerServices::FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file that is already gone counts as removed, so a repeated removal does no harm.
void Win32InstallerServices::RemoveFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return;
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    throw PlatformError("Unable to delete file \"" + path + "\": " + SystemReason(error));
}

void Win32InstallerServices::CreateFolders(const std::string& path) {
  if (FolderExists(path)) return;
  // Each level from the top. Those that cannot be made (a drive, the root of a
  // share) are passed over; whether the whole path exists at the end tells.
  DWORD last = ERROR_PATH_NOT_FOUND;
  // For "C:\Games\Mod" the separators at 2 and 8 give "C:" and "C:\Games"; then none is found and
  // the whole path is the last level. The search starts at at + 1, so a backslash at the very
  // start does not yield an empty name.
  for (std::size_t at = 0; at != std::string::npos;) {
    at = path.find_first_of("\\/", at + 1);
    const std::string folder = path.substr(0, at);
    if (!FolderExists(folder) && !CreateDirectoryA(folder.c_str(), nullptr)) last = GetLastError();
  }
  if (!FolderExists(path))
    throw PlatformError("Unable to create the folder \"" + path + "\": " + SystemReason(last));
}

// The system removes only an empty folder, so its contents have to go first. Unlike RemoveFile,
// this throws for a missing folder too.
void Win32InstallerServices::RemoveFolder(const std::string& path) {
  if (!RemoveDirectoryA(path.c_str()))
    throw PlatformError("Unable to remove the folder \"" + path + "\": " + SystemReason(GetLastError()));
}

// Within a volume this is a rename; between volumes the system copies and then deletes the source.
// Write-through makes the call return only once the move has reached the disk.
void Win32InstallerServices::MoveFileReplacing(const std::string& from, const std::string& to) {
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
    throw PlatformError("Unable to move file \"" + from + "\" to \"" + to + "\": " + SystemReason(GetLastError()));
}

std::string Win32InstallerServices::LocalAppDataFolder() {
  char path[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
    return {};
  return std::string(path) + "\\";
}

// Blocks until the script ends, without a limit and without handling window messages. No value
// means that it was not started; otherwise the result is its exit code.
std::optional<uint32_t> Win32InstallerServices::RunScriptAndWait(const std::string& script, const std::string& folder) {
  // Standard input from NUL answers every pause at once; an inheritable
  // handle is how the child gets it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return std::nullopt;
  // A program with windows usually has no output of its own to hand on: the
  // script's then goes to NUL too.
  HANDLE sink = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Uses the program's own output where it has one, so that the script's text appears, for
  // example, in a redirected file.
  const auto output = [&](DWORD which) {
    HANDLE own = GetStdHandle(which);
    return own && own != INVALID_HANDLE_VALUE ? own : sink;
  };
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = output(STD_OUTPUT_HANDLE);
  startup.hStdError = output(STD_ERROR_HANDLE);
  char system[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  const std::string cmd = (length > 0 && length < MAX_PATH ? std::string(system, length) + "\\" : "") + "cmd.exe";
  // The quotes keep paths with spaces whole: the part after /c becomes, for example, "C:\My
  // Mods\go.bat".
  std::string command = "\"" + cmd + "\" /c \"" + script + "\"";
  PROCESS_INFORMATION process{};
  // Handle inheritance must be on for the standard handles to reach the child. The folder becomes
  // the child's current one; ours stays as it is.
  const BOOL started = CreateProcessA(cmd.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      folder.c_str(), &startup, &process);
  // The child has its own copies by now, so ours can go before the wait, and they go when the
  // start failed too.
  CloseHandle(nul);
  if (sink != INVALID_HANDLE_VALUE) CloseHandle(sink);
  if (!started) return std::nullopt;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// Everything but Yes counts as no, including a box that could not be shown.
bool Win32InstallerServices::AskYesNo(const std::string& caption, const std::string& text) {
  return MessageBoxA(owner_(), text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::string Win32InstallerServices::RunningProgram() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A length equal to MAX_PATH means that the path was cut off. It gives an empty string then, as
  // a failure does, rather than a path to some other file.
  return std::string(path, length < MAX_PATH ? length : 0);
}

// Opens the key or creates it with its missing parents. Values not in the list stay as they are,
// and if one cannot be set, those before it remain written.
void Win32InstallerServices::WriteUserKey(const std::string& key, const std::vector<RegistryValue>& values) {
  HKEY handle = nullptr;
  LSTATUS status =
      RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS)
    throw PlatformError("Unable to create the registry key \"" + key + "\": " + SystemReason(status));
  struct Closer {
    HKEY key;
    ~Closer() { RegCloseKey(key); }
  } closer{handle};
  for (const RegistryValue& value : values) {
    // Text is stored with its terminating zero, so "1.2" takes 4 bytes; the other alternative is a
    // 32-bit number.
    if (const auto* text = std::get_if<std::string>(&value.data)) {
      status = RegSetValueExA(handle, value.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                              static_cast<DWORD>(text->size() + 1));
    } else {
      const DWORD number = std::get<uint32_t>(value.data);
      status = RegSetValueExA(handle, value.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                              sizeof number);
    }
    if (status != ERROR_SUCCESS)
      throw PlatformError("Unable to set \"" + value.name + "\" in \"" + key + "\": " + SystemReason(status));
  }
}

// A missing key counts as deleted. A key that still has subkeys is refused by the system, and that
// throws.
void Win32InstallerServices::DeleteUserKey(const std::string& key) {
  const LSTATUS status = RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
    throw PlatformError("Unable to delete the registry key \"" + key + "\": " + SystemReason(status));
}

// With no target, the delayed move is a deletion at the next system start, which also works for a
// file in use now, such as a running program.
void Win32InstallerServices::RemoveAtRestart(const std::string& path) {
  MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

namespace {

// The folder a path names its file in, as the system takes it: "C:\" for a
// file at the root of a drive, "\" at the root of the current one, "." for a
// bare name. A root is its own folder.
std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "\\" : ".";
  if (cut == 2 && path[1] == ':') return path.substr(0, 3);
  if (cut == 0) return path.substr(0, 1);
  if (cut == 1 && (path[0] == '\\' || path[0] == '/')) return path;  // "\\server": nothing above it
  return path.substr(0, cut);
}

// Whether a folder takes a new file, found by making one. Asking for the
// folder's access rights instead tells nothing under Wine, which keeps no
// access lists (the Unix folder's own rights decide there), and on Windows
// misses what a share, a protected folder or a full quota refuses; a real file
// meets what the tools will meet. The file is never seen: hidden, and deleted by the
// system as it is closed, also should this process end before.
InstallerServices::WriteBlock ProbeNewFile(const std::string& folder) {
  using WriteBlock = InstallerServices::WriteBlock;
  static std::atomic<unsigned> counter = 0;
  const std::string base = (folder.empty() || folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\") +
                           "~morvu-probe-" + std::to_string(GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = base + std::to_string(++counter) + ".tmp";
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return WriteBlock::kNone;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) return WriteBlock::kNoFolder;
    return WriteBlock::kDenied;
  }
  return WriteBlock::kDenied;
}

class Win32RunGuard : public RunGuard {
 public:
  explicit Win32RunGuard(HANDLE mutex) : mutex_(mutex) {}
  ~Win32RunGuard() override {
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;  // nullptr: the system gave no guard, and the run goes on without one
};

// The guard's mutex, opened for waiting and releasing only: that is all any
// run needs, and all that the mutex grants everyone, so that a run of another
// user (or one not elevated) opens the mutex an elevated run made.
HANDLE OpenRunGuardMutex(const std::string& name) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Everyone (WD): SYNCHRONIZE | MUTEX_MODIFY_STATE.
  if (ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;0x00100001;;;WD)", SDDL_REVISION_1, &descriptor,
                                                           nullptr))
    attributes.lpSecurityDescriptor = descriptor;
  const DWORD access = SYNCHRONIZE | MUTEX_MODIFY_STATE;
  // Global\ needs the right to create global objects, which a process
  // without elevation in a later session lacks; its own session's guard
  // still keeps its own runs apart.
  HANDLE mutex = CreateMutexExA(&attributes, ("Global\\" + name).c_str(), 0, access);
  if (!mutex) mutex = CreateMutexExA(&attributes, ("Local\\" + name).c_str(), 0, access);
  if (descriptor) LocalFree(descriptor);
  return mutex;
}

}  // namespace

InstallerServices::WriteBlock Win32InstallerServices::ProbeWritable(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return WriteBlock::kDenied;
    const std::string folder = FolderOf(path);
    return FolderExists(folder) ? ProbeNewFile(folder) : WriteBlock::kNoFolder;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ProbeNewFile(path);
  if (attributes & FILE_ATTRIBUTE_READONLY) return WriteBlock::kReadOnly;
  // Opened for writing as the installation opens its files, sharing reading
  // and writing: only a holder that shares no writing refuses (the game keeps
  // its archives open so). Nothing is written, so the file stays as it was,
  // its time of change too.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return WriteBlock::kNone;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return WriteBlock::kHeld;
  return WriteBlock::kDenied;
}

std::optional<uint64_t> Win32InstallerServices::FreeSpace(const std::string& path) {
  // The system asks for an existing folder: a file's, or the nearest folder
  // above one that is yet to be made (the backup's, before the first
  // installation), is on the same volume.
  std::string folder = path;
  for (;;) {
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
    const std::string up = FolderOf(folder);
    if (up == folder) return std::nullopt;
    folder = up;
  }
  // A share is named with a separator at its end.
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  ULARGE_INTEGER free{};
  if (!GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr)) return std::nullopt;
  return free.QuadPart;
}

std::vector<std::string> Win32InstallerServices::ListFiles(const std::string& folder) {
  std::vector<std::string> names;
  const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + (ends ? "*" : "\\*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

std::unique_ptr<RunGuard> Win32InstallerServices::AcquireRunGuard(std::chrono::milliseconds wait) {
  HANDLE mutex = OpenRunGuardMutex(run_guard_name_);
  // No named object at all is a system beyond repair here; refusing every run
  // for it would keep the player from installing, never from harm.
  if (!mutex) return std::make_unique<Win32RunGuard>(nullptr);
  // As in WaitForEnd: at most a day a wait, INFINITE being one of the values.
  auto left = std::max(wait, std::chrono::milliseconds(0));
  for (;;) {
    const auto step = std::min<std::chrono::milliseconds>(left, std::chrono::hours(24));
    const DWORD result = WaitForSingleObject(mutex, static_cast<DWORD>(step.count()));
    // Abandoned: its holder ended without letting go, and what it was doing is
    // for this run's own checks to find; the mutex is ours now either way.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return std::make_unique<Win32RunGuard>(mutex);
    left -= step;
    if (result != WAIT_TIMEOUT || left.count() <= 0) break;
  }
  CloseHandle(mutex);
  return nullptr;
}

std::optional<uint64_t> Win32InstallerServices::FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw PlatformError("Unable to read the size of \"" + path + "\": " + SystemReason(error));
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<std::vector<uint8_t>> Win32InstallerServices::ReadFileStart(const std::string& path, std::size_t count) {
  // Shared for writing and deleting too: the refresh script of an earlier
  // installation may still be at work on the file.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw PlatformError("Unable to open file \"" + path + "\": " + SystemReason(error));
  }
  struct Closer {
    HANDLE handle;
    ~Closer() { CloseHandle(handle); }
  } closer{handle};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size))
    throw PlatformError("Unable to read file \"" + path + "\": " + SystemReason(GetLastError()));
  std::vector<uint8_t> bytes(static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(size.QuadPart), count)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD got = 0;
    if (!::ReadFile(handle, bytes.data() + done, chunk, &got, nullptr))
      throw PlatformError("Unable to read file \"" + path + "\": " + SystemReason(GetLastError()));
    if (got == 0) break;  // cut short meanwhile
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace installer::win32
