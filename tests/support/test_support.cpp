#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testing_support {

std::string Hex(std::span<const uint8_t> bytes, std::size_t limit) {
  std::string out;
  char buffer[4];
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += buffer;
  }
  if (bytes.size() > limit) out += " ...";
  return out;
}

std::string RealDataFolder() {
  const char* chosen = std::getenv("MORVU_REALDATA");
  return chosen != nullptr && *chosen != '\0' ? chosen : MORVU_REALDATA_DIR;
}

bool HaveRealData() {
  std::error_code ec;
  return std::filesystem::is_directory(RealDataFolder(), ec);
}

std::string RealDataPath(std::string_view relative) {
  return (std::filesystem::path(RealDataFolder()) / std::string(relative)).string();
}

std::string RealDataSkipReason() {
  return "real files not found: no folder " + RealDataFolder() +
         " (set MORVU_REALDATA to the folder that holds them)";
}

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 rng(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "morvu-test-%012llx",
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary test folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

#ifdef _WIN32
namespace {

// Wine (8.0) answers CreateSymbolicLinkA with success and makes nothing, but it
// shows the Unix side's links to folders as reparse points and starts Unix
// programs: there the link is made by ln. "" when it was made.
using UnixName = char*(CDECL*)(LPCWSTR);
using DosName = WCHAR*(CDECL*)(LPCSTR);

UnixName WineUnixName() {
  return reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
}

std::string UnixPath(const std::filesystem::path& path) {
  char* name = WineUnixName()(path.parent_path().wstring().c_str());
  std::string text = name ? name : "";
  HeapFree(GetProcessHeap(), 0, name);
  return text + "/" + path.filename().string();
}

// Starts the Unix program `program` with `arguments` and waits until `link`
// is there (or gone, when `gone`). Wine cannot wait for a Unix program (its
// handle is signalled at once), so the link itself is looked for, for a few
// seconds at most. False when that did not happen.
bool RunUnder(const char* program, const std::string& arguments, const std::filesystem::path& link, bool gone) {
  const auto dos_name = reinterpret_cast<DosName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
  WCHAR* exe = dos_name(program);
  if (exe == nullptr) return false;
  const std::string command = std::string(program) + " " + arguments;
  std::wstring wide(command.begin(), command.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(exe, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  HeapFree(GetProcessHeap(), 0, exe);
  if (!started) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int tries = 0; tries < 500; ++tries) {
    if ((GetFileAttributesA(link.string().c_str()) == INVALID_FILE_ATTRIBUTES) == gone) return true;
    Sleep(10);
  }
  return false;
}

// Wine (8.0) answers CreateSymbolicLinkA with success and makes nothing, but it
// shows the Unix side's links to folders as reparse points and starts Unix
// programs: there the link is made by ln. "" when it was made.
std::string MakeLinkThroughWine(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (WineUnixName() == nullptr) return "not under Wine";
  const std::string arguments = "-s \"" + UnixPath(target) + "\" \"" + UnixPath(link) + "\"";
  return RunUnder("/bin/ln", arguments, link, false) ? "" : "ln made no link";
}

}  // namespace
#endif

std::string MakeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
#ifdef _WIN32
  // The C++ library of mingw makes no links on Windows; the system call does,
  // when it is allowed to. Whether a link is there is asked afterwards, since
  // Wine says it made one when it did not.
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (folder) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  const std::string name = link.string();
  if (CreateSymbolicLinkA(name.c_str(), target.string().c_str(), flags) &&
      (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES || !std::filesystem::exists(target))) {
    return "";
  }
  const DWORD error = GetLastError();
  const std::string wine = MakeLinkThroughWine(target, link);
  if (wine.empty()) return "";
  return "the system made no symbolic link (CreateSymbolicLinkA error " + std::to_string(error) + "; " + wine + ")";
#else
  std::error_code ec;
  if (folder) {
    std::filesystem::create_directory_symlink(target, link, ec);
  } else {
    std::filesystem::create_symlink(target, link, ec);
  }
  return ec ? "the system made no symbolic link (" + ec.message() + ")" : "";
#endif
}

PlantedLink::PlantedLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder)
    : link_(link), refused_(MakeLink(target, link, folder)) {}

PlantedLink::~PlantedLink() {
#ifdef _WIN32
  // Neither the C++ library of mingw nor Wine removes a link of the Unix side
  // (the library may even loop in it), so it goes before its folder does.
  if (WineUnixName() != nullptr) {
    RunUnder("/bin/rm", "-f \"" + UnixPath(link_) + "\"", link_, true);
    return;
  }
#endif
  std::error_code ec;
  std::filesystem::remove(link_, ec);
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
