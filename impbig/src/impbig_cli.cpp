/*
 * Turns a command line into one operation on one archive. Run matches the first argument against a
 * table of commands, opens the archive with the access that the matching row asks for, carries the
 * command out and closes the archive. Failures reach the exit code by two ways: errors posted to
 * the archive's message channel, and a local flag for results that the front end sees itself. The
 * code is -1 when the usage is wrong or the archive does not open, 1 when something failed later,
 * and 0 otherwise.
 */
#include <cstring>

#include "impbig/console_sink.h"
#include "impbig/impbig_cli.h"

namespace impbig {

namespace {

enum class Command { kList, kImport, kExport, kImportList, kExportList, kRebuild };

struct CommandSpec {
  const char* word;
  Command command;
  int arguments;  // at least this many after the program name
  EABig::Access access;
};

constexpr EABig::Access kRead = EABig::Access::kRead;
constexpr EABig::Access kChange = EABig::Access::kChange;

// In the order the first argument is compared with them: exactly, case included.
constexpr CommandSpec kCommands[] = {
    {"/l", Command::kList, 2, kRead},        {"/i", Command::kImport, 4, kChange},
    {"/e", Command::kExport, 4, kRead},      {"/il", Command::kImportList, 3, kChange},
    {"/el", Command::kExportList, 3, kRead}, {"/r", Command::kRebuild, 2, kChange},
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "ImportBIG version %.2f - EABig class version: %.2f\n", kToolVersion, EABig::kVersion);
  static const char* const kLines[] = {
      "-----------------",
      "Usage:",
      "Listing   : impbig /l [bigfile]",
      "Importing : impbig /i [bigfile] [internalfile] [sourcefile] {/c}",
      "Importing : impbig /il [bigfile] [listfile]",
      "Exporting : impbig /e [bigfile] [internalfile] [destfile]",
      "Exporting : impbig /el [bigfile] [listfile]",
      "Rebuilding: impbig /r [bigfile]",
      "-----------------",
  };
  for (const char* line : kLines) std::fprintf(out, "%s\n", line);
}

void List(EABig& archive, std::FILE* out) {
  for (const BigEntry& entry : archive.entries()) {
    // The "(c)" mark rests on the same test by which ExportEntry decides to unpack: an
    // unpackedSize above zero.
    std::fprintf(out, "%-51s - %.8X - %10i %s\n", entry.name.c_str(), static_cast<unsigned>(entry.offset),
                 entry.size, entry.unpackedSize > 0 ? "(c)" : "");
  }
}

// Notes whether any report of the run was an error or worse; warnings and
// information do not make a run fail.
class FailureWatch : public MessageChannel {
 public:
  // Only the level counts here. Once set, the flag stays set, so a later success can't hide an
  // earlier error.
  void Print(const char*, uint32_t level) override {
    if (level == kLevelError || level == kLevelCritical) failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

}  // namespace

static_assert(EABig::kMaxStoredName == 258, "the message below names the limit");

// Returns the end of a sentence that callers begin with "the entry name", or nullptr when there is
// no objection. A name of 259 characters is refused here because Import would cut it to 258 and
// store the entry under a different name.
const char* ImportNameProblem(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return "holds a zero byte";
  if (name.size() > static_cast<std::size_t>(EABig::kMaxStoredName)) return "is longer than 258 characters";
  return nullptr;
}

int Run(int argc, const char* const* argv, std::FILE* out) {
  if (argc < 3) {
    PrintUsage(out);
    return -1;
  }
  const CommandSpec* spec = nullptr;
  for (const CommandSpec& candidate : kCommands) {
    if (std::strcmp(argv[1], candidate.word) == 0) {
      spec = &candidate;
      break;
    }
  }
  // The program name is not counted: "/e" with an archive and an entry name gives argc 4, and 3 <
  // 4 prints the usage.
  if (spec == nullptr || argc - 1 < spec->arguments) {
    PrintUsage(out);
    return -1;
  }

  // Both channels are declared before the archive, so they are destroyed after it and the attached
  // pointers stay valid throughout its life.
  ConsoleSink sink(out);
  FailureWatch watch;
  EABig archive;
  archive.messages().Attach(&sink);
  archive.messages().Attach(&watch);
  if (!archive.Open(argv[2], spec->access)) return -1;

  // Whatever the archive object reports goes through `watch`; this notes the
  // failures only the front end sees.
  bool failed = false;
  switch (spec->command) {
    case Command::kList:
      List(archive, out);
      break;
    case Command::kImport: {
      if (const char* problem = ImportNameProblem(argv[3])) {
        std::fprintf(out, "Can't import %s: the entry name %s\n", argv[3], problem);
        failed = true;
        break;
      }
      const bool pack = argc > 5 && std::strcmp(argv[5], "/c") == 0;
      if (archive.Import(argv[3], argv[4], pack)) {
        std::fprintf(out, "Successfully imported %s to %s\n", argv[3], argv[4]);
      } else {
        failed = true;
      }
      break;
    }
    case Command::kExport:
      if (archive.Export(argv[3], argv[4])) {
        std::fprintf(out, "Successfully exported %s to %s\n", argv[3], argv[4]);
      } else {
        failed = true;
      }
      break;
    case Command::kImportList:
      failed = RunListFile(archive, argv[3], ListMode::kImport, out) != ListResult::kAllSucceeded;
      break;
    case Command::kExportList:
      failed = RunListFile(archive, argv[3], ListMode::kExport, out) != ListResult::kAllSucceeded;
      break;
    case Command::kRebuild:
      failed = !archive.Rebuild();
      break;
  }
  archive.Close();  // writes the table and settles a packed archive, reporting through the sink
  // Read after Close, so that an error reported while closing still gives 1.
  return failed || watch.failed() ? 1 : 0;
}

}  // namespace impbig
