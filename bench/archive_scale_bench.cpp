// gfxpak's pack commands on large archives: a BIG archive of 2,000 entries of
// 100 KB with a small SHPI file among them (200 MB) and, when there is room, one
// of 20,000 such entries (2 GB). Each command is the built gfxpak run as a user
// runs it, in a child process of its own; its wall time and peak resident memory
// (the system's accounting of the child) stand beside a reference run the same
// way in the same run: impbig's "/l" and "/e" for the commands that read the
// archive, cp of the archive for those that rewrite it.
//
// The goals: "-l" and "-u" within twice impbig's time, "-p", "-d" and "-r"
// within twice cp's, and every command's peak below 64 MB plus the largest entry
// it reads or writes. They are reported, not enforced: the program exits 0
// whether they are met or not, and 1 only when a command failed or left
// something that is no longer an archive with the entries expected (a broken
// command must not pass for a fast one).
//
// The archives are written streaming (this program stays small, so that no
// figure depends on what it holds) into a temporary folder, removed at the end.
// Run: build/release/bench/archive_scale_bench [--large | --no-large]
//   (or ARCHIVE_SCALE_LARGE=1 / 0; GFXPAK and IMPBIG name other executables)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/big/big_writer.h"
#include "formats/picture/png_writer.h"
#include "gfxpak/shpi_writer.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/seeded_random.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr std::size_t kEntrySize = 100 * 1024;
constexpr int kSmallEntries = 2000;
constexpr int kLargeEntries = 20000;
constexpr int kSmallRuns = 3;
constexpr double kTimeGoal = 2.0;
constexpr double kMemoryAllowanceMb = 64.0;
// The large archive, the working copy a rewrite starts from and the new file it
// writes beside that copy, with room to spare.
constexpr uintmax_t kLargeNeedsFree = uintmax_t{6} << 30;

constexpr const char* kProbe = "e00007.dat";  // the entry read out and deleted
constexpr const char* kPackName = "logo.fsh";
constexpr const char* kImageName = "logo";
constexpr int kImageSide = 32;

constexpr double kMb = 1024.0 * 1024.0;

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

// Without SA_RESTART, so that an interrupted wait returns and the folder can
// still be removed.
void CatchStops() {
  struct sigaction action {};
  action.sa_handler = Stop;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

struct TempFolder {
  fs::path path;
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// One child's run: what went wrong (empty when it ended with status 0), its
// wall time and its peak resident memory.
struct Figures {
  std::string failure;
  double seconds = 0;
  double peak_mb = 0;
};

// Runs `args` (the program found through PATH unless it names a path) in
// `folder`, standard input from the null device, standard output to `output`,
// standard error to the null device. Spawned rather than forked: a forked copy
// of this program would carry its own resident pages into the child's peak.
Figures RunChild(const fs::path& folder, const std::vector<std::string>& args, const fs::path& output = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  Figures f;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    f.failure = std::string("could not be started: ") + std::strerror(spawned);
    return f;
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.peak_mb = static_cast<double>(usage.ru_maxrss) * 1024.0 / kMb;  // kilobytes on Linux
  if (WIFSIGNALED(status)) {
    f.failure = "ended by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) != 0) {
    f.failure = "exited with status " + std::to_string(WEXITSTATUS(status));
  }
  return f;
}

// A row's figures over its runs: the median time and the largest peak.
struct Result {
  std::string failure;
  double seconds = 0;
  double peak_mb = 0;
};

// `prepare` runs untimed before each run, `check` after it (empty when the run
// left what it should).
Result Measure(int runs, const std::function<void()>& prepare, const std::function<Figures()>& run,
               const std::function<std::string()>& check) {
  Result result;
  std::vector<double> times;
  for (int i = 0; i < runs && result.failure.empty(); ++i) {
    if (g_stop) {
      result.failure = "interrupted";
      break;
    }
    prepare();
    const Figures f = run();
    result.failure = !f.failure.empty() ? f.failure : check();
    times.push_back(f.seconds);
    result.peak_mb = std::max(result.peak_mb, f.peak_mb);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) result.seconds = times[times.size() / 2];
  return result;
}

std::string EntryName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "e%05d.dat", i);
  return name;
}

// Entry `i`'s bytes, the same on every call, so that what a command writes out
// can be compared with them.
void FillEntry(uint64_t i, Bytes& data) {
  platform::SeededRandom random(0x5CA1EB16ull + i);
  for (std::size_t k = 0; k < data.size(); k += 8) {
    const uint64_t v = random.Next();
    std::memcpy(&data[k], &v, std::min<std::size_t>(8, data.size() - k));
  }
}

// An SHPI file of one 32-bit image (record type 0x7D: blue, green, red, alpha).
Bytes LogoPack() {
  Bytes record(16 + kImageSide * kImageSide * 4, 0);
  record[0] = 0x7D;
  platform::StoreLE16(&record[4], kImageSide);
  platform::StoreLE16(&record[6], kImageSide);
  for (int y = 0; y < kImageSide; ++y) {
    for (int x = 0; x < kImageSide; ++x) {
      uint8_t* p = &record[16 + static_cast<std::size_t>(y * kImageSide + x) * 4];
      p[0] = static_cast<uint8_t>(x * 8);
      p[1] = static_cast<uint8_t>(y * 8);
      p[2] = static_cast<uint8_t>((x ^ y) * 8);
      p[3] = 255;
    }
  }
  return gfxpak::BuildShpi({{record, kImageName}}, "GIMX");
}

// The picture "-r" puts in its place: another pattern at the same size.
std::optional<Bytes> ReplacementPng() {
  formats::picture::Picture picture{kImageSide, kImageSide, {}, Bytes(kImageSide * kImageSide * 3), {}};
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i * 37);
  Bytes png;
  std::string error;
  if (!formats::picture::EncodePng(picture, png, error)) return std::nullopt;
  return png;
}

// A tidy archive of `count` entries of kEntrySize and the logo pack, written an
// entry at a time.
bool WriteArchive(const fs::path& path, int count, const Bytes& logo) {
  namespace big = formats::big;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(EntryName(i));
  names.emplace_back(kPackName);
  std::vector<big::TidyEntry> entries;
  for (int i = 0; i < count; ++i) entries.push_back({names[static_cast<std::size_t>(i)], int64_t{kEntrySize}});
  entries.push_back({names.back(), static_cast<int64_t>(logo.size())});
  const big::TidyLayout layout = big::PlanTidy(entries);
  big::TableWriter table(names.size());
  for (std::size_t k = 0; k < layout.order.size(); ++k) {
    table.Add(entries[layout.order[k]].name, layout.offsets[k], entries[layout.order[k]].size);
  }
  const Bytes head = table.Finish(layout.archive_length);

  platform::File out;
  if (!out.Open(path.string(), "wb")) return false;
  bool ok = out.Write(head);
  auto at = static_cast<int64_t>(head.size());
  Bytes data(kEntrySize);
  for (std::size_t k = 0; k < layout.order.size() && ok; ++k) {
    if (g_stop || layout.offsets[k] < at) return false;
    ok = out.Write(Bytes(static_cast<std::size_t>(layout.offsets[k] - at), 0));
    const std::size_t index = layout.order[k];
    if (index == static_cast<std::size_t>(count)) {
      ok = ok && out.Write(logo);
    } else {
      FillEntry(index, data);
      ok = ok && out.Write(data);
    }
    at = layout.offsets[k] + entries[index].size;
  }
  return out.Close() && ok && at == layout.archive_length;
}

// The names impbig lists in `archive`, or nullopt when it refuses it. A listed
// row is the name padded to 51 characters, " - ", the offset, " - ", the size.
std::optional<std::vector<std::string>> ListedNames(const std::string& impbig, const fs::path& folder,
                                                    const fs::path& archive) {
  const fs::path listing = folder / "listing.txt";
  if (!RunChild(folder, {impbig, "/l", archive.string()}, listing).failure.empty()) return std::nullopt;
  std::vector<std::string> names;
  std::ifstream in(listing);
  for (std::string line; std::getline(in, line);) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos || line.find(" - ", dash + 3) == std::string::npos) continue;
    std::string name = line.substr(0, dash);
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(std::move(name));
  }
  return names;
}

// Empty when impbig lists `archive` with `count` entries, `present` among them
// and `absent` not.
std::string CheckListing(const std::string& impbig, const fs::path& folder, const fs::path& archive,
                         std::size_t count, std::string_view present, std::string_view absent = {}) {
  const auto names = ListedNames(impbig, folder, archive);
  if (!names) return "left a file impbig does not list";
  if (names->size() != count) {
    return "left " + std::to_string(names->size()) + " entries, not " + std::to_string(count);
  }
  if (std::find(names->begin(), names->end(), present) == names->end()) {
    return "left no entry " + std::string(present);
  }
  if (!absent.empty() && std::find(names->begin(), names->end(), absent) != names->end()) {
    return "left the entry " + std::string(absent);
  }
  return {};
}

// Empty when impbig lists `archive` as it should be after "-r" and reads out a
// pack of another image: a run that changed nothing must not pass.
std::string CheckReplaced(const std::string& impbig, const fs::path& folder, const fs::path& archive,
                          std::size_t count, const Bytes& logo) {
  if (std::string wrong = CheckListing(impbig, folder, archive, count, kPackName); !wrong.empty()) return wrong;
  const fs::path out = folder / "replaced.fsh";
  Bytes got;
  if (!RunChild(folder, {impbig, "/e", archive.string(), kPackName, out.string()}).failure.empty() ||
      !platform::ReadWholeFile(out.string(), got)) {
    return std::string("left a ") + kPackName + " impbig cannot read out";
  }
  fs::remove(out);
  if (got == logo) return std::string("left ") + kPackName + " as it was";
  if (got.size() < 4 || std::memcmp(got.data(), "SHPI", 4) != 0) return std::string("left no SHPI file ") + kPackName;
  return {};
}

// Empty when `file` holds entry `i`'s bytes.
std::string CheckEntry(const fs::path& file, int i) {
  Bytes got;
  if (!platform::ReadWholeFile(file.string(), got)) return "wrote no " + file.filename().string();
  Bytes want(kEntrySize);
  FillEntry(static_cast<uint64_t>(i), want);
  return got == want ? std::string() : "wrote other bytes to " + file.filename().string();
}

void Fresh(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

struct Tools {
  std::string gfxpak;
  std::string impbig;
};

// One archive size's rows.
class Scale {
 public:
  Scale(const Tools& tools, fs::path folder, int entries, int runs)
      : tools_(tools), folder_(std::move(folder)), entries_(entries), runs_(runs) {}

  // False when the files to work on could not be made.
  bool Make(const Bytes& logo, const Bytes& png) {
    logo_ = logo;
    fs::create_directories(folder_);
    Bytes added(kEntrySize);
    FillEntry(kLargeEntries + 1, added);
    return WriteArchive(archive_, entries_, logo) && platform::WriteWholeFile((folder_ / "new.dat").string(), added) &&
           platform::WriteWholeFile((folder_ / "logo.png").string(), png);
  }

  uintmax_t ArchiveBytes() const { return fs::file_size(archive_); }

  // Prints the rows; adds what failed to `failures`.
  void Report(std::vector<std::string>& failures) {
    const std::size_t count = static_cast<std::size_t>(entries_) + 1;
    const fs::path scratch = folder_ / "scratch";
    const std::string& gfxpak = tools_.gfxpak;
    const std::string& impbig = tools_.impbig;
    const std::string archive = archive_.string();
    const auto nothing = [] { return std::string(); };
    const auto fresh_scratch = [&] { Fresh(scratch); };
    const auto fresh_copy = [&] { fs::copy_file(archive_, work_, fs::copy_options::overwrite_existing); };
    const auto in = [&](const fs::path& folder, std::vector<std::string> args) {
      return [folder, args] { return RunChild(folder, args); };
    };

    // A real copy of the bytes, as a rewrite makes one: cp would share a
    // filesystem's blocks where it can.
    const Result copy = Measure(
        runs_, [&] { fs::remove(folder_ / "copy.viv"); }, in(folder_, {"cp", "--reflink=never", archive, "copy.viv"}),
        [&] {
          return fs::file_size(folder_ / "copy.viv") == fs::file_size(archive_) ? std::string() : "copied less";
        });
    fs::remove(folder_ / "copy.viv");

    Row(failures, "-l", "impbig /l",
        Measure(runs_, [] {}, in(folder_, {gfxpak, "-l", archive}), nothing),
        Measure(runs_, [] {}, in(folder_, {impbig, "/l", archive}), nothing));
    Row(failures, "-u", "impbig /e",
        Measure(runs_, fresh_scratch, in(scratch, {gfxpak, "-u", archive, kProbe}),
                [&] { return CheckEntry(scratch / kProbe, 7); }),
        Measure(runs_, fresh_scratch, in(scratch, {impbig, "/e", archive, kProbe, "x.dat"}),
                [&] { return CheckEntry(scratch / "x.dat", 7); }));
    Row(failures, "-p", "cp",
        Measure(runs_, fresh_copy, in(folder_, {gfxpak, "-p", "work.viv", "new.dat"}),
                [&] { return CheckListing(impbig, folder_, work_, count + 1, "new.dat"); }),
        copy);
    Row(failures, "-d", "cp",
        Measure(runs_, fresh_copy, in(folder_, {gfxpak, "-d", "work.viv", kProbe}),
                [&] { return CheckListing(impbig, folder_, work_, count - 1, kPackName, kProbe); }),
        copy);
    Row(failures, "-r", "cp",
        Measure(runs_, fresh_copy,
                in(folder_, {gfxpak, "-r", std::string("work.viv\\") + kPackName, "logo.png", kImageName}),
                [&] { return CheckReplaced(impbig, folder_, work_, count, logo_); }),
        copy);
  }

 private:
  void Row(std::vector<std::string>& failures, const char* command, const char* reference, const Result& ours,
           const Result& theirs) {
    const double memory_goal = kMemoryAllowanceMb + static_cast<double>(kEntrySize) / kMb;
    std::printf("%-4s %10.3f   %-10s %8.3f", command, ours.seconds, reference, theirs.seconds);
    if (!ours.failure.empty() || !theirs.failure.empty()) {
      const bool mine = !ours.failure.empty();
      const std::string what = std::string(mine ? "gfxpak " : "") + (mine ? command : reference) + " " +
                               (mine ? ours.failure : theirs.failure);
      std::printf("   FAILED: %s\n", what.c_str());
      failures.push_back(std::to_string(entries_) + " entries: " + what);
      return;
    }
    const double ratio = ours.seconds / std::max(theirs.seconds, 1e-6);
    const bool fast = ratio <= kTimeGoal;
    const bool small = ours.peak_mb < memory_goal;
    std::printf(" %9.1fx %10.1f %8.1f   %s\n", ratio, ours.peak_mb, theirs.peak_mb,
                fast && small ? "goal met"
                : !fast && !small ? "goal missed (time, memory)"
                : fast            ? "goal missed (memory)"
                                  : "goal missed (time)");
  }

  const Tools& tools_;
  fs::path folder_;
  fs::path archive_ = folder_ / "big.viv";
  fs::path work_ = folder_ / "work.viv";
  Bytes logo_;
  int entries_;
  int runs_;
};

// The tools of the build this program belongs to (<build>/bench/ beside
// <build>/gfxpak/ and <build>/impbig/), unless the environment names others.
std::string Tool(const char* variable, const char* in_build) {
  if (const char* given = std::getenv(variable); given != nullptr && *given != '\0') {
    return fs::absolute(given).string();
  }
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / in_build).string();
}

// Whether to make the 2 GB archive, and why not when not.
bool WantLarge(int argc, char** argv, const fs::path& temp, std::string& why_not) {
  std::optional<bool> asked;
  if (const char* given = std::getenv("ARCHIVE_SCALE_LARGE"); given != nullptr && *given != '\0') {
    asked = std::string_view(given) != "0";
    if (!*asked) why_not = "ARCHIVE_SCALE_LARGE=0";
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--large") asked = true;
    if (std::string_view(argv[i]) == "--no-large") {
      asked = false;
      why_not = "--no-large";
    }
  }
  if (asked) return *asked;
  std::error_code ec;
  const uintmax_t free = fs::space(temp, ec).available;
  if (ec || free <= kLargeNeedsFree) {
    why_not = temp.string() + " has " + std::to_string(ec ? 0 : free >> 30) + " GB free, not more than " +
              std::to_string(kLargeNeedsFree >> 30) + " (--large makes it anyway)";
    return false;
  }
  return true;
}

int Main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--large" && arg != "--no-large") {
      std::printf("usage: archive_scale_bench [--large | --no-large]\n");
      return 1;
    }
  }
  const Tools tools{Tool("GFXPAK", "gfxpak/gfxpak"), Tool("IMPBIG", "impbig/impbig")};
  for (const std::string& tool : {tools.gfxpak, tools.impbig}) {
    if (access(tool.c_str(), X_OK) != 0) {
      std::printf("%s is no program; build it (or name one in GFXPAK / IMPBIG)\n", tool.c_str());
      return 1;
    }
  }
  const std::optional<Bytes> png = ReplacementPng();
  if (!png) {
    std::printf("could not make the replacement picture\n");
    return 1;
  }
  const Bytes logo = LogoPack();
  CatchStops();

  const TempFolder temp{fs::temp_directory_path() / ("archive-scale-bench-" + std::to_string(getpid()))};
  std::string why_not;
  const bool large = WantLarge(argc, argv, temp.path.parent_path(), why_not);
  std::printf("gfxpak %s against impbig %s and cp; child processes, their output to the null device\n",
              tools.gfxpak.c_str(), tools.impbig.c_str());
  std::printf("goals: -l, -u within %.0fx impbig; -p, -d, -r within %.0fx cp; peak below %.0f MB + %zu KB\n", kTimeGoal,
              kTimeGoal, kMemoryAllowanceMb, kEntrySize / 1024);

  std::vector<std::string> failures;
  struct Size {
    int entries;
    int runs;
  };
  std::vector<Size> sizes = {{kSmallEntries, kSmallRuns}};
  if (large) sizes.push_back({kLargeEntries, 1});
  for (const Size& size : sizes) {
    const fs::path folder = temp.path / std::to_string(size.entries);
    Scale scale(tools, folder, size.entries, size.runs);
    if (!scale.Make(logo, *png)) {
      std::printf("could not write the archive of %d entries in %s\n", size.entries, folder.c_str());
      return 1;
    }
    std::printf("\n%d entries of %zu KB and %s: %.0f MB, %s\n", size.entries, kEntrySize / 1024, kPackName,
                static_cast<double>(scale.ArchiveBytes()) / kMb,
                size.runs > 1 ? ("median of " + std::to_string(size.runs) + " runs").c_str() : "one run");
    std::printf("%-4s %10s   %-10s %8s %10s %10s %8s   %s\n", "", "gfxpak s", "reference", "ref s", "ratio",
                "gfxpak MB", "ref MB", "");
    std::fflush(stdout);
    scale.Report(failures);
    std::fflush(stdout);
    fs::remove_all(folder);
    if (g_stop) break;
  }
  if (!large) std::printf("\n2 GB archive (%d entries) skipped: %s\n", kLargeEntries, why_not.c_str());
  if (g_stop) failures.emplace_back("interrupted");
  if (!failures.empty()) {
    std::printf("\nfailed:\n");
    for (const std::string& failure : failures) std::printf("  %s\n", failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::printf("stopped: %s\n", e.what());
    return 1;
  }
}
