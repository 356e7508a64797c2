#pragma once
// gfxpak ends a run at its first fatal error. The core throws FatalError; the
// command layer prints the fatal-error banner with the message and ends with exit
// code 1. Failures that let the run go on are reported (gfxpak/reporter.h).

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

}  // namespace gfxpak
