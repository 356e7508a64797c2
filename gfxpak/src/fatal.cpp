/*
 * Formats a printf-style message, cut to 4095 characters, and throws it as FatalError, never
 * returning.
 */
#include "gfxpak/fatal.h"

#include <cstdarg>
#include <cstdio>

namespace gfxpak {

void Fatal(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw FatalError(text);
}

}  // namespace gfxpak
