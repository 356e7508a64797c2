/*
 * Turns the events of an installation into single lines of text with a time stamp. The event
 * methods build a sentence and pass it to Line, which flattens line breaks, reads the clock and
 * calls the sink while holding a mutex, so lines from several threads do not mix. A log without a
 * sink drops what it is given, and AppendToFile returns such an empty sink when the file cannot be
 * opened.
 */
#include "installer/install_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/file.h"

namespace installer {

LogTime LocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same reading of the clock as the seconds, so the two parts cannot disagree.
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // localtime hands out one shared buffer on some C libraries.
  static std::mutex mutex;
  // Held until the fields are copied into the result. It orders only the calls made through this
  // function.
  std::lock_guard lock(mutex);
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr) return {};
  // tm counts years from 1900 and months from 0, so 123 and 0 become 2023 and 1.
  return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour,
          local->tm_min,         local->tm_sec,     static_cast<int>(milliseconds)};
}

// Copies of the returned sink share one File, which lives until the last copy is gone.
LineSink AppendToFile(const std::string& path) {
  auto file = std::make_shared<platform::File>();
  if (!file->Open(path, "ab")) return {};
  return [file](const std::string& line) {
    const std::string text = line + "\r\n";
    file->Write(text.data(), text.size());
    // Flushed line by line, so that an abrupt end of the process costs as little of the log as
    // possible.
    file->Flush();
  };
}

// A std::mutex cannot be moved; kept behind a pointer, it does not stop the log from being moved.
InstallLog::InstallLog(LineSink sink, LogClock clock)
    : sink_(std::move(sink)), clock_(std::move(clock)), mutex_(std::make_unique<std::mutex>()) {}

void InstallLog::Line(std::string_view text) {
  if (!sink_) return;
  std::string line;
  // A run of line breaks becomes one blank, and breaks at the start vanish: "a\r\n\r\nb\n" is
  // logged as "a b".
  for (char c : text) {
    const bool is_break = c == '\r' || c == '\n';
    if (!is_break) line += c;
    else if (!line.empty() && line.back() != ' ') line += ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();

  // Taken before the clock is read, so that lines reach the sink in the order of their clock
  // readings.
  std::lock_guard lock(*mutex_);
  const LogTime t = clock_();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  sink_(stamp + line);
}

// The raw text is logged first, so a command line that was rejected can still be read next to its
// error.
void InstallLog::Options(std::string_view raw, const CommandLine& options) {
  Line("command line: " + std::string(raw));
  if (options.ok()) {
    Line("options: " + DescribeOptions(options));
  } else {
    Error(options.error);
  }
}

void InstallLog::GameFolder(std::string_view path) { Line("game folder: " + std::string(path)); }
void InstallLog::DocumentsFolder(std::string_view path) { Line("documents folder: " + std::string(path)); }
void InstallLog::BackupFolder(std::string_view path) { Line("backup folder: " + std::string(path)); }

void InstallLog::BackedUp(std::string_view path, uint64_t size) {
  Line("backed up " + std::string(path) + " (" + std::to_string(size) + " bytes)");
}
void InstallLog::NotPresentBefore(std::string_view path) { Line("not present before: " + std::string(path)); }
void InstallLog::Written(std::string_view path, uint64_t size) {
  Line("wrote " + std::string(path) + " (" + std::to_string(size) + " bytes)");
}
void InstallLog::Restored(std::string_view path, uint64_t size) {
  Line("restored " + std::string(path) + " (" + std::to_string(size) + " bytes)");
}
void InstallLog::Removed(std::string_view path) { Line("removed " + std::string(path)); }
void InstallLog::KeptChanged(std::string_view path, std::string_view reason) {
  Line("kept " + std::string(path) + ": " + std::string(reason));
}

void InstallLog::ScriptStarted(std::string_view script, std::string_view folder) {
  Line("started " + std::string(script) + " in " + std::string(folder));
}

void InstallLog::ScriptEnded(uint32_t exit_code) {
  std::string text = "script ended with exit code " + std::to_string(exit_code);
  // Codes this large are the system's (0xC000013A: ended by Ctrl+C), known by
  // their hexadecimal form.
  if (exit_code > 0xFFFF) {
    // Ten characters and the terminator fit. Exit code 3221225786 is logged with " (0xC000013A)"
    // after it, exit code 1 with nothing added.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(exit_code));
    text += " (" + std::string(hex) + ")";
  }
  Line(text);
}

void InstallLog::Error(std::string_view text) { Line("error: " + std::string(text)); }

void InstallLog::Finished(ExitCode code) {
  Line("exit code " + std::to_string(ToInt(code)) + ": " + std::string(DescribeExitCode(code)));
}

}  // namespace installer
