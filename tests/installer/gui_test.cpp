// The installer driven as a user drives it: started as its own process, its
// windows found by class and caption, text typed into the folder box, buttons
// clicked, message boxes read and dismissed, and the written files checked.
// Runs under Wine on a virtual display (scripts/wine-gui-run).

#include <windows.h>

#include <shlobj.h>
#include <automation/automation.h>
#include <installer/form_definitions.h>
#include <installer/payload_catalogue.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "payload_sources.h"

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

// A game folder and the documents NHL09 folder, removed afterwards.
class Folders {
 public:
  explicit Folders(bool with_nhl09 = true) {
    char documents[MAX_PATH];
    SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents);
    static int made = 0;
    nhl09_ = fs::path(documents) / "NHL09";
    game_ = fs::temp_directory_path() /
            ("morvu-gui-game-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    std::error_code ec;
    fs::remove_all(nhl09_, ec);
    fs::create_directories(game_);
    if (with_nhl09) fs::create_directories(nhl09_);
  }
  ~Folders() {
    std::error_code ec;
    fs::remove_all(nhl09_, ec);
    fs::remove_all(game_, ec);
  }
  const fs::path& game() const { return game_; }
  const fs::path& nhl09() const { return nhl09_; }

 private:
  fs::path game_, nhl09_;
};

// The registry key of the game, set for one test.
class RegisteredGame {
 public:
  explicit RegisteredGame(const std::string& value) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
  ~RegisteredGame() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPaths); }
};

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

TEST(InstallerGui, InstallsThePayloadStartsTheScriptAndThanks) {
  Folders folders;
  Installer installer(INSTALLER_EXE);
  ASSERT_TRUE(installer.main());
  installer.Type(folders.game().string());
  installer.Click(installer.Button("&OK"));

  const Box thanks = installer.WaitForBox("Thank you");
  ASSERT_TRUE(thanks.hwnd) << "no thank-you message";
  EXPECT_EQ(thanks.text, "Thanks for Addons install - Morvu Addons");

  for (const PayloadSource& payload : kPayloadSources) {
    const fs::path written =
        (installer::GoesToDocuments(payload.file) ? folders.nhl09() : folders.game()) / payload.file;
    EXPECT_EQ(ReadFile(written), ReadFile(payload.source)) << written;
  }
  // The script was started through the shell, from the game folder.
  EXPECT_FALSE(installer.StartedPrograms().empty());
  Screenshot(installer.main(), "installer_done.bmp");

  Installer::Answer(thanks, IDOK);
  installer.EndStartedPrograms();
  PostMessageA(installer.main(), WM_CLOSE, 0, 0);
  EXPECT_EQ(installer.WaitForExit(), 0);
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

TEST(InstallerGui, AFailedFileCreationGoesToTheErrorReportAndTheProgramGoesOn) {
  Folders folders(/*with_nhl09=*/false);
  Installer installer(INSTALLER_EXE);
  ASSERT_TRUE(installer.main());
  installer.Type(folders.game().string());
  installer.Click(installer.Button("&OK"));

  const Box report = installer.WaitForBox("InstallMorvu_Rosters");
  ASSERT_TRUE(report.hwnd) << "no error report";
  EXPECT_NE(report.text.find("\\NHL09\\exhibition.exh\""), std::string::npos) << report.text;
  EXPECT_EQ(report.text.back(), '.') << report.text;
  Screenshot(report.hwnd, "installer_error.bmp");

  // What came before the roster saves is written; nothing after it.
  EXPECT_EQ(ReadFile(folders.game() / "db.viv"), ReadFile(kPayloadSources[2].source));
  EXPECT_FALSE(fs::exists(folders.game() / "genbhnhl.exe"));

  Installer::Answer(report, IDOK);  // go on
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(installer.Button("&OK")) != FALSE; }));
  EXPECT_TRUE(installer.Running());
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
      SendMessageA(memo, EM_SETSEL, 3, 9);
      Screenshot(notes, "installer_notes.bmp");
    } else {
      DWORD from = 0, to = 0;
      SendMessageA(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
      EXPECT_EQ(from, 3u);
      EXPECT_EQ(to, 9u);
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
