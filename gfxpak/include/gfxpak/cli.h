#pragma once
// The gfxpak program: one command per run. The command layer is the only part
// of gfxpak that prints and that decides the exit status.

#include <cstdio>
#include <string>

#include "gfxpak/reporter.h"

namespace gfxpak {

// The version and build date as the usage text shows them ("0.59", "12.10.2002").
std::string Version();
std::string BuildDate();

// One run with the program's arguments (argv[0] is the program). Fatal errors are
// printed with their banner. The exit code is 1 after a fatal error, an unknown
// command or a failure reported on the way; 0 when the command did all it was
// asked, and after the usage text.
int Run(int argc, const char* const* argv, std::FILE* out);
// The same run with everything it shows passed to `report` instead.
int Run(int argc, const char* const* argv, Reporter& report);

}  // namespace gfxpak
