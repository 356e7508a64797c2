#pragma once
// The /LOG file: one timestamped plain-text line per step, for a player or a
// support thread to read after the fact. The log only ever reports: a line that
// cannot be written is lost, never a reason for the installation to fail.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "installer/command_line.h"
#include "installer/exit_codes.h"

namespace installer {

// Receives each finished line, without a line end.
using LineSink = std::function<void(const std::string&)>;

struct LogTime {
  int year = 0, month = 0, day = 0;  // month and day from 1
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
using LogClock = std::function<LogTime()>;

// The computer's local time, as the player's own clock shows it.
LogTime LocalTime();

// Appends each line with CR LF to the file, flushed at once so that the log is
// complete up to the last step even when the process is ended. Appending, not
// replacing: a file named by mistake loses nothing, and an installation and a
// later uninstall may share one log. Empty (no sink) when the file cannot be
// opened for appending.
LineSink AppendToFile(const std::string& path);

class InstallLog {
 public:
  // The null log, for a run without /LOG: every call does nothing.
  InstallLog() = default;
  explicit InstallLog(LineSink sink, LogClock clock = LocalTime);

  bool enabled() const { return static_cast<bool>(sink_); }

  // "2024-05-01 09:05:03.042 " and the text. Line breaks in the text (system
  // messages end with one) become blanks, so that each step is one line.
  void Line(std::string_view text);

  // The command line as given, then as understood.
  void Options(std::string_view raw, const CommandLine& options);
  void GameFolder(std::string_view path);
  void DocumentsFolder(std::string_view path);
  void BackupFolder(std::string_view path);

  void BackedUp(std::string_view path, uint64_t size);
  void NotPresentBefore(std::string_view path);
  void Written(std::string_view path, uint64_t size);
  void Restored(std::string_view path, uint64_t size);
  void Removed(std::string_view path);
  // A file changed since the installation, left in place instead of restored.
  void KeptChanged(std::string_view path, std::string_view reason);

  void ScriptStarted(std::string_view script, std::string_view folder);
  // The process's exit code as Windows gives it (a DWORD).
  void ScriptEnded(uint32_t exit_code);

  // A failure, with the system's reason in the text.
  void Error(std::string_view text);
  void Finished(ExitCode code);

 private:
  LineSink sink_;
  LogClock clock_;
  // Steps may be logged from a worker thread while the window logs its own.
  std::unique_ptr<std::mutex> mutex_;
};

}  // namespace installer
