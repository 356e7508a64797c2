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

enum class ListResult {
  kAllSucceeded,   // every line with words was imported or exported
  kSomeFailed,     // at least one line was refused or its import or export failed
  kCannotOpenList  // the list file cannot be opened: nothing was done
};

// Runs the imports or exports of a list file on the open archive, printing to `out`.
ListResult RunListFile(EABig& archive, std::string_view list_path, ListMode mode, std::FILE* out);

// One run with the program's arguments (argv[0] is the program); returns the exit
// status, so that a script can tell a failure:
//  -1  usage shown (too few arguments, unknown command) or the archive cannot be opened,
//      for a command that changes it also when it is read-only or another program
//      holds it (nothing is tried then);
//   1  the command ran, but something failed: the archive object reported an error
//      or a critical error (its final close included), an import or export did not
//      succeed, a name was refused, or a list file could not be opened or had a
//      line that failed;
//   0  everything succeeded (warnings and information do not count as failures).
int Run(int argc, const char* const* argv, std::FILE* out);

}  // namespace impbig
