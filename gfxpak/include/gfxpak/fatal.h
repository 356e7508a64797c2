#pragma once
// gfxpak ends a run at its first fatal error. Library code throws FatalError;
// Run prints the fatal-error banner with the message and ends with exit code 1.
//
// A failure that lets the run go on (a file that cannot be read, an entry that is
// not written) is printed where it happens and noted with NoteFailure(): the run
// then still ends with exit status 1, so a script can tell it from a run that did
// all it was asked.

#include <stdexcept>
#include <string>

namespace gfxpak {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

// Formats like printf and throws FatalError.
[[noreturn]] void Fatal(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Notes that the current run could not do part of what it was asked.
void NoteFailure();

// For Run, which holds one run at a time: forgets every failure noted so far, and
// tells whether one was noted since.
void ClearFailures();
bool FailureNoted();

}  // namespace gfxpak
