// The installer run unattended and uninstalled, as a script or the "Installed
// apps" page runs it: started as its own process with options, its exit code,
// its log, the registry entry and both folders read afterwards. Runs under Wine
// on a virtual display (scripts/wine-gui-run), for the boxes of /? and of a bad
// option.

#include <windows.h>

#include <shlobj.h>
#include <automation/automation.h>
#include <installer/backup.h>
#include <installer/command_line.h>
#include <installer/payload_catalogue.h>
#include <installer/refresh_files.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <vector>
#include <string>

#include "gamefolder/gamefolder.h"
#include "payload_sources.h"
#include "refresh_check.h"

namespace {

using automation::Box;
using automation::Installer;
using automation::ReadFile;
namespace fs = std::filesystem;

constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MorvuRoster2022-2023";
// The refresh script rebuilds archives of the generated folder under Wine.
constexpr auto kScriptPatience = std::chrono::minutes(6);

fs::path UserDataFolder() {
  char local[MAX_PATH];
  SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local);
  return fs::path(local) / std::string(installer::kUserDataFolderName);
}

// Every file under a folder, by its path relative to it.
using Snapshot = std::map<std::string, automation::Bytes>;
Snapshot Take(const fs::path& root) {
  Snapshot files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files[fs::relative(it->path(), root).generic_string()] = ReadFile(it->path());
  return files;
}

std::string UserValue(const char* name) {
  char value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return {};
  return value;
}

bool EntryExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A generated game folder with a blank in its name, the documents NHL09
// folder holding a roster of the player's own, and the bytes of both recorded
// before anything runs. Everything is removed afterwards, the backup and the
// registry entry too.
class Machine {
 public:
  explicit Machine(bool with_nhl09 = true) {
    char documents[MAX_PATH];
    SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents);
    nhl09_ = fs::path(documents) / "NHL09";
    game_ = fs::temp_directory_path() / ("morvu silent game " + std::to_string(GetCurrentProcessId()));
    log_ = fs::temp_directory_path() / ("morvu silent " + std::to_string(GetCurrentProcessId()) + ".log");
    Clean();
    std::string error;
    EXPECT_TRUE(gamefolder::Generate(game_.string(), {}, error)) << error;
    if (with_nhl09) {
      fs::create_directories(nhl09_);
      std::ofstream(nhl09_ / "exhibition.exh", std::ios::binary) << "the player's own roster";
    }
    game_before_ = Take(game_);
    nhl09_before_ = Take(nhl09_);
  }
  ~Machine() { Clean(); }

  const fs::path& game() const { return game_; }
  const fs::path& nhl09() const { return nhl09_; }
  const fs::path& log() const { return log_; }
  std::string Log() const {
    const automation::Bytes bytes = ReadFile(log_);
    return std::string(bytes.begin(), bytes.end());
  }

  // Runs the installer with these options to its end; its exit code.
  int Run(const std::string& options, const std::string& exe = INSTALLER_EXE) const {
    Installer run(exe, options + " /LOG=\"" + log_.string() + "\"", /*with_window=*/false);
    return run.WaitForExit(kScriptPatience);
  }

  ::testing::AssertionResult AsBefore() const {
    if (Take(game_) != game_before_) return ::testing::AssertionFailure() << "the game folder changed";
    if (Take(nhl09_) != nhl09_before_) return ::testing::AssertionFailure() << "the NHL09 folder changed";
    return ::testing::AssertionSuccess();
  }
  const Snapshot& game_before() const { return game_before_; }

 private:
  void Clean() {
    std::error_code ec;
    fs::remove_all(nhl09_, ec);
    fs::remove_all(game_, ec);
    fs::remove_all(UserDataFolder(), ec);
    fs::remove(log_, ec);
    RegDeleteKeyA(HKEY_CURRENT_USER, kUninstallKey);
  }

  fs::path game_, nhl09_, log_;
  Snapshot game_before_, nhl09_before_;
};

void ExpectPayloadInstalled(const Machine& machine) {
  for (const PayloadSource& payload : kPayloadSources) {
    const fs::path folder = installer::GoesToDocuments(payload.file) ? machine.nhl09() : machine.game();
    const fs::path written = folder / payload.file;
    EXPECT_EQ(ReadFile(written), ReadFile(payload.source)) << written;
  }
}

TEST(InstallerSilent, InstallsRefreshesRegistersAndUninstallsToTheBytesOfBefore) {
  Machine machine;
  const std::string dir = "/DIR=\"" + machine.game().string() + "\"";
  ASSERT_EQ(machine.Run("/SILENT " + dir), 0) << machine.Log();
  ExpectPayloadInstalled(machine);
  // The script ran to its end before the installer did.
  EXPECT_TRUE(archive_check::RefreshApplied(machine.game()));
  const std::string log = machine.Log();
  for (const std::string& line : {std::string("options: /DIR=\"") + machine.game().string() + "\" /SILENT",
                                  std::string("wrote ") + (machine.game() / "db.viv").string(),
                                  std::string("started BHimport23.bat"), std::string("script ended with exit code 0"),
                                  std::string("exit code 0: success")})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  // The manifest has every file with its state after the script.
  const automation::Bytes manifest_bytes = ReadFile(UserDataFolder() / "backup" / "manifest.txt");
  const std::vector<installer::ManifestEntry> manifest =
      installer::ParseManifest(std::string(manifest_bytes.begin(), manifest_bytes.end()), "manifest");
  char documents[MAX_PATH];
  SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
  std::set<std::string> tracked, listed;
  for (const installer::TrackedFile& file : installer::InstallationFiles(
           machine.game().string(), std::string(documents) + "\\",
           std::vector<std::string>(installer::kPayloadFiles.begin(), installer::kPayloadFiles.end())))
    tracked.insert(file.path.substr(0, 2) + std::regex_replace(file.path.substr(2), std::regex("\\\\+"), "\\"));
  for (const installer::ManifestEntry& entry : manifest) {
    listed.insert(entry.path);
    EXPECT_TRUE(entry.after_recorded) << entry.path;
    ASSERT_TRUE(entry.after) << entry.path;
    EXPECT_EQ(*entry.after, installer::StateOf(ReadFile(entry.path))) << entry.path;
  }
  EXPECT_EQ(listed, tracked);

  // The "Installed apps" entry runs the copy kept with the backup.
  const fs::path copy = UserDataFolder() / "InstallMorvu_Rosters.exe";
  EXPECT_EQ(ReadFile(copy), ReadFile(INSTALLER_EXE));
  EXPECT_EQ(UserValue("DisplayName"), "NHL 09 MORVU ROSTER 2022-2023");
  EXPECT_EQ(UserValue("InstallLocation"), machine.game().string());
  EXPECT_EQ(UserValue("UninstallString"), "\"" + copy.string() + "\" /UNINSTALL");
  const std::string quiet = UserValue("QuietUninstallString");
  EXPECT_EQ(quiet, "\"" + copy.string() + "\" /UNINSTALL /SILENT");
  DWORD size_kb = 0, length = sizeof size_kb;
  EXPECT_EQ(
      RegGetValueA(HKEY_CURRENT_USER, kUninstallKey, "EstimatedSize", RRF_RT_REG_DWORD, nullptr, &size_kb, &length),
      ERROR_SUCCESS);
  EXPECT_GT(size_kb, 0u);

  // A second installation over the first, then the entry's quiet command:
  // the first one's originals come back.
  ASSERT_EQ(machine.Run("/SILENT " + dir), 0) << machine.Log();
  EXPECT_EQ(machine.Run("/UNINSTALL /SILENT", copy.string()), 0) << machine.Log();
  EXPECT_TRUE(machine.AsBefore());
  EXPECT_FALSE(EntryExists());
  EXPECT_FALSE(fs::exists(UserDataFolder() / "backup"));
  // Only the running copy, which the system removes at its next start.
  for (const auto& left : fs::directory_iterator(UserDataFolder())) EXPECT_EQ(left.path(), copy);

  // Nothing left to uninstall.
  EXPECT_EQ(machine.Run("/UNINSTALL /SILENT"), 7);
}

TEST(InstallerSilent, AFileChangedAfterTheInstallationIsKeptAtTheSilentUninstall) {
  Machine machine;
  ASSERT_EQ(machine.Run("/SILENT /DIR=\"" + machine.game().string() + "\""), 0) << machine.Log();
  const Snapshot installed = Take(machine.game());
  // A preload archive of the game's, rebuilt by the script.
  const fs::path changed = machine.game() / "preload" / "czone.viv";
  std::ofstream(changed, std::ios::binary | std::ios::trunc) << "another mod's database";
  EXPECT_EQ(machine.Run("/UNINSTALL /SILENT"), 8) << machine.Log();
  const std::string theirs = "another mod's database";
  EXPECT_EQ(ReadFile(changed), automation::Bytes(theirs.begin(), theirs.end()));
  EXPECT_NE(machine.Log().find("kept " + changed.string()), std::string::npos) << machine.Log();
  // The original is kept aside; the rest of the roster set stays with it as
  // the installation left it, everything else is as before.
  Snapshot game = Take(machine.game()), before = machine.game_before();
  for (std::string file : installer::RosterSetFiles()) {
    std::replace(file.begin(), file.end(), '\\', '/');
    if (file != "preload/czone.viv") {
      EXPECT_TRUE(game[file] == installed.at(file)) << file;
    }
    game.erase(file);
    before.erase(file);
  }
  EXPECT_EQ(game, before);
  bool original_kept = false;
  for (const auto& file : fs::recursive_directory_iterator(UserDataFolder() / "kept"))
    original_kept |= file.is_regular_file() && ReadFile(file.path()) == machine.game_before().at("preload/czone.viv");
  EXPECT_TRUE(original_kept);
  EXPECT_FALSE(EntryExists());
}

TEST(InstallerSilent, AMissingDocumentsFolderStopsTheInstallationBeforeItWrites) {
  Machine machine(/*with_nhl09=*/false);
  EXPECT_EQ(machine.Run("/SILENT /DIR=\"" + machine.game().string() + "\""), 3) << machine.Log();
  EXPECT_TRUE(machine.AsBefore());
  EXPECT_FALSE(fs::exists(machine.nhl09()));
  EXPECT_FALSE(fs::exists(UserDataFolder()));
  EXPECT_FALSE(EntryExists());
  EXPECT_NE(machine.Log().find("error: The folder " + machine.nhl09().string()), std::string::npos) << machine.Log();
  EXPECT_NE(machine.Log().find("nothing was written"), std::string::npos) << machine.Log();
}

TEST(InstallerSilent, HelpAndBadOptionsInstallNothing) {
  struct Case {
    const char* options;
    int code;
    const char* box_starts;  // nullptr: no box
  };
  for (const Case& c : {Case{"/SILENT /BOGUS", 1, nullptr}, Case{"-bogus", 1, "Unknown option"},
                        Case{"/?", 0, "Options:"}, Case{"/help", 0, "Options:"}}) {
    SCOPED_TRACE(c.options);
    Machine machine;
    const std::string options = std::string(c.options) + " /DIR=\"" + machine.game().string() + "\"";
    Installer run(INSTALLER_EXE, options + " /LOG=\"" + machine.log().string() + "\"", /*with_window=*/false);
    if (c.box_starts) {
      const Box box = run.WaitForBox("InstallMorvu_Rosters");
      ASSERT_TRUE(box.hwnd);
      EXPECT_EQ(box.text.rfind(c.box_starts, 0), 0u) << box.text;
      Installer::Answer(box, IDOK);
    }
    EXPECT_EQ(run.WaitForExit(), c.code);
    EXPECT_TRUE(machine.AsBefore());
    EXPECT_FALSE(fs::exists(UserDataFolder()));
    EXPECT_NE(machine.Log().find("exit code " + std::to_string(c.code)), std::string::npos) << machine.Log();
  }
}

// A file that another program holds open for reading only can be backed up,
// but the system refuses to replace it: the check before writing finds it
// and nothing is written (code 12). (The read-only attribute would not do:
// Wine lets its root user write anyway.) A folder where a payload file goes
// is found only when the backup cannot read it: the run is undone, having
// changed nothing (code 4).
TEST(InstallerSilent, AFileInTheWayStopsTheInstallationWithTheFoldersAsBefore) {
  struct Case {
    const char* name;
    bool held;  // else a folder of that name
    int code;
    const char* logged;
  };
  for (const Case& c : {Case{"a file held open", true, 12, "nothing was written"},
                        Case{"a folder in the way", false, 4,
                             "nothing was changed: the installation stopped before it changed any file of the game"}}) {
    SCOPED_TRACE(c.name);
    Machine machine;
    const fs::path in_the_way = machine.game() / "genbhnhl.exe";
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (c.held) {
      std::ofstream(in_the_way, std::ios::binary) << "a file of the player's";
      handle = CreateFileA(in_the_way.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    } else {
      fs::create_directories(in_the_way);
    }
    const Snapshot before = Take(machine.game());
    EXPECT_EQ(machine.Run("/SILENT /DIR=\"" + machine.game().string() + "\""), c.code) << machine.Log();
    if (c.held) CloseHandle(handle);
    EXPECT_NE(machine.Log().find(in_the_way.string()), std::string::npos) << machine.Log();
    EXPECT_NE(machine.Log().find(c.logged), std::string::npos) << machine.Log();
    EXPECT_TRUE(Take(machine.game()) == before);
    std::error_code ec;
    fs::remove_all(in_the_way, ec);
    EXPECT_TRUE(machine.AsBefore());
    EXPECT_FALSE(fs::exists(UserDataFolder()));
    EXPECT_FALSE(EntryExists());
  }
}

// An archive of the game that is damaged: the refresh script runs to its
// end, but its header cannot be made, and the check after the script finds
// the refresh incomplete: code 6 with the problems in the log, although the
// script itself ended with 0. The installation stands, and its uninstall
// gives back the folder as it was.
TEST(InstallerSilent, ARefreshTheCheckFindsIncompleteEndsWithSixAndUninstallsToTheBytes) {
  Machine machine;
  fs::resize_file(machine.game() / "gamedata" / "fans.viv", 10);
  const Snapshot before = Take(machine.game());
  EXPECT_EQ(machine.Run("/SILENT /DIR=\"" + machine.game().string() + "\""), 6) << machine.Log();
  const std::string log = machine.Log();
  EXPECT_NE(log.find("script ended with exit code 0"), std::string::npos) << log;
  EXPECT_NE(log.find("error: the refresh did not complete: "), std::string::npos) << log;
  EXPECT_NE(log.find("fans.viv"), std::string::npos) << log;
  EXPECT_TRUE(EntryExists());
  EXPECT_EQ(machine.Run("/UNINSTALL /SILENT"), 0) << machine.Log();
  EXPECT_TRUE(Take(machine.game()) == before);
  EXPECT_FALSE(EntryExists());
}

TEST(InstallerSilent, TheWindowTakesTheFolderOfTheCommandLineAndUninstallsAskingAboutAChangedFile) {
  Machine machine;
  {
    Installer window(INSTALLER_EXE, "/DIR=\"" + machine.game().string() + "\"");
    ASSERT_TRUE(window.main());
    EXPECT_EQ(automation::TextOf(window.FolderEdit()), machine.game().string());
    PostMessageA(window.main(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window.WaitForExit(), 0);
  }
  ASSERT_EQ(machine.Run("/SILENT /DIR=\"" + machine.game().string() + "\""), 0) << machine.Log();
  // A file of the add-on's outside the roster set, which is asked about.
  const fs::path changed = machine.game() / "gfxpak.exe";
  std::ofstream(changed, std::ios::binary | std::ios::trunc) << "another mod's archive";

  Installer uninstall(INSTALLER_EXE, "/UNINSTALL", /*with_window=*/false);
  const Box question = uninstall.WaitForBox("NHL 09 MORVU ROSTER 2022-2023");
  ASSERT_TRUE(question.hwnd);
  EXPECT_NE(question.text.find(changed.string()), std::string::npos) << question.text;
  EXPECT_NE(question.text.find("Restore the original"), std::string::npos) << question.text;
  Installer::Answer(question, IDYES);
  const Box done = uninstall.WaitForBox("NHL 09 MORVU ROSTER 2022-2023");
  ASSERT_TRUE(done.hwnd);
  EXPECT_EQ(done.text, "NHL 09 MORVU ROSTER 2022-2023 was removed.");
  Installer::Answer(done, IDOK);
  EXPECT_EQ(uninstall.WaitForExit(), 0);
  EXPECT_TRUE(machine.AsBefore());
  EXPECT_FALSE(EntryExists());
  // The changed archive is kept aside.
  bool kept = false;
  for (const auto& file : fs::recursive_directory_iterator(UserDataFolder() / "kept"))
    kept |= file.is_regular_file() && fs::file_size(file.path()) == std::string("another mod's archive").size();
  EXPECT_TRUE(kept);
}

}  // namespace
