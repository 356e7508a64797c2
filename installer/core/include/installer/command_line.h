#pragma once
// The installer's command line: the text Windows hands the program after its
// own name (WinMain's lpCmdLine), split into arguments and read as options.
//
// Options start with / or -, in letters of either case:
//   /DIR="folder"   the game folder
//   /SILENT         no window at all
//   /LOG="file"     a plain-text log of every step, appended to the file
//   /UNINSTALL      undo the installation
//   /? or /HELP     the list of options
//
// A value is given only after "=": "/DIR folder" is refused rather than read
// as two words, since a folder may itself begin with - and a forgotten value
// would otherwise swallow the next option. /DIR and /LOG may appear once each
// (two values leave no way to tell which was meant); a flag given twice means
// what it means once. /UNINSTALL takes no /DIR: it undoes the installation
// its backup records, wherever that went.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

struct CommandLine {
  std::optional<std::string> folder;    // /DIR, quotes removed
  std::optional<std::string> log_file;  // /LOG, quotes removed
  bool silent = false;
  bool uninstall = false;
  bool help = false;  // /? or /HELP
  // Empty for a line the program may act on; otherwise what was wrong, for a
  // message box or a log line. Nothing is installed or removed then.
  std::string error;

  bool ok() const { return error.empty(); }
};

// Splits the way the Windows C runtime builds argv: arguments end at blanks and
// tabs outside quotes; quotes are removed wherever they stand, so that
// /DIR="C:\Program Files\Game" gives /DIR=C:\Program Files\Game; a pair of
// quotes inside quotes is one quote; 2n backslashes before a quote give n and
// the quote opens or closes, 2n+1 give n and a literal quote; other
// backslashes are kept as typed.
std::vector<std::string> SplitCommandLine(std::string_view text);

// The options of already split arguments. The first fault found is the error.
CommandLine ParseArguments(std::span<const std::string> arguments);

// SplitCommandLine, then ParseArguments. An empty line gives no options: the
// window, as without a command line.
CommandLine ParseCommandLine(std::string_view text);

// The options the program was given, written back as one would type them, for
// the log: /DIR="C:\Games\NHL 09" /SILENT.
std::string DescribeOptions(const CommandLine& options);

// The list of options, for /? and /HELP (lines end with \n, as a message box
// wants them).
std::string HelpText();

// The message for a line that cannot be used: what was wrong, then the list of
// options.
std::string CommandLineErrorText(const CommandLine& options);

}  // namespace installer
