// Two runs of the installer started at the same moment, as a double click or
// two scripts start them: two unattended installations, and an installation
// beside an uninstall, round after round over one game folder. Whichever run
// gets the machine's guard first, every round must end with one installation
// (or none) that uninstalls to the byte, and the player's own roster saves
// must come back every time. Runs under Wine (scripts/wine-gui-run).

#include <windows.h>

#include <shlobj.h>
#include <automation/automation.h>
#include <installer/backup.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "gamefolder/gamefolder.h"

namespace {

using automation::Installer;
using automation::ReadFile;
namespace fs = std::filesystem;

constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MorvuRoster2022-2023";
constexpr int kRounds = 50;
// A run that waits for the guard and then installs: twice an installation
// with its refresh script under Wine.
constexpr auto kPatience = std::chrono::minutes(8);

fs::path UserDataFolder() {
  char local[MAX_PATH];
  SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local);
  return fs::path(local) / std::string(installer::kUserDataFolderName);
}

bool EntryExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

using Snapshot = std::map<std::string, automation::Bytes>;
Snapshot Take(const fs::path& root) {
  Snapshot files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files[fs::relative(it->path(), root).generic_string()] = ReadFile(it->path());
  return files;
}

std::string Text(const fs::path& file) {
  const automation::Bytes bytes = ReadFile(file);
  return std::string(bytes.begin(), bytes.end());
}

class Machine {
 public:
  Machine() {
    char documents[MAX_PATH];
    SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents);
    nhl09_ = fs::path(documents) / "NHL09";
    const std::string id = std::to_string(GetCurrentProcessId());
    game_ = fs::temp_directory_path() / ("morvu together game " + id);
    logs_ = fs::temp_directory_path() / ("morvu together logs " + id);
    Clean();
    std::string error;
    EXPECT_TRUE(gamefolder::Generate(game_.string(), {}, error)) << error;
    fs::create_directories(nhl09_);
    fs::create_directories(logs_);
    // Both roster saves of the player's own, which each installation replaces.
    std::ofstream(nhl09_ / "exhibition.exh", std::ios::binary) << "the player's own roster";
    std::ofstream(nhl09_ / "exhibition.exha.tdb", std::ios::binary) << "the player's own roster table";
    game_before_ = Take(game_);
    nhl09_before_ = Take(nhl09_);
  }
  ~Machine() { Clean(); }

  // A run's command line: an installation into the game folder, or the
  // uninstall; each run logs into a file of its own.
  std::string Options(bool uninstall, const std::string& log) const {
    return std::string(uninstall ? "/UNINSTALL /SILENT" : "/SILENT /DIR=\"" + game_.string() + "\"") + " /LOG=\"" +
           (logs_ / log).string() + "\"";
  }
  std::string Logs() const {
    std::string text;
    for (const auto& file : fs::directory_iterator(logs_)) text += "--- " + file.path().filename().string() + "\n" + Text(file.path());
    return text;
  }
  void ClearLogs() const {
    std::error_code ec;
    for (const auto& file : fs::directory_iterator(logs_)) fs::remove(file.path(), ec);
  }

  // After a round that went wrong: the folders as they were, so that the
  // next round starts where every round starts.
  void Reset() const {
    std::error_code ec;
    fs::remove_all(UserDataFolder(), ec);
    RegDeleteKeyA(HKEY_CURRENT_USER, kUninstallKey);
    for (const auto& [root, files] : {std::pair{game_, &game_before_}, std::pair{nhl09_, &nhl09_before_}}) {
      fs::remove_all(root, ec);
      for (const auto& [relative, bytes] : *files) {
        fs::create_directories((root / relative).parent_path(), ec);
        std::ofstream(root / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
    }
  }

  ::testing::AssertionResult AsBefore() const {
    std::string wrong;
    for (const auto& [root, before] : {std::pair{game_, &game_before_}, std::pair{nhl09_, &nhl09_before_}}) {
      const Snapshot now = Take(root);
      for (const auto& [file, bytes] : *before) {
        const auto found = now.find(file);
        if (found == now.end()) wrong += " " + file + " (lost)";
        else if (found->second != bytes) wrong += " " + file + " (changed)";
      }
      for (const auto& [file, bytes] : now)
        if (!before->count(file)) wrong += " " + file + " (left)";
    }
    if (fs::exists(UserDataFolder())) wrong += " the add-on's user data folder (left)";
    if (EntryExists()) wrong += " the Installed apps entry (left)";
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not as before:" << wrong;
  }

  const fs::path& game() const { return game_; }

 private:
  void Clean() {
    std::error_code ec;
    fs::remove_all(nhl09_, ec);
    fs::remove_all(game_, ec);
    fs::remove_all(logs_, ec);
    fs::remove_all(UserDataFolder(), ec);
    RegDeleteKeyA(HKEY_CURRENT_USER, kUninstallKey);
  }

  fs::path game_, nhl09_, logs_;
  Snapshot game_before_, nhl09_before_;
};

bool Installed() { return fs::exists(UserDataFolder() / "backup" / "manifest.txt"); }

// Every round the two runs start at once. A run that finds the other holding
// the guard waits, and then either goes on after it or gives up with 11; which
// of them comes first is the machine's choice, and every order must end well.
TEST(InstallerConcurrency, RunsStartedTogetherLeaveOneInstallationThatUninstallsToTheByte) {
  Machine machine;
  for (int round = 0; round < kRounds; ++round) {
    const bool beside_uninstall = round % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(round + 1) +
                 (beside_uninstall ? ": an installation beside an uninstall" : ": two installations"));
    machine.ClearLogs();
    int first = -1, second = -1;
    {
      Installer a(INSTALLER_EXE, machine.Options(false, "first.log"), /*with_window=*/false);
      Installer b(INSTALLER_EXE, machine.Options(beside_uninstall, "second.log"), /*with_window=*/false);
      first = a.WaitForExit(kPatience);
      second = b.WaitForExit(kPatience);
    }
    // An installation that stands ends with 0, or with 6 when the check after
    // the refresh finds it incomplete: Wine's command processor now and then
    // reports a program of the game folder as not found ("Can't recognize
    // 'impbig ...'"; 3 scripts of some 190 in our runs), and the refresh
    // misses that step. Either way it must uninstall to the byte.
    const auto stands = [](int code) { return code == 0 || code == 6; };
    EXPECT_TRUE(stands(first) || first == 11) << first << "\n" << machine.Logs();
    bool expect_installed;
    if (beside_uninstall) {
      // The uninstall found the installation (0), came first and found none
      // (7), or gave up while the installation ran (11).
      EXPECT_TRUE(second == 0 || second == 7 || second == 11) << second << "\n" << machine.Logs();
      expect_installed = stands(first) && second != 0;
    } else {
      EXPECT_TRUE(stands(second) || second == 11) << second << "\n" << machine.Logs();
      EXPECT_TRUE(stands(first) || stands(second)) << machine.Logs();
      expect_installed = true;
    }
    const bool installed = Installed();
    int uninstalled = -1;
    EXPECT_EQ(installed, expect_installed) << first << " " << second << "\n" << machine.Logs();
    EXPECT_EQ(EntryExists(), installed) << machine.Logs();
    if (installed) {
      Installer uninstall(INSTALLER_EXE, machine.Options(true, "uninstall.log"), /*with_window=*/false);
      uninstalled = uninstall.WaitForExit(kPatience);
      EXPECT_EQ(uninstalled, 0) << machine.Logs();
    }
    const ::testing::AssertionResult as_before = machine.AsBefore();
    std::printf("\nround %d (%s): %d %d, %s, uninstall %d, %s\n", round + 1,
                beside_uninstall ? "installation beside uninstall" : "two installations", first, second,
                installed ? "installed" : "not installed", uninstalled, as_before ? "as before" : as_before.message());
    std::fflush(stdout);
    EXPECT_TRUE(as_before) << first << " " << second << "\n" << machine.Logs();
    if (!as_before) machine.Reset();
  }
}

}  // namespace
