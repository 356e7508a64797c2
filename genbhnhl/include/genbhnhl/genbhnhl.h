#pragma once
// The header generator: writes the .bh header file of an archive, a copy of the
// archive's first header-length bytes, kept beside it.

#include <cstdio>
#include <string>
#include <string_view>

namespace genbhnhl {

// The header file's name: the argument with its last full stop (not counting the
// first character) and everything after it replaced by ".bh"; ".bh" appended when
// there is no such full stop.
std::string HeaderFileName(std::string_view archive);

// One run of the program with the arguments after its name; prints to `out` and
// returns the exit code (0 done or usage, 1 failure).
int Run(int argc, const char* const* argv, std::FILE* out);

}  // namespace genbhnhl
