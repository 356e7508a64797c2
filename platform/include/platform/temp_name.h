#pragma once
// The system's temporary-name service, with the same contract on both platforms.

#include <string>
#include <string_view>

namespace platform {

// The folder for temporary files, ending in a separator (TMP/TEMP rules on
// Windows; TMPDIR or /tmp on Linux). Empty when there is none.
std::string TempFolder();

// Creates a new empty file named <dir><up to 3 characters of prefix><hex digits>.TMP
// that did not exist before, and puts its path in `path`. False when `dir` is not a
// usable folder or no unique name could be made.
bool CreateTempFile(std::string_view dir, std::string_view prefix, std::string& path);

}  // namespace platform
