#pragma once
// The gfxpak program: one command per run, everything printed to `out`.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace gfxpak {

// Fixed for the whole run before the command starts.
struct RunSettings {
  bool real_packing = false;          // "-real": the full packer instead of the literal one
  bool transparency = true;           // "-notrans" turns it off
  std::vector<uint8_t> palette;       // "-pal <file>": an external palette record
};

// The version and build date as the usage text shows them ("0.59", "12.10.2002").
std::string Version();
std::string BuildDate();

// One run with the program's arguments (argv[0] is the program). Fatal errors are
// printed with their banner. The exit code is 1 after a fatal error, an unknown
// command or a failure noted on the way (see NoteFailure); 0 when the command did
// all it was asked, and after the usage text.
int Run(int argc, const char* const* argv, std::FILE* out);

// Writes `bytes` as an output file, first removing a read-only attribute with a
// note on `out`. The bytes go to a new file beside it that takes its name only when
// complete; on failure the old file stays, the run's failure is noted, and the
// reason is printed on `out` unless `print_failure` is false (a caller that
// reports the failure itself).
bool WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes, std::FILE* out,
                     bool print_failure = true);

}  // namespace gfxpak
