#include "installer/installation.h"

#include <algorithm>
#include <utility>

#include "installer/backup.h"
#include "installer/payload_catalogue.h"
#include "installer/preflight.h"
#include "installer/refresh_check.h"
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

std::string CheckFailedText(const std::vector<Problem>& problems) {
  return "Nothing was changed: before writing anything, the installation found what would keep it from "
         "finishing.\n\n" +
         ProblemsText(problems) + "\n\nPut it right, or choose another folder, then press OK again.";
}

// Undoes a run that failed while it wrote: the files of the game and the
// documents (BackupSet::Rollback), what it made in the add-on's folder (the
// installer's copy among them), and, after a first installation, an
// "Installed apps" entry it may have begun. Logs what it did and how it left
// the folders.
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

// One pass through kInstallSteps: what the steps share, and one member for
// each.
class InstallRun {
 public:
  InstallRun(Front front, MainWindowView& view, InstallerServices& services, InstallLog& log)
      : front_(front), view_(view), services_(services), log_(log), own_(services) {}

  InstallOutcome Run() {
    try {
      for (const Step step : kInstallSteps) {
        out_.reached = step;
        if (!(this->*Action(step))()) return std::move(out_);
      }
      out_.completed = true;
    } catch (const PlatformError& error) {
      Failed(error);
    }
    return std::move(out_);
  }

 private:
  using StepAction = bool (InstallRun::*)();  // false: the run ends here

  static StepAction Action(Step step) {
    switch (step) {
      case Step::kCheckFolder: return &InstallRun::CheckFolder;
      case Step::kCheckBeforeWriting: return &InstallRun::CheckBeforeWriting;
      case Step::kCopyInstaller: return &InstallRun::CopyInstaller;
      case Step::kBackUp: return &InstallRun::BackUp;
      case Step::kWritePayload: return &InstallRun::WritePayload;
      case Step::kRegister: return &InstallRun::Register;
      case Step::kStartScript: return &InstallRun::StartScript;
      case Step::kCheckAfterRefresh: return &InstallRun::CheckAfterRefresh;
    }
    return &InstallRun::CheckFolder;
  }

  bool window() const { return front_ == Front::kWindow; }

  // A box with the window; the log has said it either way.
  void Tell(const std::string& caption, const std::string& text) {
    if (window()) services_.MessageBox(caption, text);
  }

  void LogReport(std::size_t from) {
    for (std::size_t i = from; i < backup_->report().size(); ++i) log_.Line(backup_->report()[i]);
  }

  bool FolderMissing(const std::string& folder) {
    log_.Error("Directory " + folder + " not exist!");
    Tell("Warging", "Directory " + folder + " not exist!");
    return false;
  }

  bool CheckFolder() {
    folder_ = view_.GameFolder();
    log_.GameFolder(folder_);
    if (!services_.FolderExists(folder_)) {
      out_.code = ExitCode::kGameFolderMissing;
      return FolderMissing(folder_);
    }
    out_.documents = services_.DocumentsFolder();
    log_.DocumentsFolder(out_.documents);
    files_ = view_.PayloadFiles();
    view_.SetProgressMax(static_cast<int>(files_.size()) - 1);
    return true;
  }

  bool CheckBeforeWriting() {
    // A damaged manifest stops the run here, before anything is written.
    backup_.emplace(services_, UserDataFolder(services_));
    log_.BackupFolder(backup_->BackupFolder());
    first_installation_ = !backup_->HasManifest();
    out_.problems = CheckBeforeInstall(services_, folder_, out_.documents, files_, backup_->BackupFolder(),
                                       UninstallerCopySize(services_));
    if (out_.problems.empty()) return true;
    log_.Error("the check before writing found what would keep the installation from finishing:");
    for (const Problem& problem : out_.problems) log_.Error(problem.text);
    log_.Line("nothing was written");
    // The folder the game makes when it is first started: a code of its own,
    // which tells a script what to do about it.
    out_.nhl09_missing = Nhl09FolderMissing(services_, out_.documents, "exhibition.exh");
    out_.code = out_.nhl09_missing ? ExitCode::kDocumentsFolderMissing : ExitCode::kCheckFailed;
    Tell(std::string(kDisplayName), CheckFailedText(out_.problems));
    return false;
  }

  bool CopyInstaller() {
    staged_ = StageUninstaller(services_, own_);
    return true;
  }

  // Everything this installation and its refresh script change is copied
  // aside before the first file is replaced, so that a failure part way can
  // put the folders back as they were: a new db.viv with stale headers may
  // keep the game from starting.
  bool BackUp() {
    backup_->Prepare(InstallationFiles(folder_, out_.documents, files_));
    LogReport(0);
    return true;
  }

  bool WritePayload() {
    for (std::size_t index = 0; index < files_.size(); ++index) {
      view_.SetProgressPosition(static_cast<int>(index));
      const std::string& file = files_[index];
      current_ = file;
      const std::span<const uint8_t> bytes = services_.Resource(ResourceName(file));
      // The folder is read anew for every file, as the window has always read
      // it; one changed meanwhile gets its backup now.
      const TrackedFile target = PayloadFile(view_.GameFolder(), out_.documents, file);
      if (!backup_->Covers(target.path)) {
        const std::size_t from = backup_->report().size();
        backup_->Prepare({target});
        LogReport(from);
      }
      written_.push_back(target.path);
      services_.CreateFile(target.path)->Write(bytes);
      log_.Written(target.path, bytes.size());
      bytes_written_ += bytes.size();
      if (window()) services_.ProcessMessages();
    }
    current_.clear();
    return true;
  }

  bool Register() {
    backup_->RecordAfter(written_);
    out_.script_folder = view_.GameFolder();
    const bool there = services_.FolderExists(out_.script_folder);
    // The refresh script changes the folder it is started in; when the user
    // typed another one meanwhile, its files get their backup too.
    if (there && out_.script_folder != folder_) {
      const std::size_t from = backup_->report().size();
      backup_->Prepare(InstallationFiles(out_.script_folder, out_.documents, {}));
      LogReport(from);
    }
    // Last: the entry lists only an installation whose every file is in place.
    RegisterUninstaller(services_, own_, staged_, out_.script_folder, bytes_written_);
    log_.Line("registered in Installed apps: HKCU\\" + std::string(kUninstallKey));
    backup_->Commit();
    own_.KeepAll();
    committed_ = true;
    out_.installed_bytes = bytes_written_;
    if (there) return true;
    out_.code = ExitCode::kScriptNotStarted;
    return FolderMissing(out_.script_folder);
  }

  bool StartScript() {
    for (const TrackedFile& file : InstallationFiles(out_.script_folder, out_.documents, {}))
      out_.script_files.push_back(file.path);
    const std::string script = view_.ScriptName();
    if (window()) services_.ChangeFolder(out_.script_folder);
    // What the script leaves is known only once it has ended; should this
    // process end first, the manifest says so.
    backup_->MarkAfterUnknown(out_.script_files);
    log_.ScriptStarted(script, out_.script_folder);
    if (window()) {
      out_.script = services_.ShellExecute(script);
      out_.script_started = true;
      if (!out_.script) log_.Error("the refresh script " + script + " gave no process to wait for");
      return true;
    }
    script_exit_ = services_.RunScriptAndWait(script, out_.script_folder);
    if (script_exit_) {
      log_.ScriptEnded(*script_exit_);
      return true;
    }
    log_.Error("the refresh script " + script + " could not be started");
    out_.code = ExitCode::kScriptNotStarted;
    // Nothing ran: the files are as the installation left them.
    backup_->RecordAfter(out_.script_files);
    return false;
  }

  bool CheckAfterRefresh() {
    // The window's script waits at its pause for the player; the process
    // checks once its window has closed (Installation::AwaitScripts).
    if (window()) return true;
    out_.problems = CheckRefresh(services_, log_, out_.script_folder);
    RecordRefresh(log_, *backup_, out_.script_files);
    if (*script_exit_ != 0 || !out_.problems.empty()) out_.code = ExitCode::kScriptFailed;
    return true;
  }

  void Failed(const PlatformError& error) {
    log_.Error(error.what());
    out_.error = std::current_exception();
    // Before the entry, the run is undone; after it, the installation stands
    // and can be uninstalled.
    if (!backup_ || committed_) {
      out_.code = ExitCode::kUnexpectedError;
      return;
    }
    out_.rollback = RollBackRun(services_, *backup_, own_, first_installation_, log_);
    out_.nhl09_missing = Nhl09FolderMissing(services_, out_.documents, current_);
    out_.code = *out_.rollback == RollbackResult::kIncomplete ? ExitCode::kRollbackFailed
                : out_.nhl09_missing                          ? ExitCode::kDocumentsFolderMissing
                                                              : ExitCode::kFileNotWritten;
  }

  // The bytes of the copy the installation leaves for uninstalling; none when
  // it runs from there.
  static uint64_t UninstallerCopySize(InstallerServices& services) {
    if (RunsFromUninstallerCopy(services)) return 0;
    return services.FileSize(services.RunningProgram()).value_or(0);
  }

  const Front front_;
  MainWindowView& view_;
  InstallerServices& services_;
  InstallLog& log_;
  InstallOutcome out_;
  std::string folder_;
  std::vector<std::string> files_;
  std::optional<BackupSet> backup_;
  bool first_installation_ = false;
  MadeFiles own_;
  std::optional<std::string> staged_;
  std::vector<std::string> written_;
  uint64_t bytes_written_ = 0;
  std::string current_;  // the payload file being written
  bool committed_ = false;
  std::optional<uint32_t> script_exit_;
};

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

bool Nhl09FolderMissing(InstallerServices& services, const std::string& documents, std::string_view file) {
  return GoesToDocuments(file) && !services.FolderExists(documents + "\\NHL09");
}

void DetectGameFolder(MainWindowView& view, InstallerServices& services) {
  std::optional<std::string> registered = services.ReadMachineDefault(kAppPathsKey, RegistryView::Default);
  if (!registered) registered = services.ReadMachineDefault(kAppPathsKey, RegistryView::Bits32);
  if (registered) view.SetGameFolder(*registered);
  view.SetGameFolder(RemoveAll(view.GameFolder(), kExeSuffix));
}

InstallOutcome RunInstallation(Front front, MainWindowView& view, InstallerServices& services, InstallLog& log) {
  return InstallRun(front, view, services, log).Run();
}

std::vector<Problem> CheckRefresh(InstallerServices& services, InstallLog& log, const std::string& game_folder) {
  std::vector<Problem> problems = CheckAfterRefresh(services, game_folder);
  for (const Problem& problem : problems) log.Error("the refresh did not complete: " + problem.text);
  return problems;
}

void RecordRefresh(InstallLog& log, BackupSet& backup, const std::vector<std::string>& files) {
  if (!backup.HasManifest()) return;
  backup.RecordAfter(files);
  log.Line("recorded the state after the refresh script in " + backup.ManifestPath());
}

std::string RefreshFailedText(const std::vector<Problem>& problems, const std::vector<std::string>& game_folders,
                              const std::string& log_file) {
  constexpr std::size_t kShown = 3;
  std::string folders;
  for (const std::string& folder : game_folders) folders += (folders.empty() ? "" : ", ") + folder;
  std::string text = "The refresh of the game's archives did not complete: the game may not read them as it "
                     "should.\n\n" +
                     ProblemsText(problems, kShown);
  if (!log_file.empty()) text += "\n\nThe log " + log_file + " names every problem.";
  return text + "\n\nTo run the refresh again, close the game, then double-click BHimport23.bat in " + folders +
         " and press a key when it asks for one.";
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
      if (self.scripts_.empty()) self.guard_.reset();
    }
  } let_go{*this};

  InstallOutcome outcome = RunInstallation(Front::kWindow, view, services, log);
  installed_bytes_ = outcome.installed_bytes;
  if (outcome.script_started) {
    scripts_.push_back({std::move(outcome.script), outcome.script_folder});
    for (const std::string& path : outcome.script_files)
      if (std::find(awaited_.begin(), awaited_.end(), path) == awaited_.end()) awaited_.push_back(path);
  }
  if (outcome.error) {
    if (outcome.rollback && *outcome.rollback != RollbackResult::kIncomplete) {
      failure_ = outcome.nhl09_missing                                ? Failure::kRolledBackNoNhl09Folder
                 : *outcome.rollback == RollbackResult::kNothingChanged ? Failure::kNothingChanged
                                                                        : Failure::kRolledBack;
      failure_documents_ = outcome.documents;
    }
    std::rethrow_exception(outcome.error);
  }
  if (!outcome.script_started) return;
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
  bool all_ended = true, unwatched = false;
  std::vector<std::string> folders;
  for (const Script& script : scripts_) {
    if (std::find(folders.begin(), folders.end(), script.folder) == folders.end()) folders.push_back(script.folder);
    if (!script.process) {
      unwatched = true;
      all_ended = false;
      continue;
    }
    if (!all_ended) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const std::optional<uint32_t> exit = script.process->WaitForEnd(std::max(left, std::chrono::milliseconds(0)));
    if (!exit) {
      all_ended = false;
      continue;
    }
    log.ScriptEnded(*exit);
    if (*exit != 0) code = ExitCode::kScriptFailed;
  }
  scripts_.clear();
  if (!awaited_.empty() && !all_ended) {
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(limit).count();
    log.Error(unwatched ? "the end of the refresh script could not be waited for"
                        : "the refresh script still ran after " + std::to_string(hours) +
                              (hours == 1 ? " hour" : " hours"));
    log.Line("the state after the installation of the refresh script's files stays unknown in the backup manifest");
  } else if (!awaited_.empty()) {
    try {
      std::vector<Problem> problems;
      for (const std::string& folder : folders) {
        std::vector<Problem> found = CheckRefresh(services, log, folder);
        problems.insert(problems.end(), found.begin(), found.end());
      }
      BackupSet backup(services, UserDataFolder(services));
      RecordRefresh(log, backup, awaited_);
      if (!problems.empty()) {
        code = ExitCode::kScriptFailed;
        services.MessageBox(std::string(kDisplayName), RefreshFailedText(problems, folders, log_file_));
      }
    } catch (const std::exception& error) {
      log.Error(error.what());
      code = ExitCode::kUnexpectedError;
    }
  }
  awaited_.clear();
  guard_.reset();
  log.Finished(code);
  return code;
}

}  // namespace installer
