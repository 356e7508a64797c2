#include "installer/silent_install.h"

#include "installer/backup.h"
#include "installer/form_definitions.h"
#include "installer/installation.h"
#include "installer/payload_catalogue.h"

namespace installer {
namespace {

// Starting at `from` lets a caller log just the lines added since an earlier call: if 5 lines are
// already in the log, `from` = 5 continues with the sixth. A `from` at the end of the report logs
// nothing.
void LogReport(InstallLog& log, const std::vector<std::string>& report, std::size_t from = 0) {
  for (std::size_t i = from; i < report.size(); ++i) log.Line(report[i]);
}

// Hands the code back so that a single return statement both logs and returns it, and the two
// cannot differ.
ExitCode Finish(InstallLog& log, ExitCode code) {
  log.Finished(code);
  return code;
}

// The quotes keep a path with spaces together as one argument when Windows runs the uninstall
// command.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Windows paths name the same file in any letter case.
bool SamePath(const std::string& a, const std::string& b) {
  // Only A to Z are folded, whatever the locale; any other byte has to match exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Equal lengths also keep b[i] within bounds in the loop below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// What brings back a roster set that a run ended before its refresh script
// left half done.
std::string ReinstallText(const std::string& backup_folder) {
  return "Their originals stay in the backup in " + backup_folder +
         ": install the add-on again, let its refresh script run to its end, then uninstall it, and the game's "
         "files are restored, all of them.";
}

// The box's account of the roster sets left as they are: why, the first few
// files, and where their originals went. The full list is in the log.
std::string DescribeKeptSets(const std::vector<KeptSet>& sets, const std::string& kept_folder,
                             const std::string& backup_folder, bool logged) {
  constexpr std::size_t kShown = 3;
  std::string text;
  bool originals_kept = false;
  for (const KeptSet& set : sets) {
    bool changed = false, unknown = false;
    for (const KeptSet::Reason& reason : set.reasons)
      (reason.kind == KeptSet::Why::kChanged ? changed : unknown) = true;
    text += "The game's roster database, its header files and preload archives in " + set.game_folder +
            " were left as they are, all of them: they must match one another, and ";
    if (changed) text += "some were changed after the installation (by another add-on, say)";
    if (changed && unknown) text += ", and for others ";
    if (unknown) text += std::string(changed ? "" : "for some ") +
                         "it is not known what the refresh script left (the installer ended before the script)";
    text += ":\n";
    for (std::size_t i = 0; i < set.reasons.size() && i < kShown; ++i) text += "    " + set.reasons[i].path + "\n";
    if (set.reasons.size() > kShown) {
      const std::size_t more = set.reasons.size() - kShown;
      text += "    and " + std::to_string(more) + (more == 1 ? " more file" : " more files") +
              (logged ? " (all of them in the log)" : "") + "\n";
    }
    text += "\n";
    if (set.restored_by_reinstall)
      text += ReinstallText(backup_folder) + "\n\n";
    else
      originals_kept = true;
  }
  if (!originals_kept) return text.substr(0, text.size() - 2);
  return text + "Their originals are kept in " + kept_folder + ".";
}

}  // namespace

// The defaults come from the main form's definition, so a silent run starts with the folder,
// script and payload list that the window is defined with. Controls are matched by name: renaming
// one there without changing it here leaves its value unset.
HeadlessView::HeadlessView() {
  for (const ControlDef& control : MainFormDef().controls) {
    if (control.name == "CestaEdit") folder_ = std::string(control.text);
    if (control.name == "StartEdit") script_ = std::string(control.text);
    if (control.name == "FilesList")
      for (std::string_view item : control.items) payload_.emplace_back(item);
  }
}

// Parses each argument by itself, so that one bad argument does not hide a valid silent or log
// option beside it. Options are only added: silent is never switched off, and a log file already
// known wins over later ones.
void RecoverSilentAndLog(CommandLine& options, std::string_view text) {
  for (const std::string& argument : SplitCommandLine(text)) {
    const CommandLine alone = ParseArguments(std::span(&argument, 1));
    if (!alone.ok()) continue;
    if (alone.silent) options.silent = true;
    if (alone.log_file && !options.log_file) options.log_file = alone.log_file;
  }
}

namespace {

std::string UninstallerPath(InstallerServices& services) {
  return UserDataFolder(services) + "\\" + std::string(kUninstallerName);
}

}  // namespace

bool RunsFromUninstallerCopy(InstallerServices& services) {
  return SamePath(services.RunningProgram(), UninstallerPath(services));
}

std::optional<std::string> StageUninstaller(InstallerServices& services, MadeFiles& made) {
  const std::string copy = UninstallerPath(services);
  const std::string running = services.RunningProgram();
  // Run from the copy itself (an uninstall entry started with no options),
  // the program cannot replace its own file, and need not.
  if (SamePath(running, copy)) return std::nullopt;
  const std::optional<std::vector<uint8_t>> program = services.ReadWholeFile(running);
  if (!program) throw PlatformError("Unable to read the running program \"" + running + "\"");
  const std::string staged = copy + ".new";
  made.Write(staged, *program);
  return staged;
}

void RegisterUninstaller(InstallerServices& services, MadeFiles& made, const std::optional<std::string>& staged,
                         const std::string& game_folder, uint64_t bytes_written) {
  const std::string copy = UninstallerPath(services);
  if (staged) made.Move(*staged, copy);
  const uint32_t kilobytes = static_cast<uint32_t>((bytes_written + 1023) / 1024);
  services.WriteUserKey(std::string(kUninstallKey),
                        {{"DisplayName", std::string(kDisplayName)},
                         {"DisplayVersion", std::string(kDisplayVersion)},
                         {"Publisher", std::string(kPublisher)},
                         {"InstallLocation", game_folder},
                         {"DisplayIcon", copy},
                         {"EstimatedSize", kilobytes},
                         {"NoModify", uint32_t{1}},
                         {"NoRepair", uint32_t{1}},
                         {"UninstallString", Quoted(copy) + " /UNINSTALL"},
                         {"QuietUninstallString", Quoted(copy) + " /UNINSTALL /SILENT"}});
}

ExitCode InstallSilently(const CommandLine& options, InstallerServices& services, InstallLog& log) {
  const std::unique_ptr<RunGuard> guard = TakeRunGuard(services, /*pump=*/false);
  if (!guard) {
    log.Error(AnotherRunLogLine());
    return Finish(log, ExitCode::kAnotherRunActive);
  }
  try {
    HeadlessView view;
    if (options.folder) {
      view.SetGameFolder(*options.folder);
    } else {
      DetectGameFolder(view, services);
    }
    return Finish(log, RunInstallation(Front::kSilent, view, services, log).code);
  } catch (const std::exception& error) {
    log.Error(error.what());
    return Finish(log, ExitCode::kUnexpectedError);
  }
}

ExitCode Uninstall(bool silent, InstallerServices& services, InstallLog& log) {
  const auto tell = [&](const std::string& text) {
    if (!silent) services.MessageBox(std::string(kDisplayName), text);
  };
  // An uninstall beside an installation would restore files the installation
  // is writing, and remove the backup it is filling.
  const std::unique_ptr<RunGuard> guard = TakeRunGuard(services, /*pump=*/!silent);
  if (!guard) {
    log.Error(AnotherRunLogLine());
    tell(AnotherRunText(/*uninstall=*/true));
    return Finish(log, ExitCode::kAnotherRunActive);
  }
  try {
    const std::string root = UserDataFolder(services);
    BackupSet backup(services, root);
    log.BackupFolder(backup.BackupFolder());
    if (!backup.HasManifest()) {
      log.Error("nothing to uninstall: no backup in " + backup.BackupFolder());
      tell(std::string(kDisplayName) + " is not installed: there is nothing to uninstall.");
      // An entry left without its backup would only fail again.
      services.DeleteUserKey(std::string(kUninstallKey));
      return Finish(log, ExitCode::kNothingInstalled);
    }
    bool kept = false;
    const auto decide = [&](const std::string& path) {
      if (silent) {
        kept = true;
        log.KeptChanged(path, "changed since the installation; its original is kept in " + backup.KeptFolder());
        return Decision::Keep;
      }
      const bool restore = services.AskYesNo(
          std::string(kDisplayName),
          "The file " + path +
              " was changed after the installation.\n\nRestore the original (your changed file is kept in " +
              backup.KeptFolder() + ")?");
      if (!restore) {
        kept = true;
        log.KeptChanged(path, "changed since the installation, left as it is at the user's choice");
      }
      return restore ? Decision::Restore : Decision::Keep;
    };
    const bool done = backup.Uninstall(decide);
    LogReport(log, backup.report());
    const bool others_kept = kept;
    for (const KeptSet& set : backup.kept_sets()) {
      kept = true;
      log.Line("kept the roster database, header files and preload archives of " + set.game_folder +
               " as one set, since " + std::to_string(set.reasons.size()) +
               (set.reasons.size() == 1 ? " file of it" : " files of it") + " cannot be restored without the others:");
      for (const KeptSet::Reason& reason : set.reasons) log.KeptChanged(reason.path, reason.why);
      if (set.restored_by_reinstall)
        log.Line("installing again and then uninstalling restores the game: the originals of " + set.game_folder +
                 "'s set stay in " + backup.BackupFolder() +
                 ", and the next installation runs the refresh script to its end");
    }
    if (!done) {
      tell("Some files could not be restored; the backup in " + backup.BackupFolder() +
           " is kept so that nothing is lost.");
      return Finish(log, ExitCode::kUnexpectedError);
    }
    services.DeleteUserKey(std::string(kUninstallKey));
    log.Line("removed from Installed apps: HKCU\\" + std::string(kUninstallKey));
    // This program may be the copy kept for uninstalling; a running program
    // cannot remove its own file, so the system removes it, and the folder
    // when it is empty, at the next start of the computer.
    const std::string copy = root + "\\" + std::string(kUninstallerName);
    // Still holding the kept folder, or the originals of a set for the next
    // installation, the folder stays.
    const bool root_empties = !services.FolderExists(backup.KeptFolder()) && !services.FolderExists(backup.BackupFolder());
    if (services.FileExists(copy)) {
      if (SamePath(services.RunningProgram(), copy)) {
        services.RemoveAtRestart(copy);
        if (root_empties) services.RemoveAtRestart(root);
        log.Line("to be removed when the computer next starts: " + copy);
      } else {
        services.RemoveFile(copy);
        log.Removed(copy);
        if (root_empties) services.RemoveFolder(root);
      }
    }
    if (!backup.kept_sets().empty()) {
      tell(std::string(kDisplayName) + " was removed, except for these files.\n\n" +
           DescribeKeptSets(backup.kept_sets(), backup.KeptFolder(), backup.BackupFolder(), log.enabled()) +
           (others_kept ? "\n\nOther files changed since the installation were left as they are too." : ""));
    } else {
      tell(kept ? std::string(kDisplayName) + " was removed. Files changed since its installation were left as they are."
                : std::string(kDisplayName) + " was removed.");
    }
    return Finish(log, kept ? ExitCode::kChangedFilesKept : ExitCode::kSuccess);
  } catch (const std::exception& error) {
    log.Error(error.what());
    tell(error.what());
    return Finish(log, ExitCode::kUnexpectedError);
  }
}

}  // namespace installer
