#pragma once
// The installation, one list of steps for both front ends: the main window's
// OK button and /SILENT run the same steps, the window adding its progress
// bar, its message pump and its boxes, /SILENT its exit code; both log. Also
// the main window's proposal of the game folder.

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/backup.h"
#include "installer/exit_codes.h"
#include "installer/install_log.h"
#include "installer/problem.h"
#include "installer/services.h"

namespace installer {

inline constexpr const char* kAppPathsKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\nhl2009.exe";

// Replaces the folder text with the game's registered path, when there is one,
// and removes every "\nhl2009.exe" from it (exact letter case).
void DetectGameFolder(MainWindowView& view, InstallerServices& services);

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

// Who runs the steps.
enum class Front {
  // Boxes, the progress bar and the message pump between files; the refresh
  // script started in a console window of its own, not waited for.
  kWindow,
  // No window: the log and the exit code; the script run with its pauses
  // answered, and waited for.
  kSilent,
};

// The steps of an installation, in the order both front ends run them. A
// step that finds a reason to stop ends the run; from the copy of the
// installer on, a failure of the system before the entry is written rolls
// back what the run changed.
enum class Step {
  kCheckFolder,         // the game folder exists ("Warging" when not); the documents folder looked up
  kCheckBeforeWriting,  // the backup's manifest read, and CheckBeforeInstall finds nothing in the way
  kCopyInstaller,       // the installer's copy for uninstalling, staged beside its place
  kBackUp,              // every file the installation and its script change, into the backup
  kWritePayload,        // the payload, file by file, the game folder read anew for each
  kRegister,            // the states after the payload recorded, the "Installed apps" entry written, last
  kStartScript,         // the refresh script started (window) or run to its end (silent)
  kCheckAfterRefresh,   // once the script has ended: CheckAfterRefresh, and the states it left recorded
};
inline constexpr std::array<Step, 8> kInstallSteps = {
    Step::kCheckFolder, Step::kCheckBeforeWriting, Step::kCopyInstaller, Step::kBackUp,
    Step::kWritePayload, Step::kRegister,         Step::kStartScript,   Step::kCheckAfterRefresh,
};

// How one run of the steps ended.
struct InstallOutcome {
  Step reached = Step::kCheckFolder;  // the step that ended the run, or the last one
  bool completed = false;             // every step ran to its end
  // For /SILENT: success, or the code of what ended the run; kScriptFailed for
  // a script that ended with another code than 0 or a refresh the check after
  // it found incomplete.
  ExitCode code = ExitCode::kSuccess;
  // A failure of the system that ended a step, for the window's error report.
  std::exception_ptr error;
  std::optional<RollbackResult> rollback;  // how the run was undone, when it was
  bool nhl09_missing = false;              // what stopped it was the documents' NHL09 folder missing
  std::string documents;                   // the documents folder it used
  std::vector<Problem> problems;           // what a check found
  std::optional<uint64_t> installed_bytes;  // the payload's bytes, once it is whole and registered
  std::string script_folder;                // where the refresh script runs
  std::vector<std::string> script_files;    // the files whose state after the script is to be recorded
  // With the window, once started: the script to wait for, or nothing when
  // the system handed out no process (`script_started` says it was started).
  std::unique_ptr<StartedProcess> script;
  bool script_started = false;
};

// Runs kInstallSteps in order until one ends the run, in the view's folder.
// With the window, kCheckAfterRefresh is left for the process to do once the
// window has closed (Installation::AwaitScripts), since the script waits at
// its pause for the player. Failures of the system are caught, logged and
// returned in the outcome; anything else leaves.
InstallOutcome RunInstallation(Front front, MainWindowView& view, InstallerServices& services, InstallLog& log);

// The check of kCheckAfterRefresh: what the refresh script left in a game
// folder (CheckAfterRefresh), each problem a line of the log. The problems.
std::vector<Problem> CheckRefresh(InstallerServices& services, InstallLog& log, const std::string& game_folder);

// The rest of kCheckAfterRefresh: the state after the script of `files`
// recorded in the backup's manifest, whether the refresh completed or not:
// the uninstaller tells a file changed later by another mod from it. Nothing
// when the manifest is gone.
void RecordRefresh(InstallLog& log, BackupSet& backup, const std::vector<std::string>& files);

// The window's box for a refresh that did not complete: the first problems,
// the log that holds them all (`log_file`, empty without /LOG) and how to run
// the script again.
std::string RefreshFailedText(const std::vector<Problem>& problems, const std::vector<std::string>& game_folders,
                              const std::string& log_file);

// The main window's installation: the steps behind its OK button, one object
// per main window, and, once the window has closed, the wait for the scripts
// its runs started.
class Installation {
 public:
  explicit Installation(std::string maker_url) : maker_url_(std::move(maker_url)) {}

  // The OK button's handler: the steps, then the thanks and the maker's page.
  // Errors of the system (PlatformError) leave it for the application's error
  // report, once the run is rolled back; the OK button is usable again
  // afterwards. A call made while an installation runs (from the message
  // processing between files) does nothing.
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
  // refresh script that the runs started has ended, checks what they left
  // (kCheckAfterRefresh; one box when the refresh did not complete), records
  // it in the manifest, and writes the end of the log. When the limit passes
  // first, the manifest keeps saying that the state after them is unknown.
  // The code for the process to end with: success, or kScriptFailed when a
  // script ended with another code than 0 or the check found problems.
  ExitCode AwaitScripts(InstallerServices& services, std::chrono::milliseconds limit);

  // Where the steps of each run go (/LOG, `file` its path for the boxes);
  // none by default.
  void SetLog(InstallLog* log, std::string file = {}) {
    log_ = log;
    log_file_ = std::move(file);
  }

  // The bytes of payload the last run wrote, when it wrote all of it (and
  // did not roll back); nullopt otherwise.
  std::optional<uint64_t> installed_bytes() const { return installed_bytes_; }

 private:
  struct Script {
    std::unique_ptr<StartedProcess> process;  // nullptr: started without one to wait for
    std::string folder;
  };

  std::string maker_url_;
  InstallLog* log_ = nullptr;
  std::string log_file_;
  std::optional<uint64_t> installed_bytes_;
  // One installation at a time: taken by the first run, and kept while a
  // script it started may still change the archives.
  std::unique_ptr<RunGuard> guard_;
  // Every script started, also those of earlier runs still at work: a second
  // installation must not record the after-state while the first script
  // still changes the files.
  std::vector<Script> scripts_;
  std::vector<std::string> awaited_;  // the files whose after-state they decide
  bool running_ = false;
  // How the last run's error left things, for FollowUpFailure.
  enum class Failure { kNone, kRolledBack, kRolledBackNoNhl09Folder, kNothingChanged };
  Failure failure_ = Failure::kNone;
  std::string failure_documents_;  // the documents folder of that run
};

}  // namespace installer
