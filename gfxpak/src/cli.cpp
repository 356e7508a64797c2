#include "gfxpak/cli.h"

#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "commands.h"
#include "gfxpak/console_reporter.h"
#include "gfxpak/fatal.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/reporter.h"
#include "gfxpak/run_settings.h"
#include "platform/ascii.h"

namespace gfxpak {

namespace {

// The program's own marker texts; the usage text takes its version and date from them.
constexpr const char kVersionMarker[] = "$VER:1:0.59";
[[maybe_unused]] constexpr const char kTimeMarker[] = "2:21:02:07";
constexpr const char kDateMarker[] = "3:Oct 12 2002";

bool SameWord(std::string_view a, std::string_view b) { return platform::EqualsIgnoreCaseAscii(a, b); }

void PrintUsage(Reporter& report) {
  report.Result("\n");
  report.Result(" GFXPAK %s (%s) BMP/GIF/JPG/PCX/PNG<->EA-SHPI converter by\n", Version().c_str(),
               BuildDate().c_str());
  report.Result(" the NHL 09 roster tools project, for Windows and Linux\n");
  static const char* const kLines[] = {
      "",
      "*replace images:",
      "  -r(p) (-real) (-pal <palfile>) <path> <img1> <SHPI1> <img2> <SHPI2> ...",
      "*create new SHPI-file and replace images:",
      "  -c(p) (-real) (-pal <palfile>) <path> <SHPI-file> <img1> <SHPI1> ...",
      "*update pack file:",
      "  -p (-real) <pack file> <file1> <file2> ...",
      "*delete file(s) inside pack file:",
      "  -d <path> name1 name2...",
      "*list pack file contents:",
      "  -l <pack-file path>",
      "*extract and decompress images from pack file:",
      "  -e(gif/bmp/jpeg/pcx/png) <pack file path> (<name1> <name2> ...)",
      "*extract and decompress data from pack file:",
      "  -u <pack-file path> (<name1> <name2> ...)",
      "*compress/decompress file:",
      "  -de/compress (-real) <source file> <destination file>",
      "*add new NHL'98/'99 face(s):",
      "  -face <game basedir> <face number> <another face number> ...",
  };
  for (const char* line : kLines) report.Result("%s\n", line);
}

// The "-c" family: the first two characters "-c" or "-C", then "1" for packing
// the file whole and "p" for a new palette, in any number and order.
bool IsCreateWord(std::string_view word) {
  return word.size() >= 2 && word[0] == '-' && (word[1] == 'c' || word[1] == 'C') && !SameWord(word, "-compress");
}

struct CommandEntry {
  const char* word;        // compared without regard to case; null for a family
  const char* other_word;  // another word for the same command, or null
  bool (*family)(std::string_view word);  // the words of a family, or null
  commands::Handler handler;
  int option;  // handed to the handler (a picture format, "-p1"'s packing of each file)

  bool Matches(std::string_view given) const {
    if (family != nullptr) return family(given);
    return SameWord(given, word) || (other_word != nullptr && SameWord(given, other_word));
  }
};

// Tried in this order: "-compress" is no member of the "-c" family.
constexpr CommandEntry kCommands[] = {
    {"-makepatch", nullptr, nullptr, commands::MakePatchFile, 0},
    {"-patch", nullptr, nullptr, commands::ApplyPatchFile, 0},
    {"-compress", nullptr, nullptr, commands::Compress, 0},
    {"-decompress", nullptr, nullptr, commands::Decompress, 0},
    {"-r", "-rp", nullptr, commands::Replace, 0},
    {nullptr, nullptr, IsCreateWord, commands::Create, 0},
    {"-p", nullptr, nullptr, commands::Update, 0},
    {"-p1", nullptr, nullptr, commands::Update, 1},
    {"-d", nullptr, nullptr, commands::Delete, 0},
    {"-list", "-l", nullptr, commands::List, 0},
    {"-unpack", "-u", nullptr, commands::Unpack, 0},
    {"-extract", "-e", nullptr, commands::Extract, kPicturePng},
    {"-extractbmp", "-ebmp", nullptr, commands::Extract, kPictureBmp},
    {"-extractgif", "-egif", nullptr, commands::Extract, kPictureGif},
    {"-extractjpg", "-ejpg", nullptr, commands::Extract, kPictureJpeg},
    {"-extractpcx", "-epcx", nullptr, commands::Extract, kPicturePcx},
    {"-extractpng", "-epng", nullptr, commands::Extract, kPicturePng},
    {"-extractdds", "-edds", nullptr, commands::Extract, kPictureDds},
    {"-face", nullptr, nullptr, commands::Faces, 0},
};

// The row for `word`; null when no command has that word.
const CommandEntry* FindCommand(std::string_view word) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.Matches(word)) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string Version() {
  std::string_view marker(kVersionMarker);
  return std::string(marker.substr(marker.rfind(':') + 1));
}

std::string BuildDate() {
  // "3:Oct 12 2002": the month by its English name, compared without regard to case.
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string_view text = std::string_view(kDateMarker).substr(2);
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    if (SameWord(text.substr(0, 3), kMonths[m])) month = m + 1;
  }
  int day = 0;
  int year = 0;
  std::sscanf(std::string(text.substr(4)).c_str(), "%d %d", &day, &year);
  char date[40];
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", day, month, year);
  return date;
}

int Run(int argc, const char* const* argv, std::FILE* out) {
  ConsoleReporter report(out);
  return Run(argc, argv, report);
}

int Run(int argc, const char* const* argv, Reporter& report) {
  RunSettings settings;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (SameWord(word, "-real")) {
      settings.real_packing = true;
    } else if (SameWord(word, "-notrans")) {
      settings.transparency = false;
    } else if (SameWord(word, "-tp")) {
      ++i;  // and its argument, which has no effect
    } else {
      args.push_back(word);
    }
  }
  if (args.size() < 2) {
    PrintUsage(report);
    return 0;
  }
  commands::Invocation invocation;
  invocation.word = args[0];
  invocation.operands.assign(args.begin() + 1, args.end());
  invocation.settings = std::move(settings);
  const CommandEntry* command = FindCommand(invocation.word);
  if (command != nullptr) invocation.option = command->option;
  try {
    if (command == nullptr || command->handler(invocation, report) == commands::Handled::kNotEnough) {
      report.Fail(Failure::kUnknownCommand);
      return 1;
    }
  } catch (const FatalError& error) {
    report.Fail(Failure::kFatal, {}, error.what());
    return 1;
  } catch (const std::bad_alloc&) {
    report.Fail(Failure::kFatal, {}, "couldn't allocate memory");
    return 1;
  }
  return report.failed() ? 1 : 0;
}

}  // namespace gfxpak
