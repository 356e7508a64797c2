/*
 * Writes labelled messages to a borrowed stream, which it never closes.
 */
#include "impbig/console_sink.h"

namespace impbig {

void ConsoleSink::Print(const char* text, uint32_t level) {
  std::fprintf(out_, "%s: %s\r\n", LevelLabel(level), text);
}

}  // namespace impbig
