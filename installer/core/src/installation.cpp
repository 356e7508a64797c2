#include "installer/installation.h"

#include <algorithm>
#include <utility>

#include "installer/backup.h"
#include "installer/payload_catalogue.h"
#include "installer/silent_install.h"

namespace installer {
namespace {

constexpr std::string_view kExeSuffix = "\\nhl2009.exe";

std::string RemoveAll(std::string text, std::string_view what) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size())
    out.append(text, from, at - from);
  out.append(text, from);
  return out;
}

void WarnMissingFolder(InstallerServices& services, const std::string& folder) {
  services.MessageBox("Warging", "Directory " + folder + " not exist!");
}

// The system's report names only the file it could not create; a player who
// has not started the game yet needs to hear that nothing happened and why.
std::string Nhl09MissingText(const std::string& documents) {
  std::string where = "Documents\\NHL09";
  if (!documents.empty()) where += " (" + documents + (documents.back() == '\\' ? "" : "\\") + "NHL09)";
  return "Nothing was changed: the installation was undone.\n\n"
         "The roster save goes into the game's folder " +
         where +
         ", which does not exist yet. NHL 09 creates it when it is first started: start the game once and close it, "
         "then run the installer again.";
}

}  // namespace

std::unique_ptr<RunGuard> TakeRunGuard(InstallerServices& services, bool pump) {
  if (!pump) return services.AcquireRunGuard(kRunGuardWait);
  // In short waits, so that the window repaints in between.
  constexpr std::chrono::milliseconds kStep{100};
  const std::chrono::milliseconds total = kRunGuardWait;
  for (std::chrono::milliseconds waited{0};; waited += kStep) {
    const std::chrono::milliseconds wait = std::min(kStep, total - waited);
    if (std::unique_ptr<RunGuard> guard = services.AcquireRunGuard(wait)) return guard;
    if (waited + wait >= total) return nullptr;
    services.ProcessMessages();
  }
}

std::string AnotherRunLogLine() {
  return "another installation or uninstall of " + std::string(kDisplayName) + " still ran after " +
         std::to_string(kRunGuardWait.count()) + " seconds; nothing was changed";
}

std::string AnotherRunText(bool uninstall) {
  return "Another installation or uninstall of " + std::string(kDisplayName) +
         " is running.\n\nNothing was changed. Once it has finished, " +
         (uninstall ? "uninstall again." : "press OK again.");
}

RollbackResult RollBackRun(InstallerServices& services, BackupSet& backup, MadeFiles& own, bool first_installation,
                           InstallLog& log) {
  const std::size_t from = backup.report().size();
  const RollbackResult result = backup.Rollback();
  for (std::size_t i = from; i < backup.report().size(); ++i) log.Line(backup.report()[i]);
  for (const std::string& path : own.RemoveAllBut({})) log.Line("Left in the add-on's folder: " + path);
  // The entry is the last thing written: an earlier installation's stays,
  // as its backup does.
  if (first_installation) {
    try {
      services.DeleteUserKey(std::string(kUninstallKey));
    } catch (const PlatformError& error) {
      log.Error(error.what());
    }
  }
  switch (result) {
    case RollbackResult::kNothingChanged:
      log.Line("nothing was changed: the installation stopped before it changed any file of the game");
      break;
    case RollbackResult::kRestored:
      log.Line("rolled back: every file the installation changed is as it was before");
      break;
    case RollbackResult::kIncomplete:
      log.Line("the installation could not be fully rolled back: the files named above are kept in the backup");
      break;
  }
  return result;
}

bool Nhl09FolderMissing(InstallerServices& services, const std::string& documents, std::string_view file) {
  return GoesToDocuments(file) && !services.FolderExists(documents + "\\NHL09");
}

void DetectGameFolder(MainWindowView& view, InstallerServices& services) {
  std::optional<std::string> registered = services.ReadMachineDefault(kAppPathsKey, RegistryView::Default);
  if (!registered) registered = services.ReadMachineDefault(kAppPathsKey, RegistryView::Bits32);
  if (registered) view.SetGameFolder(*registered);
  view.SetGameFolder(RemoveAll(view.GameFolder(), kExeSuffix));
}

void Installation::Run(MainWindowView& view, InstallerServices& services) {
  // The message processing between files can deliver another click (or Enter)
  // to this handler; a second pass would start the script twice over the same
  // archives.
  if (running_) return;
  running_ = true;
  view.SetInstallEnabled(false);
  struct Finish {
    Installation& self;
    MainWindowView& view;
    ~Finish() {
      self.running_ = false;
      view.SetInstallEnabled(true);
    }
  } finish{*this, view};

  installed_bytes_.reset();
  failure_ = Failure::kNone;
  InstallLog null_log;
  InstallLog& log = log_ ? *log_ : null_log;
  // Before anything is read: a second installer started beside this one
  // would back up what this one is writing, and its rollback take this one's
  // originals with it.
  if (!guard_) {
    guard_ = TakeRunGuard(services, /*pump=*/true);
    if (!guard_) {
      log.Error(AnotherRunLogLine());
      services.MessageBox(std::string(kDisplayName), AnotherRunText(/*uninstall=*/false));
      return;
    }
  }
  struct LetGo {
    Installation& self;
    ~LetGo() {
      if (self.scripts_.empty() && !self.script_unwatched_) self.guard_.reset();
    }
  } let_go{*this};
  const std::string folder = view.GameFolder();
  log.GameFolder(folder);
  if (!services.FolderExists(folder)) {
    log.Error("Directory " + folder + " not exist!");
    WarnMissingFolder(services, folder);
    return;
  }
  const std::string documents = services.DocumentsFolder();
  log.DocumentsFolder(documents);

  const std::vector<std::string> files = view.PayloadFiles();
  view.SetProgressMax(static_cast<int>(files.size()) - 1);
  // Everything this installation and its refresh script change is copied
  // aside before the first file is replaced, so that a failure part way can
  // put the folders back as they were: a new db.viv with stale headers may
  // keep the game from starting.
  BackupSet backup(services, UserDataFolder(services));
  log.BackupFolder(backup.BackupFolder());
  const bool first_installation = !backup.HasManifest();
  MadeFiles own(services);
  std::vector<std::string> written;
  uint64_t bytes_written = 0;
  std::string_view current;  // the payload file being written
  const auto log_report = [&](std::size_t from) {
    for (std::size_t i = from; i < backup.report().size(); ++i) log.Line(backup.report()[i]);
  };
  std::string after;
  bool after_there = false;
  try {
    const std::optional<std::string> staged = StageUninstaller(services, own);
    backup.Prepare(InstallationFiles(folder, documents, files));
    log_report(0);
    for (std::size_t index = 0; index < files.size(); ++index) {
      view.SetProgressPosition(static_cast<int>(index));
      const std::string& file = files[index];
      current = file;
      const std::span<const uint8_t> bytes = services.Resource(ResourceName(file));
      // The folder is read anew for every file; one changed meanwhile gets
      // its backup now.
      const TrackedFile target = PayloadFile(view.GameFolder(), documents, file);
      if (!backup.Covers(target.path)) {
        const std::size_t from = backup.report().size();
        backup.Prepare({target});
        log_report(from);
      }
      written.push_back(target.path);
      services.CreateFile(target.path)->Write(bytes);
      log.Written(target.path, bytes.size());
      bytes_written += bytes.size();
      services.ProcessMessages();
    }
    current = {};
    backup.RecordAfter(written);
    after = view.GameFolder();
    after_there = services.FolderExists(after);
    // The refresh script changes the folder it is started in; when the user
    // typed another one meanwhile, its files get their backup too.
    if (after_there && after != folder) {
      const std::size_t from = backup.report().size();
      backup.Prepare(InstallationFiles(after, documents, {}));
      log_report(from);
    }
    // Last: the entry lists only an installation whose every file is in place.
    RegisterUninstaller(services, own, staged, after, bytes_written);
    log.Line("registered in Installed apps: HKCU\\" + std::string(kUninstallKey));
  } catch (const PlatformError& error) {
    log.Error(error.what());
    const RollbackResult rolled_back = RollBackRun(services, backup, own, first_installation, log);
    report_ = backup.report();
    if (rolled_back != RollbackResult::kIncomplete) {
      failure_ = Nhl09FolderMissing(services, documents, current) ? Failure::kRolledBackNoNhl09Folder
                 : rolled_back == RollbackResult::kNothingChanged ? Failure::kNothingChanged
                                                                   : Failure::kRolledBack;
      failure_documents_ = documents;
    }
    throw;
  }
  backup.Commit();
  own.KeepAll();
  report_ = backup.report();
  installed_bytes_ = bytes_written;

  if (!after_there) {
    log.Error("Directory " + after + " not exist!");
    WarnMissingFolder(services, after);
    return;
  }
  const std::string& script_folder = after;
  services.ChangeFolder(script_folder);
  // What the script leaves is known only once it has ended; should this
  // process end first, the manifest says so.
  std::vector<std::string> script_files;
  for (const TrackedFile& file : InstallationFiles(script_folder, documents, {})) script_files.push_back(file.path);
  backup.MarkAfterUnknown(script_files);
  for (const std::string& path : script_files)
    if (std::find(awaited_.begin(), awaited_.end(), path) == awaited_.end()) awaited_.push_back(path);
  log.ScriptStarted(view.ScriptName(), script_folder);
  if (std::unique_ptr<StartedProcess> script = services.ShellExecute(view.ScriptName())) {
    scripts_.push_back(std::move(script));
  } else {
    script_unwatched_ = true;
    log.Error("the refresh script " + view.ScriptName() + " gave no process to wait for");
  }
  services.MessageBox("Thank you", "Thanks for Addons install - Morvu Addons");
  services.OpenUrl(maker_url_);
}

void Installation::FollowUpFailure(MainWindowView& view, InstallerServices& services) {
  const Failure failure = std::exchange(failure_, Failure::kNone);
  if (failure == Failure::kNone) return;
  view.SetProgressPosition(0);
  if (failure == Failure::kRolledBackNoNhl09Folder)
    services.MessageBox(std::string(kDisplayName), Nhl09MissingText(failure_documents_));
  if (failure == Failure::kNothingChanged)
    services.MessageBox(std::string(kDisplayName),
                        "Nothing was changed: the installation stopped before it changed any file of the game.");
}

ExitCode Installation::AwaitScripts(InstallerServices& services, std::chrono::milliseconds limit) {
  InstallLog null_log;
  InstallLog& log = log_ ? *log_ : null_log;
  ExitCode code = ExitCode::kSuccess;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool all_ended = !script_unwatched_;
  for (const std::unique_ptr<StartedProcess>& script : scripts_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const std::optional<uint32_t> exit = script->WaitForEnd(std::max(left, std::chrono::milliseconds(0)));
    if (!exit) {
      all_ended = false;
      break;
    }
    log.ScriptEnded(*exit);
    if (*exit != 0) code = ExitCode::kScriptFailed;
  }
  scripts_.clear();
  if (!awaited_.empty() && !all_ended) {
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(limit).count();
    log.Error(script_unwatched_ ? "the end of the refresh script could not be waited for"
                                : "the refresh script still ran after " + std::to_string(hours) +
                                      (hours == 1 ? " hour" : " hours"));
    log.Line("the state after the installation of the refresh script's files stays unknown in the backup manifest");
  } else if (!awaited_.empty()) {
    try {
      BackupSet backup(services, UserDataFolder(services));
      // Uninstalled meanwhile: there is nothing left to record.
      if (backup.HasManifest()) {
        backup.RecordAfter(awaited_);
        log.Line("recorded the state after the refresh script in " + backup.ManifestPath());
      }
    } catch (const std::exception& error) {
      log.Error(error.what());
      code = ExitCode::kUnexpectedError;
    }
  }
  awaited_.clear();
  script_unwatched_ = false;
  guard_.reset();
  log.Finished(code);
  return code;
}

}  // namespace installer
