#include "gfxpak/fatal.h"

#include <cstdarg>
#include <cstdio>

namespace gfxpak {

namespace {

// One run at a time: Run clears it at its start and reads it at its end.
bool failure_noted = false;

}  // namespace

void Fatal(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw FatalError(text);
}

void NoteFailure() { failure_noted = true; }

void ClearFailures() { failure_noted = false; }

bool FailureNoted() { return failure_noted; }

}  // namespace gfxpak
