#pragma once
// What the installer's process returns, one code per kind of outcome, so that
// a script running it with /SILENT can tell what happened without reading the
// log. The values are published (README) and never renumbered; a new kind of
// failure takes the next free number.

#include <array>
#include <string_view>

namespace installer {

enum class ExitCode : int {
  // Installed, uninstalled, or the list of options shown.
  kSuccess = 0,
  // An unknown or malformed option; nothing was installed or removed.
  kBadOption = 1,
  // The game folder does not exist; nothing was written.
  kGameFolderMissing = 2,
  // The NHL09 folder under the user's documents does not exist; whatever was
  // written before was restored from the backup.
  kDocumentsFolderMissing = 3,
  // A file could not be created or written (no permission, a full disk), or
  // the "Installed apps" entry could not be; whatever was written before was
  // restored from the backup.
  kFileNotWritten = 4,
  // The refresh script could not be started.
  kScriptNotStarted = 5,
  // The refresh script ran and ended with a non-zero exit code.
  kScriptFailed = 6,
  // /UNINSTALL found no installation of the add-on to undo.
  kNothingInstalled = 7,
  // /UNINSTALL restored what it could, but files changed since the
  // installation (by another mod, say) were not overwritten with the backup;
  // the folders are not as they were before the installation, which a script
  // must be able to see.
  kChangedFilesKept = 8,
  // A failed installation could not be fully undone: the backup is kept so
  // that nothing is lost, and the log names the files left changed. Told apart
  // from 3 and 4, which leave the folders exactly as they were.
  kRollbackFailed = 9,
  // Anything not foreseen above.
  kUnexpectedError = 10,
  // Another installation or uninstall of the add-on ran, and still did after
  // the wait; this run changed nothing.
  kAnotherRunActive = 11,
  // The check before writing found something in the way (a folder that is not
  // the game's, a file that cannot be written, a volume without room), and the
  // log says what; nothing was written.
  kCheckFailed = 12,
};

inline constexpr std::array<ExitCode, 13> kExitCodes = {
    ExitCode::kSuccess,          ExitCode::kBadOption,        ExitCode::kGameFolderMissing,
    ExitCode::kDocumentsFolderMissing, ExitCode::kFileNotWritten, ExitCode::kScriptNotStarted,
    ExitCode::kScriptFailed,     ExitCode::kNothingInstalled, ExitCode::kChangedFilesKept,
    ExitCode::kRollbackFailed,   ExitCode::kUnexpectedError,  ExitCode::kAnotherRunActive,
    ExitCode::kCheckFailed,
};

// One line for the log and the README.
constexpr std::string_view DescribeExitCode(ExitCode code) {
  switch (code) {
    case ExitCode::kSuccess: return "success";
    case ExitCode::kBadOption: return "unknown or malformed option; nothing was done";
    case ExitCode::kGameFolderMissing: return "the game folder does not exist; nothing was written";
    case ExitCode::kDocumentsFolderMissing:
      return "the NHL09 folder under the documents folder does not exist; the installation was rolled back";
    case ExitCode::kFileNotWritten: return "a file could not be created or written; the installation was rolled back";
    case ExitCode::kScriptNotStarted: return "the refresh script could not be started";
    case ExitCode::kScriptFailed: return "the refresh script ended with an error";
    case ExitCode::kNothingInstalled: return "nothing to uninstall: the add-on is not installed";
    case ExitCode::kChangedFilesKept:
      return "uninstalled, but files changed since the installation were not restored (see the log)";
    case ExitCode::kRollbackFailed:
      return "the installation failed and could not be fully rolled back; the backup was kept";
    case ExitCode::kUnexpectedError: return "unexpected error";
    case ExitCode::kAnotherRunActive:
      return "another installation or uninstall is running; nothing was changed";
    case ExitCode::kCheckFailed: return "a check before writing failed; nothing was written";
  }
  return "unknown exit code";
}

constexpr int ToInt(ExitCode code) { return static_cast<int>(code); }

}  // namespace installer
