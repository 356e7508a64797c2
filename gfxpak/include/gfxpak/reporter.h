#pragma once
// How gfxpak's core tells its caller what it is doing without printing. Every
// line the program shows passes through a Reporter as a kind and its text; the
// command layer prints them on the console, a test collects them as values.
//
// A failure that lets the run go on (a file that cannot be read, an entry that is
// not written) is reported as kFailure, or noted without text with NoteFailure()
// when the caller words it itself: the run then still ends with exit status 1.
// A failure that ends the run is a FatalError (gfxpak/fatal.h).

#include <string>

namespace gfxpak {

enum class ReportKind {
  kProgress,  // what the command is doing ("writing data", the packer's counter)
  kResult,    // what the command was asked to show (a listing line, a name written)
  kWarning,   // something skipped or changed on the way; the run still succeeds
  kFailure,   // a part of the request that was not done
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
  void Failure(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  // Notes that the run could not do part of what it was asked.
  void NoteFailure() { failed_ = true; }
  bool failed() const { return failed_; }

 protected:
  virtual void Deliver(ReportKind kind, const std::string& text) = 0;

 private:
  bool failed_ = false;
};

// Passes nothing on: for a caller that wants only the returned values.
class SilentReporter final : public Reporter {
 protected:
  void Deliver(ReportKind, const std::string&) override {}
};

}  // namespace gfxpak
