// Runs the installer in a Wine prefix made for the purpose, as a player would,
// for the demonstration: registers a game folder under the game's App Paths key,
// makes the NHL09 folder under the documents folder, sends web pages to a stub
// that only writes the address down, then starts the installer and either
// drives it (press OK, answer the thank-you message, let the refresh script
// finish, close) or, with --interactive, leaves it to the person at the screen
// and waits until it and the script are done.
//
// Usage: installer_driver [--interactive] INSTALLER GAME_FOLDER BROWSER_STUB

#include <windows.h>

#include <shlobj.h>

#include <automation/automation.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using automation::Installer;

constexpr const char* kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\nhl2009.exe";

bool SetText(HKEY root, const char* key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS) return false;
  const bool ok = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

int HeaderFiles(const fs::path& game) {
  int count = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(game, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".bh") ++count;
  return count;
}

// The script ends at a pause that waits for a key in its own console window:
// it is done once the 21 headers are written and no tool has run for a while.
bool WaitForTheScript(const Installer& installer, const fs::path& game) {
  const auto script = std::chrono::minutes(5);
  if (!automation::WaitFor([&] { return HeaderFiles(game) >= 21; }, script)) return false;
  int quiet = 0;
  return automation::WaitFor(
      [&] {
        const bool busy = installer.DescendantRuns("IMPBIG.EXE") || installer.DescendantRuns("genbhnhl.exe");
        quiet = busy ? 0 : quiet + 1;
        return quiet >= 12;
      },
      script, std::chrono::milliseconds(250));
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const bool interactive = argc > 1 && std::string(argv[1]) == "--interactive";
  if (interactive) ++arg;
  if (argc - arg != 3) {
    std::fprintf(stderr, "usage: installer_driver [--interactive] INSTALLER GAME_FOLDER BROWSER_STUB\n");
    return 2;
  }
  const std::string exe = argv[arg], game = argv[arg + 1], browser = argv[arg + 2];

  if (!SetText(HKEY_LOCAL_MACHINE, kAppPaths, nullptr, game + "\\nhl2009.exe") ||
      !SetText(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", "Browsers", browser)) {
    std::fprintf(stderr, "installer_driver: cannot write the registry\n");
    return 1;
  }
  char documents[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents))) {
    std::fprintf(stderr, "installer_driver: no documents folder\n");
    return 1;
  }
  std::error_code ec;
  fs::create_directories(fs::path(documents) / "NHL09", ec);
  std::printf("registered the game at %s\\nhl2009.exe; roster saves go to %s\\NHL09\n", game.c_str(), documents);
  std::fflush(stdout);

  Installer installer(exe);
  if (!installer.main()) {
    std::fprintf(stderr, "installer_driver: the installer's window did not appear\n");
    return 1;
  }
  if (interactive) {
    std::printf("the installer is on the screen: press OK, then a key in the script's window, then Close\n");
    std::fflush(stdout);
    while (installer.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    WaitForTheScript(installer, game);
    return 0;
  }

  std::printf("the installer proposes: %s\n", automation::TextOf(installer.FolderEdit()).c_str());
  installer.Click(installer.Button("&OK"));
  const automation::Box thanks = installer.WaitForBox("Thank you");
  if (!thanks.hwnd) {
    const automation::Box other = installer.WaitForBox();
    std::fprintf(stderr, "installer_driver: no thank-you message; the installer says: %s: %s\n",
                 other.caption.c_str(), other.text.c_str());
    return 1;
  }
  std::printf("the installer says: %s\n", thanks.text.c_str());
  Installer::Answer(thanks, IDOK);
  std::fflush(stdout);
  const bool finished = WaitForTheScript(installer, game);
  std::printf(finished ? "the refresh script has finished and waits for a key: ending it\n"
                       : "the refresh script did not finish in time: ending it\n");
  installer.EndStartedPrograms();
  PostMessageA(installer.main(), WM_CLOSE, 0, 0);
  installer.WaitForExit();
  return finished ? 0 : 1;
}
