#pragma once
// The names of the tools' own files beside the one they change: a working copy
// of a packed archive, a rebuilt copy, a new file staged to be renamed over the
// old one. Made beside it, so that the rename is one step on the same volume;
// failing that, a short system-made name in the same folder or one in the
// system's temporary folder. No name made here is longer than kMaxStagingPath.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace platform {

// The longest path these names may have: Windows' MAX_PATH less its ending zero.
inline constexpr std::size_t kMaxStagingPath = 259;

// Beside `path`: "~name.ext" for `number` -1, "~name00.ext" to "~name98.ext" for
// 0 to 98. The folder is the path's (after a drive prefix "C:\", kept as "C:\"),
// "." when it has none; the parts are joined with '\'. Empty when the name would
// be longer than kMaxStagingPath.
std::string SiblingTempCandidate(std::string_view path, int number);

// Replaces `path` by a name not yet taken beside it: "~name.ext", then
// "~name00.ext" to "~name98.ext". False for an empty path, a candidate longer than
// 259 characters, or when all are taken.
bool MakeSiblingTempName(std::string& path);

// Creates a new file beside `path`, named as MakeSiblingTempName would name it,
// open in `file` for reading and writing; `path` gets its name. Names that exist
// in any form, links included, are skipped, so nothing is written through a name
// that someone else put there. `taken` tells a lack of free names (or of room for
// them in 259 characters) from a failure to create one.
bool CreateSiblingTempFile(std::string& path, File& file, bool* taken = nullptr);

// Whether a file changed beside `path` can be staged there under some name
// (CreateStagingFile), be the sibling names too long or not.
bool StagingNameFits(std::string_view path);

// A new file in the folder of `path`, open for writing, to be renamed over `path`:
// as CreateSiblingTempFile, else with a short system-made name ("~bg...TMP");
// `path` gets its name.
bool CreateStagingFile(std::string& path, File& file);

// A new empty file in the system's temporary folder, named with `prefix` ("tmp"
// when empty); its path goes to `path`. False also when the folder's own path is
// longer than kMaxStagingPath.
bool MakeSystemTempName(std::string_view prefix, std::string& path);

}  // namespace platform
