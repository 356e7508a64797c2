// The installer driven as a user drives it: started as its own process, its
// windows found by class and caption, text typed into the folder box, buttons
// clicked, message boxes read and dismissed, and the written files checked.
// Runs under Wine on a virtual display (scripts/wine-gui-run).

#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <shlobj.h>
#include <automation/automation.h>
#include <installer/backup.h>
#include <installer/form_definitions.h>
#include <installer/payload_catalogue.h>
#include <installer/refresh_files.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "payload_sources.h"
#include "refresh_check.h"

namespace {

using automation::Box;
using automation::Child;
using automation::ClassOf;
using automation::Installer;
using automation::ReadFile;
using automation::Screenshot;
using automation::TextOf;
using automation::WaitFor;
namespace fs = std::filesystem;

constexpr const char* kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\nhl2009.exe";

void SetUserValue(const char* key_path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

// The prefix made ready for the installer, before any installer starts (each
// reads these when it starts).
class WineSettings : public ::testing::Environment {
 public:
  void SetUp() override {
    // Web addresses open through winebrowser, which runs the first program of
    // this list: the stand-in that only notes the address (written by the build),
    // quoted, since the list is read as a command line and the path may hold blanks.
    SetUserValue("Software\\Wine\\WineBrowser", "Browsers", "\"" BROWSER_STUB "\"");
    // The virtual display has no window manager: Wine draws the title bars
    // itself, so that the screenshots show them, with Wine's own fonts.
    SetUserValue("Software\\Wine\\X11 Driver", "Decorated", "N");
    if (*WINE_FONTS) {
      char windows[MAX_PATH];
      GetWindowsDirectoryA(windows, MAX_PATH);
      std::error_code ec;
      for (const auto& font : fs::directory_iterator(WINE_FONTS, ec))
        if (font.path().extension() == ".ttf")
          fs::copy_file(font.path(), fs::path(windows) / "Fonts" / font.path().filename(),
                        fs::copy_options::skip_existing, ec);
    }
  }
};
[[maybe_unused]] ::testing::Environment* const kWineSettings =
    ::testing::AddGlobalTestEnvironment(new WineSettings);

// The addresses the stand-in browser was asked to open, one a line.
std::string OpenedPages() {
  const automation::Bytes bytes = ReadFile(BROWSER_LOG);
  return std::string(bytes.begin(), bytes.end());
}

// The installer's backup folder under the user's local application data.
fs::path UserDataFolder() {
  char local[MAX_PATH];
  SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local);
  return fs::path(local) / std::string(installer::kUserDataFolderName);
}

constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MorvuRoster2022-2023";

// A value of the add-on's entry in "Installed apps"; empty when there is none.
std::string UninstallValue(const char* name) {
  char value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return {};
  return value;
}

// A game folder and the documents NHL09 folder, removed afterwards, with the
// backup and the "Installed apps" entry an installation leaves.
class Folders {
 public:
  explicit Folders(bool with_nhl09 = true, bool generated_game = false, fs::path game = {}) : game_(std::move(game)) {
    char documents[MAX_PATH];
    SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents);
    static int made = 0;
    nhl09_ = fs::path(documents) / "NHL09";
    if (game_.empty())
      game_ = fs::temp_directory_path() /
              ("morvu-gui-game-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    std::error_code ec;
    fs::remove_all(nhl09_, ec);
    fs::remove_all(game_, ec);
    fs::remove_all(UserDataFolder(), ec);
    RegDeleteKeyA(HKEY_CURRENT_USER, kUninstallKey);
    fs::create_directories(game_);
    if (with_nhl09) fs::create_directories(nhl09_);
    // The archives and audio files that the refresh script works on.
    if (generated_game) {
      std::string error;
      EXPECT_TRUE(gamefolder::Generate(game_.string(), {}, error)) << error;
    }
  }
  ~Folders() {
    std::error_code ec;
    fs::remove_all(nhl09_, ec);
    fs::remove_all(game_, ec);
    fs::remove_all(UserDataFolder(), ec);
    RegDeleteKeyA(HKEY_CURRENT_USER, kUninstallKey);
  }
  const fs::path& game() const { return game_; }
  const fs::path& nhl09() const { return nhl09_; }

 private:
  fs::path game_, nhl09_;
};

// The registry key of the game, set for one test, in the 64-bit view of the
// registry or in the 32-bit one, where a 32-bit game registers it.
class RegisteredGame {
 public:
  explicit RegisteredGame(const std::string& value, REGSAM view = KEY_WOW64_64KEY) : view_(view) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE | view_, nullptr, &key, nullptr);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
  ~RegisteredGame() { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, view_, 0); }

 private:
  REGSAM view_;
};

// The game's registered path as one view of the registry shows it; empty
// when that view has no such key.
std::string RegisteredIn(REGSAM view) {
  char value[MAX_PATH] = {};
  DWORD size = sizeof value;
  const DWORD flags = RRF_RT_REG_SZ | (view == KEY_WOW64_32KEY ? RRF_SUBKEY_WOW6432KEY : RRF_SUBKEY_WOW6464KEY);
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kAppPaths, nullptr, flags, nullptr, value, &size) != ERROR_SUCCESS) return {};
  return value;
}

int Scaled(int value) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return installer::ScaleToDpi(value, dpi);
}

// A key pressed and released in a window of the installer.
void PressKey(HWND hwnd, WPARAM key) {
  PostMessageA(hwnd, WM_KEYDOWN, key, 1);
  PostMessageA(hwnd, WM_KEYUP, key, 1u | 3u << 30);
}

TEST(InstallerGui, MainWindowAsDesignedWithTheRegisteredFolder) {
  for (const auto& [registered, expected] : {std::pair<const char*, const char*>{nullptr, "H:\\Origin\\NHL 09"},
                                             {"D:\\Games\\NHL 09\\nhl2009.exe", "D:\\Games\\NHL 09"}}) {
    std::unique_ptr<RegisteredGame> key;
    if (registered) key = std::make_unique<RegisteredGame>(registered);
    Installer installer(INSTALLER_EXE);
    ASSERT_TRUE(installer.main()) << "the main window did not appear";
    EXPECT_EQ(TextOf(installer.FolderEdit()), expected);

    RECT client;
    GetClientRect(installer.main(), &client);
    EXPECT_EQ(client.right, Scaled(599));
    EXPECT_EQ(client.bottom, Scaled(235));
    const LONG style = GetWindowLongA(installer.main(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_TRUE(installer.Button("&OK"));

    // The hidden controls hold the installation's parameters.
    HWND list = installer.Control("ListBox");
    ASSERT_TRUE(list);
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 8);
    HWND script = installer.Control("Edit", [](HWND c) { return !IsWindowVisible(c); });
    ASSERT_TRUE(script);
    EXPECT_EQ(TextOf(script), "BHimport23.bat");

    if (!registered) {
      Screenshot(installer.main(), "installer_main.bmp");
      // The keyboard starts on OK and tabs through Close to the folder box.
      const auto focus = [&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(installer.main(), nullptr), &info);
        return info.hwndFocus;
      };
      EXPECT_EQ(focus(), installer.Button("&OK"));
      for (HWND next : {installer.Button("&Close"), installer.FolderEdit()}) {
        PressKey(focus(), VK_TAB);
        EXPECT_TRUE(WaitFor([&] { return focus() == next; })) << TextOf(next);
      }
    }
    // Close ends the program.
    installer.Click(installer.Button("&Close"));
    EXPECT_EQ(installer.WaitForExit(), 0);
  }
}

TEST(InstallerGui, AGameRegisteredOnlyForThirtyTwoBitProgramsIsFoundThere) {
  // The prefix keeps the two views apart, as 64-bit Windows does (Wine links
  // them; separate_registry_views.sh undoes that before this program starts).
  {
    RegisteredGame in64("C:\\64\\nhl2009.exe", KEY_WOW64_64KEY);
    RegisteredGame in32("C:\\32\\nhl2009.exe", KEY_WOW64_32KEY);
    const char* linked = "the prefix links the 32-bit view of App Paths to the 64-bit one";
    ASSERT_EQ(RegisteredIn(KEY_WOW64_64KEY), "C:\\64\\nhl2009.exe") << linked;
    ASSERT_EQ(RegisteredIn(KEY_WOW64_32KEY), "C:\\32\\nhl2009.exe") << linked;
  }
  struct Case {
    const char* in64;
    const char* in32;
    const char* shown;
  };
  for (const Case& c : {Case{nullptr, "E:\\Old Games\\NHL 09\\nhl2009.exe", "E:\\Old Games\\NHL 09"},
                        Case{"D:\\Games\\NHL 09\\nhl2009.exe", "E:\\Old Games\\NHL 09\\nhl2009.exe", "D:\\Games\\NHL 09"}}) {
    std::unique_ptr<RegisteredGame> key64;
    if (c.in64) key64 = std::make_unique<RegisteredGame>(c.in64, KEY_WOW64_64KEY);
    RegisteredGame key32(c.in32, KEY_WOW64_32KEY);
    Installer installer(INSTALLER_EXE);
    ASSERT_TRUE(installer.main());
    EXPECT_EQ(TextOf(installer.FolderEdit()), c.shown);
    PostMessageA(installer.main(), WM_CLOSE, 0, 0);
    EXPECT_EQ(installer.WaitForExit(), 0);
  }
}

fs::path Destination(const Folders& folders, const PayloadSource& payload) {
  return (installer::GoesToDocuments(payload.file) ? folders.nhl09() : folders.game()) / payload.file;
}

// Each payload file where it belongs, byte for byte as the build embedded it,
// and nothing else in the documents NHL09 folder.
void ExpectPayloadInstalled(const Folders& folders) {
  for (const PayloadSource& payload : kPayloadSources) {
    const fs::path written = Destination(folders, payload);
    ASSERT_TRUE(fs::exists(written)) << written;
    EXPECT_EQ(fs::file_size(written), fs::file_size(payload.source)) << written;
    EXPECT_EQ(ReadFile(written), ReadFile(payload.source)) << written;
  }
  std::set<std::string> in_documents;
  for (const auto& entry : fs::directory_iterator(folders.nhl09())) in_documents.insert(entry.path().filename().string());
  EXPECT_EQ(in_documents, (std::set<std::string>{"exhibition.exh", "exhibition.exha.tdb"}));
}

// The stand-in browser was asked, once per installation so far, for the
// maker's page and for nothing else.
void ExpectMakersPageOpened(const Installer& installer, int times) {
  std::string expected;
  for (int i = 0; i < times; ++i) expected += std::string(MORVU_MAKER_URL) + "\n";
  EXPECT_TRUE(WaitFor([&] { return OpenedPages().size() >= expected.size() && !installer.DescendantRuns("winebrowser.exe"); }));
  EXPECT_EQ(OpenedPages(), expected);
}

// Copies a folder as it is at the moment, reading every file with all kinds of
// sharing allowed: the script's tools, still at work in it, replace and remove
// files and must not meet a file held open.
void CopyWhileInUse(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = to / fs::relative(it->path(), from, ec);
    if (it->is_directory(ec)) {
      fs::create_directories(target, ec);
      continue;
    }
    HANDLE file = CreateFileW(it->path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;  // gone meanwhile
    std::string bytes;
    char buffer[1 << 16];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    fs::create_directories(target.parent_path(), ec);
    std::ofstream(target, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// Waits until the refresh script that the installer started has done its work
// in the game folder: none of its tools runs any more, and a copy of the
// folder holds everything the script does (the last of it, the rebuilt
// preload\gaudiofa.viv, is its last command). The script then waits at its
// pause for a key.
::testing::AssertionResult WaitForTheRefresh(const Installer& installer, const fs::path& game) {
  const fs::path copy = game.string() + "-copy";
  ::testing::AssertionResult last = ::testing::AssertionFailure() << "no header file written";
  const bool done = WaitFor(
      [&] {
        if (installer.DescendantRuns("IMPBIG.EXE") || installer.DescendantRuns("genbhnhl.exe")) return false;
        for (std::string_view archive : script_tables::kHeaderArchives)
          if (!fs::exists(archive_check::In(game, archive_check::HeaderFileOf(archive)))) return false;
        std::error_code ec;
        fs::remove_all(copy, ec);
        CopyWhileInUse(game, copy);
        last = archive_check::RefreshApplied(copy);
        return last && !installer.DescendantRuns("IMPBIG.EXE");
      },
      std::chrono::minutes(4), std::chrono::milliseconds(500));
  std::error_code ec;
  fs::remove_all(copy, ec);
  if (done) return ::testing::AssertionSuccess();
  return last;
}

TEST(InstallerGui, InstallsRunsTheRefreshInTheGameFolderOpensTheMakersPageAndInstallsAgain) {
  // Where players keep the game, with a blank in its name; it shows in the
  // screenshot.
  Folders folders(/*with_nhl09=*/true, /*generated_game=*/true, "C:\\Games\\NHL 09");
  ASSERT_FALSE(archive_check::RefreshApplied(folders.game())) << "the generated folder needs no refresh";
  const automation::Bytes czone = ReadFile(folders.game() / "preload" / "czone.viv");
  fs::remove(BROWSER_LOG);
  Installer installer(INSTALLER_EXE);
  ASSERT_TRUE(installer.main());
  installer.Type(folders.game().string());
  installer.Click(installer.Button("&OK"));

  const Box thanks = installer.WaitForBox("Thank you");
  ASSERT_TRUE(thanks.hwnd) << "no thank-you message";
  EXPECT_EQ(thanks.text, "Thanks for Addons install - Morvu Addons");
  ExpectPayloadInstalled(folders);
  // The backup holds the game's preload archive as it was before the script.
  EXPECT_TRUE(fs::exists(UserDataFolder() / "backup" / "manifest.txt"));
  EXPECT_EQ(ReadFile(UserDataFolder() / "backup" / "game" / "preload" / "czone.viv"), czone);
  // The script was started through the shell; the web page waits for the box.
  EXPECT_FALSE(installer.StartedPrograms().empty());
  EXPECT_EQ(OpenedPages(), "");

  Installer::Answer(thanks, IDOK);
  ExpectMakersPageOpened(installer, 1);
  // Then the installation is listed in "Installed apps", with its folder.
  EXPECT_TRUE(WaitFor([&] { return UninstallValue("InstallLocation") == folders.game().string(); }))
      << UninstallValue("InstallLocation");
  EXPECT_EQ(UninstallValue("DisplayName"), "NHL 09 MORVU ROSTER 2022-2023");
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(installer.Button("&OK")) != FALSE; }));
  Screenshot(installer.main(), "installer_done.bmp");

  // The script works in the game folder, then waits at its pause.
  EXPECT_TRUE(WaitForTheRefresh(installer, folders.game()));
  EXPECT_TRUE(installer.DescendantRuns("cmd.exe")) << "the script no longer waits at its pause";

  // Installing again while that script still holds its file open rewrites
  // every file, starts the script again and thanks again.
  std::vector<fs::file_time_type> before;
  for (const PayloadSource& payload : kPayloadSources) before.push_back(fs::last_write_time(Destination(folders, payload)));
  const fs::path last_rebuilt = folders.game() / "preload" / "gaudiofa.viv";  // the script's last command
  const fs::file_time_type first_refresh = fs::last_write_time(last_rebuilt);
  installer.Click(installer.Button("&OK"));
  const Box again = installer.WaitForBox();
  ASSERT_TRUE(again.hwnd) << "no message after the second installation";
  EXPECT_EQ(again.caption, "Thank you") << again.text;
  for (std::size_t i = 0; i < std::size(kPayloadSources); ++i)
    EXPECT_GT(fs::last_write_time(Destination(folders, kPayloadSources[i])), before[i]) << kPayloadSources[i].file;
  ExpectPayloadInstalled(folders);
  Installer::Answer(again, IDOK);
  ExpectMakersPageOpened(installer, 2);

  // The second script too reaches its pause, its refresh done: ended part way,
  // it would leave the check after it a refresh to report.
  EXPECT_TRUE(WaitFor(
      [&] {
        std::error_code ec;
        return fs::last_write_time(last_rebuilt, ec) > first_refresh && !installer.DescendantRuns("IMPBIG.EXE");
      },
      std::chrono::minutes(4), std::chrono::milliseconds(500)));
  installer.EndStartedPrograms();
  PostMessageA(installer.main(), WM_CLOSE, 0, 0);
  // The scripts were ended by the test, not by their pause: the process,
  // which waits for them after its window, says so.
  EXPECT_EQ(installer.WaitForExit(), 6);
}

// Every file under a folder, by its path relative to it.
std::map<std::string, automation::Bytes> Take(const fs::path& root) {
  std::map<std::string, automation::Bytes> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files[fs::relative(it->path(), root).generic_string()] = ReadFile(it->path());
  return files;
}

// Presses a key in the console window of the script that waits at its pause.
bool AnswerPause(const Installer& installer) {
  for (const PROCESSENTRY32& entry : installer.Descendants()) {
    if (_stricmp(entry.szExeFile, "cmd.exe") != 0) continue;
    FreeConsole();
    if (!AttachConsole(entry.th32ProcessID)) continue;
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    bool sent = false;
    if (input != INVALID_HANDLE_VALUE) {
      INPUT_RECORD key[2] = {};
      for (int i = 0; i < 2; ++i) {
        key[i].EventType = KEY_EVENT;
        key[i].Event.KeyEvent.bKeyDown = i == 0;
        key[i].Event.KeyEvent.wRepeatCount = 1;
        key[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
        key[i].Event.KeyEvent.uChar.AsciiChar = ' ';
      }
      DWORD written = 0;
      sent = WriteConsoleInputA(input, key, 2, &written) && written == 2;
      CloseHandle(input);
    }
    FreeConsole();
    if (sent) return true;
  }
  return false;
}

// Runs a script of the game folder with Wine's command processor, a key
// waiting for its final pause; its exit code.
DWORD RunGameScript(const fs::path& game, const char* script) {
  const fs::path key = game.string() + "-key.txt";
  std::ofstream(key) << "x";
  std::string command = "cmd.exe /c " + std::string(script) + " < \"" + key.string() + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      game.string().c_str(), &startup, &process))
    return 0xFFFFFFFF;
  WaitForSingleObject(process.hProcess, 5 * 60 * 1000);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::error_code ec;
  fs::remove(key, ec);
  return code;
}

// The entry's quiet uninstall command run as "Installed apps" runs it; its
// exit status.
int RunQuietUninstall() {
  const std::string command = UninstallValue("QuietUninstallString");
  const std::size_t close = command.find('"', 1);
  if (command.empty() || command[0] != '"' || close == std::string::npos) return -1;
  Installer uninstall(command.substr(1, close - 1), command.substr(close + 2), /*with_window=*/false);
  return uninstall.WaitForExit(std::chrono::minutes(2));
}

// The way most players install: the window, the script run to its end, the
// window closed. The process then records what the script left, so that the
// uninstall knows the folder: untouched since, it puts everything back and
// leaves nothing of the backup; changed by the loose-file script, it keeps the
// roster set whole and says so with its code, and the game's preload copies of
// the headers still match their archives.
TEST(InstallerGui, TheWindowedInstallationIsUninstalledWholeOrKeepsTheRosterSetWhole) {
  for (const bool loose_script : {false, true}) {
    SCOPED_TRACE(loose_script ? "after the loose-file script" : "nothing changed");
    Folders folders(/*with_nhl09=*/true, /*generated_game=*/false);
    std::string error;
    ASSERT_TRUE(gamefolder::Generate(folders.game().string(), {.loose_files = loose_script}, error)) << error;
    const auto game_before = Take(folders.game());
    const auto nhl09_before = Take(folders.nhl09());

    Installer installer(INSTALLER_EXE);
    ASSERT_TRUE(installer.main());
    installer.Type(folders.game().string());
    installer.Click(installer.Button("&OK"));
    const Box thanks = installer.WaitForBox("Thank you");
    ASSERT_TRUE(thanks.hwnd) << "no thank-you message";
    Installer::Answer(thanks, IDOK);
    ASSERT_TRUE(WaitForTheRefresh(installer, folders.game()));
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(installer.Button("&OK")) != FALSE; }));

    // The window closes; the process stays for the script at its pause.
    PostMessageA(installer.main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(installer.main()); }));
    EXPECT_TRUE(installer.Running());
    ASSERT_TRUE(AnswerPause(installer)) << "the script's pause could not be answered";
    EXPECT_EQ(installer.WaitForExit(std::chrono::minutes(1)), 0);
    const automation::Bytes manifest = ReadFile(UserDataFolder() / "backup" / "manifest.txt");
    const std::string text(manifest.begin(), manifest.end());
    EXPECT_EQ(text.find("\t?\t?\t"), std::string::npos) << text;
    EXPECT_EQ(text.find("unknown"), std::string::npos) << text;

    if (loose_script) {
      ASSERT_NE(RunGameScript(folders.game(), "addon_installer23.bat"), 0xFFFFFFFFu);
      std::map<std::string, automation::Bytes> set_before;
      for (const std::string& file : installer::RosterSetFiles())
        set_before[file] = ReadFile(archive_check::In(folders.game(), file));
      // The loose-file script refreshes the copy of players.bh in gmisc.viv
      // only, not the one in czone.viv: whatever it left, the uninstall must
      // not make worse.
      const ::testing::AssertionResult after_script = archive_check::HeaderCopiesMatch(folders.game());
      EXPECT_EQ(RunQuietUninstall(), 8);
      for (const std::string& file : installer::RosterSetFiles())
        EXPECT_TRUE(ReadFile(archive_check::In(folders.game(), file)) == set_before[file]) << file;
      const ::testing::AssertionResult after_uninstall = archive_check::HeaderCopiesMatch(folders.game());
      EXPECT_EQ(std::string(after_uninstall.message()), std::string(after_script.message()));
      EXPECT_EQ(std::string(after_uninstall.message()).find("db.bh"), std::string::npos) << after_uninstall.message();
    } else {
      EXPECT_EQ(RunQuietUninstall(), 0);
      EXPECT_TRUE(Take(folders.game()) == game_before);
      EXPECT_TRUE(Take(folders.nhl09()) == nhl09_before);
    }
    // Nothing of the backup stays, nor a kept folder when everything was restored.
    EXPECT_FALSE(fs::exists(UserDataFolder() / "backup"));
    EXPECT_EQ(fs::exists(UserDataFolder() / "kept"), loose_script);
  }
}

// The process of a windowed installation ended (killed, the computer off)
// while its refresh script was at work: the manifest cannot say what the
// script left. The uninstall keeps the roster set as it is, with exit code 8,
// and says that installing again and then uninstalling restores the game; and
// so it does, to the bytes of before.
TEST(InstallerGui, AKilledInstallationIsRestoredByInstallingAgainThenUninstalling) {
  Folders folders(/*with_nhl09=*/true, /*generated_game=*/true);
  std::ofstream(folders.nhl09() / "exhibition.exh", std::ios::binary) << "the player's own roster";
  const auto game_before = Take(folders.game());
  const auto nhl09_before = Take(folders.nhl09());
  {
    Installer installer(INSTALLER_EXE);
    ASSERT_TRUE(installer.main());
    installer.Type(folders.game().string());
    installer.Click(installer.Button("&OK"));
    const Box thanks = installer.WaitForBox("Thank you");
    ASSERT_TRUE(thanks.hwnd) << "no thank-you message";
    Installer::Answer(thanks, IDOK);
    ASSERT_TRUE(WaitForTheRefresh(installer, folders.game()));
    installer.EndStartedPrograms();
  }  // the installer is ended with its window still open

  const fs::path log = folders.game().string() + "-uninstall.log";
  const fs::path copy = UserDataFolder() / "InstallMorvu_Rosters.exe";
  {
    Installer uninstall(copy.string(), "/UNINSTALL /SILENT /LOG=\"" + log.string() + "\"", /*with_window=*/false);
    EXPECT_EQ(uninstall.WaitForExit(std::chrono::minutes(2)), 8);
  }
  const automation::Bytes logged = ReadFile(log);
  const std::string text(logged.begin(), logged.end());
  EXPECT_NE(text.find("installing again and then uninstalling restores the game"), std::string::npos) << text;
  EXPECT_FALSE(Take(folders.game()) == game_before);
  EXPECT_TRUE(Take(folders.nhl09()) == nhl09_before);

  {
    Installer again(INSTALLER_EXE, "/SILENT /DIR=\"" + folders.game().string() + "\"", /*with_window=*/false);
    ASSERT_EQ(again.WaitForExit(std::chrono::minutes(6)), 0);
  }
  EXPECT_EQ(RunQuietUninstall(), 0);
  EXPECT_TRUE(Take(folders.game()) == game_before);
  EXPECT_TRUE(Take(folders.nhl09()) == nhl09_before);
  EXPECT_FALSE(fs::exists(UserDataFolder() / "backup"));
  std::error_code ec;
  fs::remove(log, ec);
}

// A damaged archive of the game: the refresh script runs to its pause, but
// cannot make that archive's header. Once the window has closed and the
// script has ended, the installer checks what it left and says in one box
// that the refresh did not complete, which files, the log, and how to run the
// script again; the process then ends with code 6.
TEST(InstallerGui, ARefreshThatDidNotCompleteIsToldOnceTheScriptHasEnded) {
  Folders folders(/*with_nhl09=*/true, /*generated_game=*/true);
  fs::resize_file(folders.game() / "gamedata" / "fans.viv", 10);
  const fs::path last_rebuilt = folders.game() / "preload" / "gaudiofa.viv";  // the script's last command
  const fs::file_time_type generated = fs::last_write_time(last_rebuilt);
  const fs::path log = folders.game().string() + "-install.log";
  Installer installer(INSTALLER_EXE, "/LOG=\"" + log.string() + "\"");
  ASSERT_TRUE(installer.main());
  installer.Type(folders.game().string());
  installer.Click(installer.Button("&OK"));
  const Box thanks = installer.WaitForBox("Thank you");
  ASSERT_TRUE(thanks.hwnd) << "no thank-you message";
  Installer::Answer(thanks, IDOK);
  // The script's last command done, it waits at its pause.
  ASSERT_TRUE(WaitFor(
      [&] {
        std::error_code ec;
        return fs::last_write_time(last_rebuilt, ec) > generated && !installer.DescendantRuns("IMPBIG.EXE");
      },
      std::chrono::minutes(4), std::chrono::milliseconds(500)));
  PostMessageA(installer.main(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(installer.main()); }));
  ASSERT_TRUE(AnswerPause(installer)) << "the script's pause could not be answered";

  const Box told = installer.WaitForBox("NHL 09 MORVU ROSTER 2022-2023");
  ASSERT_TRUE(told.hwnd) << "the incomplete refresh was not told";
  for (const std::string& part :
       {std::string("The refresh of the game's archives did not complete"), std::string("fans.viv"),
        "The log " + log.string() + " names every problem.",
        "double-click BHimport23.bat in " + folders.game().string()})
    EXPECT_NE(told.text.find(part), std::string::npos) << part << " not in: " << told.text;
  Installer::Answer(told, IDOK);
  EXPECT_EQ(installer.WaitForExit(), 6);
  const automation::Bytes logged = ReadFile(log);
  EXPECT_NE(std::string(logged.begin(), logged.end()).find("error: the refresh did not complete: "), std::string::npos);
  std::error_code ec;
  fs::remove(log, ec);
}

TEST(InstallerGui, AMissingFolderIsReportedAndNothingWritten) {
  Folders folders;
  const fs::path missing = folders.game() / "no such folder";
  Installer installer(INSTALLER_EXE);
  ASSERT_TRUE(installer.main());
  installer.Type(missing.string());
  // Escape does nothing; Enter in the folder box presses OK.
  PressKey(installer.FolderEdit(), VK_ESCAPE);
  PressKey(installer.FolderEdit(), VK_RETURN);

  const Box box = installer.WaitForBox("Warging");
  ASSERT_TRUE(box.hwnd);
  EXPECT_EQ(box.text, "Directory " + missing.string() + " not exist!");
  Installer::Answer(box, IDOK);
  EXPECT_TRUE(IsWindowVisible(installer.main()));
  EXPECT_TRUE(fs::is_empty(folders.game()));
  EXPECT_TRUE(fs::is_empty(folders.nhl09()));
  // OK works again afterwards.
  EXPECT_TRUE(IsWindowEnabled(installer.Button("&OK")));
}

TEST(InstallerGui, CancellingTheFolderPickerKeepsTheText) {
  Installer installer(INSTALLER_EXE);
  ASSERT_TRUE(installer.main());
  installer.Type("C:\\typed");
  HWND picker = installer.Control("MorvuSpeedButton");
  ASSERT_TRUE(picker);
  PostMessageA(picker, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  PostMessageA(picker, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  const Box dialog = installer.WaitForBox();
  ASSERT_TRUE(dialog.hwnd) << "no folder dialog";
  Installer::Answer(dialog, IDCANCEL);
  EXPECT_EQ(TextOf(installer.FolderEdit()), "C:\\typed");
}

// Without the documents' NHL09 folder, which the game makes when it first
// starts, the check before writing stops the installation: one box says that
// nothing was changed and what to do, and the window stays, its folder box
// as it was, for another try or Close.
TEST(InstallerGui, AGameWithoutItsNhl09FolderIsToldBeforeAnythingIsWritten) {
  Folders folders(/*with_nhl09=*/false, /*generated_game=*/true);
  const auto game_before = Take(folders.game());
  Installer installer(INSTALLER_EXE);
  ASSERT_TRUE(installer.main());
  installer.Type(folders.game().string());
  installer.Click(installer.Button("&OK"));

  const Box told = installer.WaitForBox("NHL 09 MORVU ROSTER 2022-2023");
  ASSERT_TRUE(told.hwnd) << "nothing said";
  for (const std::string& part : {std::string("Nothing was changed: before writing anything"),
                                  folders.nhl09().string(), std::string("when it is first started"),
                                  std::string("start the game once"), std::string("press OK again")})
    EXPECT_NE(told.text.find(part), std::string::npos) << part << " not in: " << told.text;
  Installer::Answer(told, IDOK);
  EXPECT_TRUE(Take(folders.game()) == game_before);
  EXPECT_FALSE(fs::exists(folders.nhl09()));
  EXPECT_FALSE(fs::exists(UserDataFolder()));
  EXPECT_EQ(UninstallValue("DisplayName"), "");
  EXPECT_EQ(TextOf(installer.FolderEdit()), folders.game().string());
  EXPECT_TRUE(IsWindowVisible(installer.main()));
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(installer.Button("&OK")) != FALSE; }));
  installer.Click(installer.Button("&Close"));
  EXPECT_EQ(installer.WaitForExit(), 0);
}

// What the check before writing cannot foresee (here a folder where a
// payload file goes, which cannot be read for the backup) stops the run with
// the system's report; once it is answered, the window says that nothing was
// changed, its bar empty again, and goes on.
TEST(InstallerGui, AFailureOfTheSystemGoesToTheErrorReportAndTheProgramGoesOn) {
  Folders folders(/*with_nhl09=*/true, /*generated_game=*/true);
  fs::create_directories(folders.game() / "IMPBIG.EXE");
  std::ofstream(folders.game() / "IMPBIG.EXE" / "a file of the player's.txt") << "kept";
  const auto game_before = Take(folders.game());
  Installer installer(INSTALLER_EXE);
  ASSERT_TRUE(installer.main());
  installer.Type(folders.game().string());
  installer.Click(installer.Button("&OK"));

  const Box report = installer.WaitForBox("InstallMorvu_Rosters");
  ASSERT_TRUE(report.hwnd) << "no error report";
  EXPECT_NE(report.text.find("IMPBIG.EXE\""), std::string::npos) << report.text;
  EXPECT_EQ(report.text.back(), '.') << report.text;
  Screenshot(report.hwnd, "installer_error.bmp");
  // Undone before the report shows: the game folder as it was, no backup.
  EXPECT_TRUE(Take(folders.game()) == game_before);
  EXPECT_TRUE(fs::is_empty(folders.nhl09()));
  EXPECT_FALSE(fs::exists(UserDataFolder()));
  Installer::Answer(report, IDOK);  // go on

  const Box told = installer.WaitForBox("NHL 09 MORVU ROSTER 2022-2023");
  ASSERT_TRUE(told.hwnd) << "nothing said after the error report";
  EXPECT_EQ(told.text, "Nothing was changed: the installation stopped before it changed any file of the game.");
  Installer::Answer(told, IDOK);
  EXPECT_EQ(UninstallValue("DisplayName"), "");
  HWND bar = installer.Control("MorvuProgressBar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
  EXPECT_TRUE(IsWindowVisible(installer.main()));
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(installer.Button("&OK")) != FALSE; }));
  EXPECT_TRUE(installer.Running());
  installer.Click(installer.Button("&Close"));
  EXPECT_EQ(installer.WaitForExit(), 0);
}

// The pictures under "AVAILABLE LEAGUES:" show: the line after the heading is
// as tall as they are, and something is drawn there.
void ExpectTheLeaguePicturesShow(HWND memo) {
  const std::string text = TextOf(memo);
  const std::size_t heading = text.find("AVAILABLE LEAGUES:");
  ASSERT_NE(heading, std::string::npos);
  // The control counts a paragraph's end as one character; its text gives two.
  std::size_t index = heading;
  for (std::size_t at = text.find("\r\n"); at < heading; at = text.find("\r\n", at + 2)) --index;
  const LRESULT line = SendMessageA(memo, EM_LINEFROMCHAR, index, 0);
  const auto top_of = [&](LRESULT l) {
    return static_cast<int>(static_cast<short>(HIWORD(SendMessageA(memo, EM_POSFROMCHAR, SendMessageA(memo, EM_LINEINDEX, l, 0), 0))));
  };
  const int top = top_of(line + 1), bottom = top_of(line + 2);
  // 125 pixels at 96 pixels per inch, 1.3 inches on the page.
  EXPECT_GE(bottom - top, Scaled(100)) << "the line after the heading is " << bottom - top << " pixels tall";

  RECT band;
  GetClientRect(memo, &band);
  band.top = top;
  band.bottom = bottom;
  MapWindowPoints(memo, nullptr, reinterpret_cast<POINT*>(&band), 2);
  const automation::Capture capture = automation::CaptureScreen(band);
  const uint32_t paper = capture.width > 0 && capture.height > 0 ? capture.At(capture.width - 1, 0) : 0;
  int drawn = 0;
  for (int y = 0; y < capture.height; ++y)
    for (int x = 0; x < capture.width; ++x) drawn += capture.At(x, y) != paper;
  EXPECT_GT(drawn, Scaled(100) * Scaled(100)) << "the pictures are not drawn";
}

TEST(InstallerGui, ReleaseNotesShowModallyAndKeepTheirPlace) {
  Installer installer(INSTALLER_EXE);
  ASSERT_TRUE(installer.main());
  HWND about = installer.Control("MorvuGradientButton");
  ASSERT_TRUE(about);
  RECT r;
  GetClientRect(about, &r);
  const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);

  HWND notes = nullptr;
  for (int showing = 0; showing < 2; ++showing) {
    PostMessageA(about, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    PostMessageA(about, WM_LBUTTONUP, 0, centre);
    ASSERT_TRUE(WaitFor([&] {
      notes = FindWindowA("TOAddonechForm", "About Addons");
      return notes && IsWindowVisible(notes);
    })) << "the release notes did not appear";
    EXPECT_FALSE(IsWindowEnabled(installer.main()));
    HWND memo = Child(notes, [](HWND c) { return _stricmp(ClassOf(c).c_str(), "RICHEDIT50W") == 0; });
    ASSERT_TRUE(memo);
    EXPECT_NE(TextOf(memo).find("NHL 09 MORVU ROSTER 2022-2023"), std::string::npos);
    EXPECT_TRUE(GetWindowLongA(memo, GWL_STYLE) & ES_READONLY);
    if (showing == 0) {
      ExpectTheLeaguePicturesShow(memo);
      Screenshot(notes, "installer_notes.bmp");
      SendMessageA(memo, EM_SETSEL, 3, 9);
      SendMessageA(memo, EM_LINESCROLL, 0, 2);
      EXPECT_EQ(SendMessageA(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
    } else {
      DWORD from = 0, to = 0;
      SendMessageA(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
      EXPECT_EQ(from, 3u);
      EXPECT_EQ(to, 9u);
      EXPECT_EQ(SendMessageA(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
    }
    // Closed once with its button, once with the close box.
    HWND close = Child(notes, [](HWND c) { return ClassOf(c) == "Button" && TextOf(c) == "&Close"; });
    ASSERT_TRUE(close);
    if (showing == 0)
      PostMessageA(close, BM_CLICK, 0, 0);
    else
      PostMessageA(notes, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(notes) && IsWindowEnabled(installer.main()); }));
    EXPECT_TRUE(IsWindow(notes));
  }
  PostMessageA(installer.main(), WM_CLOSE, 0, 0);
  EXPECT_EQ(installer.WaitForExit(), 0);
}

}  // namespace
