#pragma once
// How gfxpak's core tells its caller what it is doing without printing. Every
// line the program shows passes through a Reporter as a kind and its text; the
// command layer prints them on the console, a test collects them as values.
//
// A failure that lets the run go on (a file that cannot be read, an entry that is
// not written) is a value: a Failure code and what it concerns. The command layer
// words it; the run then still ends with exit status 1. A failure that ends the
// run is a FatalError (gfxpak/fatal.h).

#include <cstdarg>
#include <string>
#include <string_view>

namespace gfxpak {

enum class ReportKind {
  kProgress,  // what the command is doing ("writing data", the packer's counter)
  kResult,    // what the command was asked to show (a listing line, a name written)
  kWarning,   // something skipped or changed on the way; the run still succeeds
  kFailure,   // a Failure as the command layer words it (for collectors of text)
};

enum class Failure {
  kCannotLoadDirectory,   // subject: a pack path that could not be opened as a whole
  kEntryNotFound,         // subject: a name the user gave that no entry has
  kEntrySkipped,          // subject: the entry; detail: why it was not written
  kCannotScanPack,        // subject: a pack file whose table could not be read
  kNotInside,             // subject: a path component; detail: the pack it is not in
  kCannotScanDirectory,   // subject: an entry that should be a pack but is none
  kNoFaceFiles,           // no face picture of those asked for was found
  kCannotOpen,            // subject: a file that could not be opened
  kCannotLoad,            // subject: a reference file that could not be read
  kCannotEncodePicture,   // subject: the picture file; detail: the writer's reason
  kCannotCreateOutput,    // subject: an output file that could not be made
  kCannotWriteOutput,     // subject: an output file not written whole (a full disk)
  kCannotReplaceOutput,   // subject: an output file that kept its old content
  kCannotReadSource,      // subject: a file to pack or unpack that could not be read
  kCannotOpenPalette,     // subject: the "-pal" file
  kNotImplemented,        // a command that does nothing yet
  kUnknownCommand,        // no command of that word, or not enough operands
  kFatal,                 // detail: the message of the error that ended the run
};

struct FailureReport {
  Failure failure;
  std::string subject;
  std::string detail;
};

class Reporter {
 public:
  Reporter() = default;
  virtual ~Reporter() = default;
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // Each formats like printf. The text is passed on as the console shows it,
  // its line ends included.
  void Progress(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  void Result(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  void Warning(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // Also notes the failure (see NoteFailure).
  void Fail(Failure failure, std::string subject = {}, std::string detail = {});

  // Notes that the run could not do part of what it was asked.
  void NoteFailure() { failed_ = true; }
  bool failed() const { return failed_; }

 protected:
  virtual void Deliver(ReportKind kind, std::string_view text) = 0;
  virtual void DeliverFailure(const FailureReport& failure) = 0;

 private:
  void Pass(ReportKind kind, const char* format, va_list args);

  bool failed_ = false;
};

// Passes nothing on: for a caller that wants only the returned values.
class SilentReporter final : public Reporter {
 protected:
  void Deliver(ReportKind, std::string_view) override {}
  void DeliverFailure(const FailureReport&) override {}
};

}  // namespace gfxpak
