#pragma once
// The installer without its window (/SILENT), the "Installed apps" entry that
// a finished installation leaves, and the uninstaller behind that entry
// (/UNINSTALL, with or without a window).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/backup.h"
#include "installer/command_line.h"
#include "installer/exit_codes.h"
#include "installer/install_log.h"
#include "installer/services.h"

namespace installer {

// The add-on's key under HKEY_CURRENT_USER: per user, like its backup, so that
// no administrator rights are needed to register or remove it.
inline constexpr std::string_view kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MorvuRoster2022-2023";
inline constexpr std::string_view kDisplayName = "NHL 09 MORVU ROSTER 2022-2023";
inline constexpr std::string_view kDisplayVersion = "2022-2023";
inline constexpr std::string_view kPublisher = "Morvu Addons";
// The copy of the installer kept in the add-on's user data folder, which the
// entry's commands run.
inline constexpr std::string_view kUninstallerName = "InstallMorvu_Rosters.exe";

// The main window's controls without a window: the folder box, the payload
// list and the script's name as the form definitions give them.
class HeadlessView : public MainWindowView {
 public:
  HeadlessView();
  std::string GameFolder() override { return folder_; }
  void SetGameFolder(const std::string& text) override { folder_ = text; }
  std::vector<std::string> PayloadFiles() override { return payload_; }
  std::string ScriptName() override { return script_; }
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void SetInstallEnabled(bool) override {}

 private:
  std::string folder_;
  std::vector<std::string> payload_;
  std::string script_;
};

// A line that cannot be used is still read for /SILENT and /LOG, argument by
// argument, so that the error is logged where asked and no box shows for an
// unattended run. Sets `silent` and `log_file` of `options` from them.
void RecoverSilentAndLog(CommandLine& options, std::string_view text);

// The installation of /SILENT: the installation's steps (RunInstallation)
// without a window, in the folder of /DIR, or else the registered one, the
// refresh script run to its end with its pauses answered. No window and no
// message box. Every step goes to the log; the result says how it ended.
ExitCode InstallSilently(const CommandLine& options, InstallerServices& services, InstallLog& log);

// Whether the running program is the copy kept for uninstalling.
bool RunsFromUninstallerCopy(InstallerServices& services);

// The installer's own copy, which the "Installed apps" entry runs: written
// first, beside its place in the add-on's user data folder, so that a volume
// without room for it stops the run before the game is touched. `made` holds
// it for a rollback. nullopt when the installer runs from that copy itself,
// which it cannot replace, and need not. Throws PlatformError; no part of a
// copy stays.
std::optional<std::string> StageUninstaller(InstallerServices& services, MadeFiles& made);

// The last of an installation: the staged copy moved into its place and the
// "Installed apps" entry written for a game folder and the bytes the
// installation wrote. Throws PlatformError.
void RegisterUninstaller(InstallerServices& services, MadeFiles& made, const std::optional<std::string>& staged,
                         const std::string& game_folder, uint64_t bytes_written);

// /UNINSTALL: puts back every file of the backup, then removes the entry and
// the backup. A file changed since the installation is asked about in a Yes/No
// box (Yes restores the original and keeps the changed file in the kept
// folder), or with `silent` kept as it is with its original in the kept folder
// and logged. With a window, the end is told in a message box.
ExitCode Uninstall(bool silent, InstallerServices& services, InstallLog& log);

}  // namespace installer
