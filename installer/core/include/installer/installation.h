#pragma once
// The main window's two pieces of logic: proposing the game folder when the
// window is made, and the installation behind its OK button.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/backup.h"
#include "installer/exit_codes.h"
#include "installer/install_log.h"
#include "installer/services.h"

namespace installer {

inline constexpr const char* kAppPathsKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\nhl2009.exe";

// Replaces the folder text with the game's registered path, when there is one,
// and removes every "\nhl2009.exe" from it (exact letter case).
void DetectGameFolder(MainWindowView& view, InstallerServices& services);

// Undoes a run that failed while it wrote: the files of the game and the
// documents (BackupSet::Rollback), what it made in the add-on's folder (the
// installer's copy among them), and, after a first installation, an
// "Installed apps" entry it may have begun. Logs what it did and how it left
// the folders: "nothing was changed" when the run had changed nothing yet.
RollbackResult RollBackRun(InstallerServices& services, BackupSet& backup, MadeFiles& own, bool first_installation,
                           InstallLog& log);

// Whether writing the payload file `file` failed for want of the NHL09 folder
// under the documents folder (`documents`, as DocumentsFolder gives it): the
// file goes there, and the folder is missing. The game makes that folder when
// it is first started.
bool Nhl09FolderMissing(InstallerServices& services, const std::string& documents, std::string_view file);

// How long a windowed installation waits, after its window has closed, for the
// refresh scripts it started: a day, since the script's console stays open at
// its final pause until the player presses a key, maybe not before the next
// evening. A process that lingers without a window costs next to nothing; one
// that gives up leaves the script's work unrecorded, and the uninstaller then
// has to keep the roster set as it is.
inline constexpr std::chrono::hours kScriptWaitLimit{24};

// How long a run waits for another installation, uninstall or rollback of the
// add-on to end before it gives up and changes nothing: long enough for two
// runs started together by a double click, short enough that nobody takes a
// waiting installer for a hung one.
inline constexpr std::chrono::seconds kRunGuardWait{5};

// Takes the machine's run guard (InstallerServices::AcquireRunGuard), waiting
// up to kRunGuardWait; with `pump`, the windows handle their messages
// meanwhile. nullptr when another run still holds it.
std::unique_ptr<RunGuard> TakeRunGuard(InstallerServices& services, bool pump);

// What a run that found the guard held says: the log's line, and the box's
// text for an installation or an uninstall.
std::string AnotherRunLogLine();
std::string AnotherRunText(bool uninstall);

// Backs up what it replaces, writes the payload, registers the uninstaller
// and starts the refresh script; one object per main window. A failure of
// the system before the entry is written rolls the installation back before
// the error leaves Run.
class Installation {
 public:
  explicit Installation(std::string maker_url) : maker_url_(std::move(maker_url)) {}

  // The OK button's handler. Errors of the system (PlatformError) leave it for
  // the application's error report; the OK button is usable again afterwards.
  // A call made while an installation runs (from the message processing
  // between files) does nothing.
  void Run(MainWindowView& view, InstallerServices& services);

  bool running() const { return running_; }

  // Once the application has reported the error that ended the last run (Run
  // threw): a run rolled back whole empties the progress bar again, since
  // nothing of it is left; one that stopped for want of the documents' NHL09
  // folder then tells the player so in a box, and what to do, and one that
  // had changed nothing yet (a full backup volume) says that. Does nothing
  // after any other run.
  void FollowUpFailure(MainWindowView& view, InstallerServices& services);

  // Once the window has closed: waits, at most `limit` in all, until every
  // refresh script that the runs started has ended, records in the manifest
  // what they left, and writes the end of the log. When the limit passes
  // first, the manifest keeps saying that the state after them is unknown.
  // The code for the process to end with: success, or kScriptFailed when a
  // script ended with another code than 0.
  ExitCode AwaitScripts(InstallerServices& services, std::chrono::milliseconds limit);

  // Where the steps of each run go (/LOG); none by default.
  void SetLog(InstallLog* log) { log_ = log; }

  // The bytes of payload the last run wrote, when it wrote all of it (and
  // did not roll back); nullopt otherwise.
  std::optional<uint64_t> installed_bytes() const { return installed_bytes_; }

  // What the last run did with the backup (files backed up, restored by a
  // rollback), one line each.
  const std::vector<std::string>& backup_report() const { return report_; }

 private:
  std::string maker_url_;
  std::vector<std::string> report_;
  InstallLog* log_ = nullptr;
  std::optional<uint64_t> installed_bytes_;
  // One installation at a time: taken by the first run, and kept while a
  // script it started may still change the archives.
  std::unique_ptr<RunGuard> guard_;
  // Every script started, also those of earlier runs still at work: a second
  // installation must not record the after-state while the first script
  // still changes the files.
  std::vector<std::unique_ptr<StartedProcess>> scripts_;
  std::vector<std::string> awaited_;  // the files whose after-state they decide
  bool script_unwatched_ = false;     // a script started without a process to wait for
  bool running_ = false;
  // How the last run's error left things, for FollowUpFailure.
  enum class Failure { kNone, kRolledBack, kRolledBackNoNhl09Folder, kNothingChanged };
  Failure failure_ = Failure::kNone;
  std::string failure_documents_;  // the documents folder of that run
};

}  // namespace installer
