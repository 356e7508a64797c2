/*
 * Exercises the installer's text interface: raw command line text is split into arguments, parsed
 * into options, described back as text and written to a timestamped log, with exit codes supplying
 * the closing line. The parser tests run tables of input and expected result, and print the input
 * on a mismatch so that a failing row can be found. The log tests pass in their own line sink and
 * clock, which makes whole lines comparable down to the millisecond. Only the last test touches
 * the disk, through a temporary file that it removes at the end.
 */
#include <installer/command_line.h>
#include <installer/exit_codes.h>
#include <installer/install_log.h>
#include <platform/file.h>
#include <platform/temp_name.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using installer::CommandLine;
using installer::ExitCode;
using installer::InstallLog;
using installer::LogTime;
using Strings = std::vector<std::string>;

// The text holds arguments only, with no program name in front. Quotes group characters and then
// vanish, wherever in an argument they stand, so three spellings of the same /DIR give one result.
TEST(CommandLine, SplitsAsTheWindowsRuntimeDoes) {
  const struct {
    // Traced for the mixed row: in a\\\"b the three backslashes give one backslash and a literal
    // quote, so the blank after b still separates. In c\\\\"d e"f the four give two and the quote
    // opens, so the blank between d and e is kept and the second argument is c\\d ef.
    const char* text;
    Strings arguments;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"  /SILENT\t-log=x  ", {"/SILENT", "-log=x"}},
      {R"(/DIR="C:\Program Files\Game" /SILENT)", {R"(/DIR=C:\Program Files\Game)", "/SILENT"}},
      {R"("/DIR=C:\Program Files\Game")", {R"(/DIR=C:\Program Files\Game)"}},
      {R"(/DIR=C:\Pro"gram Fil"es\Game)", {R"(/DIR=C:\Program Files\Game)"}},
      // Backslashes not before a quote stay as typed, however many.
      {R"(/DIR=C:\Games\ \\server\share\\ /SILENT)", {R"(/DIR=C:\Games\)", R"(\\server\share\\)", "/SILENT"}},
      // Before a quote: 2n give n and the quote closes; 2n+1 give n and a quote.
      {R"(/DIR="C:\Games\\" /SILENT)", {R"(/DIR=C:\Games\)", "/SILENT"}},
      {R"(/DIR="C:\Games\" /SILENT)", {R"(/DIR=C:\Games" /SILENT)"}},
      {R"(a\\\"b c\\\\"d e"f)", {R"(a\"b)", R"(c\\d ef)"}},
      // Two quotes inside quotes are one quote, and the quotes go on.
      {R"("a""b c" d)", {R"(a"b c)", "d"}},
      // Outside quotes they open and close an empty stretch.
      {R"(a""b)", {"ab"}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"(/LOG="unterminated  text)", {"/LOG=unterminated  text"}},
  };
  for (const auto& c : cases) EXPECT_EQ(installer::SplitCommandLine(c.text), c.arguments) << c.text;
}

TEST(CommandLine, ReadsTheOptionsInAnyCaseWithSlashOrDash) {
  struct Expected {
    // An option that was not given is nullopt, which differs from an empty string. The defaults
    // let a row name only what its command line sets.
    std::optional<std::string> folder = std::nullopt, log_file = std::nullopt;
    // The rows use designated initializers, which must follow the order of declaration: folder,
    // log_file, silent, uninstall, help. Reordering these members stops the table from compiling.
    bool silent = false, uninstall = false, help = false;
  };
  const struct {
    const char* text;
    Expected expected;
  } cases[] = {
      {"", {}},
      {R"(/DIR="C:\Program Files\NHL 09")", {.folder = R"(C:\Program Files\NHL 09)"}},
      {R"(-dir="D:\Games\NHL 09\\" /Silent)", {.folder = R"(D:\Games\NHL 09\)", .silent = true}},
      {R"(/SILENT /dir=C:\Games /LOG="C:\temp\install log.txt")",
       {.folder = R"(C:\Games)", .log_file = R"(C:\temp\install log.txt)", .silent = true}},
      // The value keeps its letters and any further "=".
      {"/Log=a=B.TXT", {.log_file = "a=B.TXT"}},
      {"-UNINSTALL -silent", {.silent = true, .uninstall = true}},
      {"/uninstall /log=u.txt", {.log_file = "u.txt", .uninstall = true}},
      {"/?", {.help = true}},
      {"-help", {.help = true}},
      // A flag twice means what it means once.
      {"/SILENT -silent /? /HELP", {.silent = true, .help = true}},
  };
  for (const auto& c : cases) {
    const CommandLine options = installer::ParseCommandLine(c.text);
    // An empty error marks an accepted line. The remaining checks cover every option, so a row
    // also fails when parsing sets something that its text did not ask for.
    EXPECT_EQ(options.error, "") << c.text;
    EXPECT_EQ(options.folder, c.expected.folder) << c.text;
    EXPECT_EQ(options.log_file, c.expected.log_file) << c.text;
    EXPECT_EQ(options.silent, c.expected.silent) << c.text;
    EXPECT_EQ(options.uninstall, c.expected.uninstall) << c.text;
    EXPECT_EQ(options.help, c.expected.help) << c.text;
  }
}

TEST(CommandLine, RefusesWhatItCannotActOnAndSaysWhy) {
  const struct {
    const char* text;
    // The whole message is compared, so a change of wording has to be made here too. Messages
    // about a known option name it in capitals however it was typed (/log="" is reported as /LOG),
    // while an unknown option is quoted as typed.
    const char* error;
  } cases[] = {
      {"/SILENT /FOLDER=C:\\Games", R"(Unknown option "/FOLDER=C:\Games".)"},
      {"--silent", R"(Unknown option "--silent".)"},
      {"/", R"(Unknown option "/".)"},
      {"/DIR:C:\\Games", R"(Unknown option "/DIR:C:\Games".)"},
      {R"(C:\Games /SILENT)", R"("C:\Games" is not an option: options start with / or -.)"},
      {R"(/SILENT "")", R"("" is not an option: options start with / or -.)"},
      {R"(/DIR "C:\Games")", R"(/DIR needs a value: /DIR="folder".)"},
      {"/DIR=", R"(/DIR needs a value: /DIR="folder".)"},
      {R"(/log="")", R"(/LOG needs a value: /LOG="file".)"},
      {"/SILENT=yes", "/SILENT takes no value."},
      {"/?=", "/? takes no value."},
      {"/DIR=C:\\A -dir=C:\\A", "/DIR is given twice."},
      {"/LOG=a.txt /SILENT /Log=b.txt", "/LOG is given twice."},
      {R"(/DIR="C:\Games\" /SILENT)",
       "The folder of /DIR holds a quote: C:\\Games\" /SILENT\n"
       R"(A backslash just before the closing quote must be doubled (\\") or left out.)"},
      {R"(/LOG=a"""b)",
       "The file of /LOG holds a quote: a\"b\n"
       R"(A backslash just before the closing quote must be doubled (\\") or left out.)"},
      {"/UNINSTALL /DIR=C:\\Games", "/DIR cannot be used with /UNINSTALL."},
      // The first fault is the one reported.
      {"/BOGUS /SILENT=1", R"(Unknown option "/BOGUS".)"},
  };
  for (const auto& c : cases) {
    const CommandLine options = installer::ParseCommandLine(c.text);
    EXPECT_EQ(options.error, c.error) << c.text;
    // Nothing of a refused line is acted on, not even the options read before the fault.
    EXPECT_FALSE(options.folder || options.log_file || options.silent || options.uninstall || options.help)
        << c.text;
  }
}

// Describing and parsing must be inverse to each other. A folder ending in a backslash is the hard
// case: described without doubling that backslash, the closing quote would become part of the
// value and the next option would be swallowed.
TEST(CommandLine, DescribedOptionsReadBackAsTheSameOptions) {
  for (const char* text : {"", R"(/silent /dir="C:\Program Files\NHL 09\\" /log=C:\x\\y\)",
                           R"(-Uninstall -Log="\\server\logs\\")", "/HELP /SILENT"}) {
    const CommandLine options = installer::ParseCommandLine(text);
    // Stops here on a refused line, since a refused line carries no options and comparing two
    // empty results would prove nothing.
    ASSERT_TRUE(options.ok()) << text;
    const std::string described = installer::DescribeOptions(options);
    // With no options the description is "(none)", which is meant for a reader. The parser would
    // refuse it because it starts with neither / nor -, so the empty line stands in for it.
    const CommandLine again = installer::ParseCommandLine(described == "(none)" ? "" : described);
    EXPECT_EQ(again.error, "") << described;
    EXPECT_EQ(again.folder, options.folder) << described;
    EXPECT_EQ(again.log_file, options.log_file) << described;
    EXPECT_EQ(again.silent, options.silent) << described;
    EXPECT_EQ(again.uninstall, options.uninstall) << described;
    EXPECT_EQ(again.help, options.help) << described;
  }
  // The description has its own order and form, whatever was typed: /DIR, /SILENT, /LOG, names in
  // capitals, values quoted even without a blank, and a final backslash doubled.
  EXPECT_EQ(installer::DescribeOptions(installer::ParseCommandLine(R"(-log=l.txt -SILENT -dir="C:\NHL 09\\")")),
            R"(/DIR="C:\NHL 09\\" /SILENT /LOG="l.txt")");
}

TEST(CommandLine, HelpListsEveryOptionTheProgramReads) {
  const std::string help = installer::HelpText();
  // Each option the list shows is one the parser takes, written as shown.
  std::set<std::string> shown;
  // Treats each slash in the help text as the start of an option, ending at a blank, a line end or
  // "=". Any other slash in the prose, as in "and/or", would be taken for an option and fail the
  // test.
  for (std::size_t at = help.find('/'); at != std::string::npos; at = help.find('/', at + 1)) {
    std::size_t end = at + 1;
    while (end < help.size() && help[end] != ' ' && help[end] != '\n' && help[end] != '=') ++end;
    std::string option = help.substr(at, end - at);
    if (option == "/") continue;  // "/ or -"
    const bool value = end < help.size() && help[end] == '=';
    // An "=" after the name shows that the option wants a value, so a dummy one is added. Without
    // it /DIR and /LOG would be refused for lacking a value, and with it a plain flag would be
    // refused for having one.
    const CommandLine parsed = installer::ParseCommandLine(value ? option + "=x" : option);
    EXPECT_EQ(parsed.error, "") << option;
    shown.insert(option);
  }
  // The loop proves that what is shown can be parsed; this proves that nothing has dropped out of
  // the list. A new option in the help text must be added here. Being a set, it allows an option
  // to be mentioned more than once.
  EXPECT_EQ(shown, (std::set<std::string>{"/DIR", "/SILENT", "/LOG", "/UNINSTALL", "/?", "/HELP"}));

  const CommandLine bad = installer::ParseCommandLine("/X");
  // The text for the user is the error, a blank line and then the complete help.
  EXPECT_EQ(installer::CommandLineErrorText(bad), "Unknown option \"/X\".\n\n" + help);
}

TEST(ExitCodes, KeepTheirPublishedNumbersAndEachHasItsOwnDescription) {
  const struct {
    ExitCode code;
    // The numbers are written out and not taken from the enum, so that renumbering an enumerator
    // makes the test fail.
    int value;
  } published[] = {
      {ExitCode::kSuccess, 0},           {ExitCode::kBadOption, 1},         {ExitCode::kGameFolderMissing, 2},
      {ExitCode::kDocumentsFolderMissing, 3}, {ExitCode::kFileNotWritten, 4}, {ExitCode::kScriptNotStarted, 5},
      {ExitCode::kScriptFailed, 6},      {ExitCode::kNothingInstalled, 7},  {ExitCode::kChangedFilesKept, 8},
      {ExitCode::kRollbackFailed, 9},    {ExitCode::kUnexpectedError, 10},  {ExitCode::kAnotherRunActive, 11},
      {ExitCode::kCheckFailed, 12},
  };
  // Must stop the test on a mismatch, because the loop below uses one index for both lists. It
  // also catches a code added to kExitCodes but not to this table.
  ASSERT_EQ(std::size(published), installer::kExitCodes.size());
  std::set<std::string_view> descriptions;
  for (std::size_t i = 0; i < std::size(published); ++i) {
    EXPECT_EQ(installer::kExitCodes[i], published[i].code);
    EXPECT_EQ(installer::ToInt(published[i].code), published[i].value);
    const std::string_view description = installer::DescribeExitCode(published[i].code);
    EXPECT_NE(description, "unknown exit code") << published[i].value;
    // Equal descriptions collapse into one entry, so two codes sharing a text leave the set
    // smaller than the table.
    descriptions.insert(description);
  }
  EXPECT_EQ(descriptions.size(), std::size(published));
}

// A clock that moves on by 1.5 seconds at each reading, across midnight.
struct SteppingClock {
  // The count lives in the clock object, so each new clock starts again at 23:59:58.000.
  int tick = 0;
  LogTime operator()() {
    // Milliseconds since midnight of 30 September. Reading 0 is 86,398,000 or 23:59:58.000,
    // reading 1 is 23:59:59.500, and reading 2 is 86,401,000, which passes 86,400,000 and leaves
    // 1,000 in the next day: 1 October, 00:00:01.000. The date allows for one midnight only.
    const int ms = 86'398'000 + 1500 * tick++;
    const bool next_day = ms >= 86'400'000;
    const int in_day = ms % 86'400'000;
    return {2009,          next_day ? 10 : 9,        next_day ? 1 : 30, in_day / 3'600'000,
            in_day / 60'000 % 60, in_day / 1000 % 60, in_day % 1000};
  }
};

TEST(InstallLog, WritesOneTimestampedLinePerStep) {
  Strings lines;
  // The sink receives each line without a line end, and the clock is read once for each line. An
  // additional reading would shift every later timestamp by 1.5 seconds.
  InstallLog log([&lines](const std::string& line) { lines.push_back(line); }, SteppingClock{});
  ASSERT_TRUE(log.enabled());
  // One call that writes two lines, each with its own time: the command line as typed, then the
  // options as understood, in the form DescribeOptions gives them.
  log.Options(R"(/silent /dir="C:\Games\NHL 09")", installer::ParseCommandLine(R"(/silent /dir="C:\Games\NHL 09")"));
  log.GameFolder(R"(C:\Games\NHL 09)");
  log.DocumentsFolder(R"(C:\users\me\Documents\)");
  log.BackupFolder(R"(C:\users\me\AppData\Local\Backup)");
  log.BackedUp(R"(C:\Games\NHL 09\db.viv)", 48'213'504);
  log.NotPresentBefore(R"(C:\Games\NHL 09\gfxpak.exe)");
  log.Written(R"(C:\Games\NHL 09\db.viv)", 0);
  log.ScriptStarted("BHimport23.bat", R"(C:\Games\NHL 09)");
  log.ScriptEnded(0);
  // A large code is logged in decimal and in hexadecimal, as 3221225786 (0xC000013A), because
  // Windows status values are usually looked up in hexadecimal. The 0 above stays plain.
  log.ScriptEnded(0xC000013A);
  // The system's reasons come with their own line end.
  log.Error("Cannot create file \"C:\\Games\\NHL 09\\db.viv\". Access is denied.\r\n");
  // A log entry must stay on one line. Each run of line ends inside the text becomes a single
  // blank, so "\n\n" does not leave two, and line ends at the close of the text are dropped.
  log.Error("two\r\nlines\n\nhere");
  log.Restored(R"(C:\Games\NHL 09\db.viv)", 7);
  log.Removed(R"(C:\Games\NHL 09\gfxpak.exe)");
  log.KeptChanged(R"(C:\Games\NHL 09\db.viv)", "changed since the installation");
  log.Line("free text");
  log.Finished(ExitCode::kFileNotWritten);

  const Strings expected = {
      R"(2009-09-30 23:59:58.000 command line: /silent /dir="C:\Games\NHL 09")",
      R"(2009-09-30 23:59:59.500 options: /DIR="C:\Games\NHL 09" /SILENT)",
      R"(2009-10-01 00:00:01.000 game folder: C:\Games\NHL 09)",
      R"(2009-10-01 00:00:02.500 documents folder: C:\users\me\Documents\)",
      R"(2009-10-01 00:00:04.000 backup folder: C:\users\me\AppData\Local\Backup)",
      R"(2009-10-01 00:00:05.500 backed up C:\Games\NHL 09\db.viv (48213504 bytes))",
      R"(2009-10-01 00:00:07.000 not present before: C:\Games\NHL 09\gfxpak.exe)",
      R"(2009-10-01 00:00:08.500 wrote C:\Games\NHL 09\db.viv (0 bytes))",
      R"(2009-10-01 00:00:10.000 started BHimport23.bat in C:\Games\NHL 09)",
      R"(2009-10-01 00:00:11.500 script ended with exit code 0)",
      R"(2009-10-01 00:00:13.000 script ended with exit code 3221225786 (0xC000013A))",
      R"(2009-10-01 00:00:14.500 error: Cannot create file "C:\Games\NHL 09\db.viv". Access is denied.)",
      R"(2009-10-01 00:00:16.000 error: two lines here)",
      R"(2009-10-01 00:00:17.500 restored C:\Games\NHL 09\db.viv (7 bytes))",
      R"(2009-10-01 00:00:19.000 removed C:\Games\NHL 09\gfxpak.exe)",
      R"(2009-10-01 00:00:20.500 kept C:\Games\NHL 09\db.viv: changed since the installation)",
      R"(2009-10-01 00:00:22.000 free text)",
      R"(2009-10-01 00:00:23.500 exit code 4: a file could not be created or written; the installation was rolled back)",
  };
  // Compares the complete list, so order, number of lines and timestamps all count.
  EXPECT_EQ(lines, expected);
}

TEST(InstallLog, ARefusedCommandLineIsLoggedWithItsReason) {
  Strings lines;
  // A fixed clock is enough here; the time fields not given come out as zero.
  InstallLog log([&lines](const std::string& line) { lines.push_back(line); }, [] { return LogTime{2009, 1, 2}; });
  // For a refused line the reason, marked as an error, takes the place of the options line. The
  // text as typed is still logged first.
  log.Options("/SILENT /BOGUS", installer::ParseCommandLine("/SILENT /BOGUS"));
  log.Finished(ExitCode::kBadOption);
  EXPECT_EQ(lines, (Strings{
                       "2009-01-02 00:00:00.000 command line: /SILENT /BOGUS",
                       R"(2009-01-02 00:00:00.000 error: Unknown option "/BOGUS".)",
                       "2009-01-02 00:00:00.000 exit code 1: unknown or malformed option; nothing was done",
                   }));
}

TEST(InstallLog, WithoutAFileNothingIsWrittenAndTheClockIsNotRead) {
  // A log made without a sink accepts every call and drops it, so callers need not ask enabled()
  // before logging.
  InstallLog null_log;
  EXPECT_FALSE(null_log.enabled());
  null_log.Error("nowhere to go");
  null_log.Finished(ExitCode::kSuccess);

  int readings = 0;
  // Here a clock is supplied but the sink is empty. The clock counts its readings, and the count
  // staying at 0 shows that the log gives up before asking for the time.
  InstallLog no_sink(installer::LineSink{}, [&readings] { return ++readings, LogTime{}; });
  EXPECT_FALSE(no_sink.enabled());
  no_sink.Written("C:\\x", 1);
  EXPECT_EQ(readings, 0);
}

TEST(InstallLog, AppendsCrLfLinesToTheFileAndKeepsWhatWasThere) {
  std::string path;
  ASSERT_TRUE(platform::CreateTempFile(platform::TempFolder(), "log", path));
  const std::string before = "an earlier run\r\n";
  // Puts content in the file first, so that opening it for the log by truncation would show up as
  // a lost line.
  ASSERT_TRUE(platform::WriteWholeFile(path, {reinterpret_cast<const uint8_t*>(before.data()), before.size()}));
  {
    // The inner block limits the life of the log, so the final read and the removal happen once
    // the log and its sink are gone.
    InstallLog log(installer::AppendToFile(path), [] { return LogTime{2009, 9, 9, 9, 9, 9, 9}; });
    ASSERT_TRUE(log.enabled());
    log.Removed("a");
    // Each line is in the file as soon as it is logged.
    std::vector<uint8_t> now;
    // Reads through a second opening while the log is still alive, so the sink must neither hold
    // lines back in a buffer nor shut out other readers.
    ASSERT_TRUE(platform::ReadWholeFile(path, now));
    // The CR LF comes from the file sink; the sinks in the tests above receive bare lines.
    EXPECT_EQ(std::string(now.begin(), now.end()), before + "2009-09-09 09:09:09.009 removed a\r\n");
    log.Removed("b");
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            before + "2009-09-09 09:09:09.009 removed a\r\n2009-09-09 09:09:09.009 removed b\r\n");
  EXPECT_TRUE(platform::RemoveFile(path));

  // A log in a folder that does not exist cannot be opened.
  EXPECT_FALSE(installer::AppendToFile(path + ".missing/install.log"));
}

}  // namespace
