/*
 * Turns the text of a command line into a CommandLine and back into text for people.
 * SplitCommandLine applies the quoting rules, and ParseArguments checks the pieces against
 * kOptions and fills the options. Parsing stops at the first mistake and returns nothing but its
 * error, which CommandLineErrorText joins with the help. DescribeOptions writes accepted options
 * in a form that the splitting reads back the same.
 */
#include "installer/command_line.h"

#include <initializer_list>

#include "platform/ascii.h"

namespace installer {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

enum class Option { kDir, kLog, kSilent, kUninstall, kHelp };

struct OptionName {
  std::string_view name;  // without its / or -
  Option option;
  bool takes_value;
};

// The names are matched without regard to case and appear in messages as written here. HelpText
// lists the options by hand and has to be kept in step.
constexpr OptionName kOptions[] = {
    {"DIR", Option::kDir, true},           {"LOG", Option::kLog, true},   {"SILENT", Option::kSilent, false},
    {"UNINSTALL", Option::kUninstall, false}, {"?", Option::kHelp, false}, {"HELP", Option::kHelp, false},
};

// Joins texts; built by appending, since gcc 12 warns wrongly about
// "literal" + std::string when it inlines the operator at -O3.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

// In quotes as the splitting rules read them back: backslashes that end the
// text are doubled, or C:\Games\ would come back with a quote at its end.
std::string QuotedArgument(std::string_view text) {
  std::size_t trailing = 0;
  while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\') ++trailing;
  std::string quoted = "\"";
  quoted.append(text).append(trailing, '\\') += '"';
  return quoted;
}

// For messages, which a person reads.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text) += '"';
  return quoted;
}

}  // namespace

// The first argument gets no special treatment, so a program name in the text would be split like
// the rest and then refused by ParseArguments.
std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;
    // Added before its text is read, so that a bare pair of quotes yields an empty argument.
    std::string& argument = arguments.emplace_back();
    bool in_quotes = false;
    while (i < text.size() && (in_quotes || !IsBlank(text[i]))) {
      std::size_t backslashes = 0;
      while (i < text.size() && text[i] == '\\') ++backslashes, ++i;
      // Backslashes are special only before a quote, where each pair gives one. Two and a quote
      // give one backslash and open or close the quoting; three and a quote give one backslash and
      // a literal quote.
      if (i < text.size() && text[i] == '"') {
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument += '"';
        } else if (in_quotes && i + 1 < text.size() && text[i + 1] == '"') {
          // A doubled quote inside quotes stands for one quote and leaves the quoting open: "a""b"
          // gives a"b.
          argument += '"';
          ++i;
        } else {
          in_quotes = !in_quotes;
        }
        ++i;
      } else {
        argument.append(backslashes, '\\');
        if (i < text.size() && (in_quotes || !IsBlank(text[i]))) argument += text[i++];
      }
    }
  }
  return arguments;
}

CommandLine ParseArguments(std::span<const std::string> arguments) {
  CommandLine options;
  // Drops the options already read, so a caller never acts on half a line.
  auto fail = [&options](std::string error) {
    options = CommandLine{};
    options.error = std::move(error);
    return options;
  };
  for (const std::string& argument : arguments) {
    if (argument.empty() || (argument[0] != '/' && argument[0] != '-'))
      return fail(Cat({Quoted(argument), " is not an option: options start with / or -."}));
    // Only the first equals sign separates: /DIR=C:\a=b has it at 4, which gives the name DIR and
    // the value C:\a=b.
    const std::size_t equals = argument.find('=');
    const std::string_view name = std::string_view(argument).substr(1, equals == std::string::npos ? std::string::npos
                                                                                                   : equals - 1);
    const OptionName* known = nullptr;
    for (const OptionName& candidate : kOptions)
      if (platform::EqualsIgnoreCaseAscii(name, candidate.name)) known = &candidate;
    if (known == nullptr) return fail(Cat({"Unknown option ", Quoted(argument), "."}));

    const std::string canonical = Cat({"/", known->name});
    if (!known->takes_value) {
      if (equals != std::string::npos) return fail(Cat({canonical, " takes no value."}));
      // A new option without a value needs its own case here, or it would count as help.
      switch (known->option) {
        case Option::kSilent: options.silent = true; break;
        case Option::kUninstall: options.uninstall = true; break;
        default: options.help = true; break;
      }
      continue;
    }

    const std::string_view what = known->option == Option::kDir ? "folder" : "file";
    // Each option with a value other than /DIR lands in the log file's slot.
    std::optional<std::string>& slot = known->option == Option::kDir ? options.folder : options.log_file;
    if (equals == std::string::npos || equals + 1 == argument.size())
      return fail(Cat({canonical, " needs a value: ", canonical, "=\"", what, "\"."}));
    if (slot) return fail(Cat({canonical, " is given twice."}));
    std::string value = argument.substr(equals + 1);
    // No Windows path holds a quote; one here nearly always comes from a
    // backslash typed just before the closing quote ("C:\Games\"), which the
    // splitting rules read as a quote of the text, running on to the end of
    // the line. Acting on that would install into a folder nobody named.
    if (value.find('"') != std::string::npos)
      return fail(Cat({"The ", what, " of ", canonical, " holds a quote: ", value,
                       "\nA backslash just before the closing quote must be doubled (\\\\\") or left out."}));
    slot = std::move(value);
  }
  // Checked after the loop, so the order of the two does not matter.
  if (options.uninstall && options.folder) return fail("/DIR cannot be used with /UNINSTALL.");
  return options;
}

CommandLine ParseCommandLine(std::string_view text) {
  const std::vector<std::string> arguments = SplitCommandLine(text);
  return ParseArguments(arguments);
}

std::string DescribeOptions(const CommandLine& options) {
  std::string text;
  auto add = [&text](std::string_view option, std::string_view value = {}) {
    if (!text.empty()) text += ' ';
    text.append(option).append(value);
  };
  if (options.uninstall) add("/UNINSTALL");
  if (options.folder) add("/DIR=", QuotedArgument(*options.folder));
  if (options.silent) add("/SILENT");
  if (options.log_file) add("/LOG=", QuotedArgument(*options.log_file));
  if (options.help) add("/HELP");
  return text.empty() ? "(none)" : text;
}

std::string HelpText() {
  return "Options:\n"
         "\n"
         "/DIR=\"folder\" - the game folder; without it, the folder the game registered\n"
         "/SILENT - no window: install without questions and end with an exit code\n"
         "/LOG=\"file\" - write every step to this plain-text file (added to its end)\n"
         "/UNINSTALL - restore the game's own files and remove the add-on\n"
         "/? or /HELP - this list\n"
         "\n"
         "Options start with / or - and may be written in small or capital letters.\n";
}

std::string CommandLineErrorText(const CommandLine& options) { return Cat({options.error, "\n\n", HelpText()}); }

}  // namespace installer
