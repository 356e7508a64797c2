#pragma once
// gfxpak ends a run at its first fatal error. Library code throws FatalError;
// the program's main prints the fatal-error banner with the message and exits 0.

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
