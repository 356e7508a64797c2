#pragma once
// Every file gfxpak writes for the player (an extracted entry, a picture, a
// packed stream) is written here.

#include <cstdint>
#include <span>
#include <string>

#include "gfxpak/reporter.h"

namespace gfxpak {

// Writes `bytes` as an output file, first removing a read-only attribute with a
// note. The bytes go to a new file beside it that takes its name only when
// complete; on failure the old file stays, the failure is noted on `report`, and
// the reason is reported unless `print_failure` is false (a caller that words
// the failure itself).
bool WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes, Reporter& report,
                     bool print_failure = true);

}  // namespace gfxpak
