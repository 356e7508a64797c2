#pragma once
// The ImpBIG program: one command on one archive per run.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "impbig/eabig.h"

namespace impbig {

inline constexpr double kToolVersion = 0.622;

enum class ListMode { kImport, kExport };

// The words of one list-file line: comments and blank lines give none; a word in
// double quotes may hold spaces; at most 8 words of at most 259 characters.
std::vector<std::string> SplitListLine(std::string_view line);

// Why an entry name given for an import cannot be stored as it is (a zero byte
// would end the stored name early, a longer name would be cut), or nullptr.
const char* ImportNameProblem(std::string_view name);

// Runs the imports or exports of a list file on the open archive, printing to
// `out`; false only when the list file cannot be opened.
bool RunListFile(EABig& archive, std::string_view list_path, ListMode mode, std::FILE* out);

// One run with the program's arguments (argv[0] is the program); returns the exit
// status: -1 for usage or an archive that cannot be opened, else 0.
int Run(int argc, const char* const* argv, std::FILE* out);

}  // namespace impbig
