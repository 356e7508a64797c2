// gfxpak and ImpBIG changing one archive at once, and two gfxpak runs: each
// waits for the other, and every change a run reported is in the archive at
// the end. A file held by another program for the whole wait is refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "codec/packed_stream.h"
#include "formats/big/big_writer.h"
#include "gfxpak/cli.h"
#include "gfxpak/pack_lock.h"
#include "gfxpak/pack_path.h"
#include "gfxpak/shpi_writer.h"
#include "gfxpak_test_support.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;

// Every file of a folder (not in its subfolders) with its bytes.
std::map<std::string, Bytes> Folder(const std::filesystem::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    if (!item.is_regular_file()) continue;
    Bytes bytes;
    EXPECT_TRUE(platform::ReadWholeFile(item.path().string(), bytes)) << item.path();
    files[item.path().filename().string()] = bytes;
  }
  return files;
}

// While another program holds the file's lock, a command that would change
// or read it waits, then fails with the message and leaves every file as it
// was.
TEST(GfxpakLock, AFileInUseIsRefusedAfterAWait) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string locked;   // the file the other program holds, as the command names it
    std::string printed;  // what the command prints before it finds the file held
  } cases[] = {
      {"-p", {"-p", "arch.viv", "new.bin"}, "arch.viv", ""},
      {"-p1", {"-p1", "arch.viv", "new.bin"}, "arch.viv", ""},
      {"-d", {"-d", "arch.viv", "kept.dat"}, "arch.viv", ""},
      {"-r into the archive", {"-r", "arch.viv\\pics.fsh", "new.bin", "i0"}, "arch.viv", ""},
      {"-r into a stand-alone file", {"-r", "pics.fsh", "new.bin", "i0"}, "pics.fsh", ""},
      {"-c over an existing file", {"-c", "arch.viv\\pics.fsh", "pics.fsh", "new.bin", "i0"}, "pics.fsh", ""},
      {"-c reading the archive", {"-c", "arch.viv\\pics.fsh", "made.fsh", "new.bin", "i0"}, "arch.viv",
       "scanning original pack file\n"},
      {"-l", {"-l", "arch.viv"}, "arch.viv", ""},
      {"-u", {"-u", "arch.viv"}, "arch.viv", ""},
      {"-e", {"-e", "arch.viv\\pics.fsh"}, "arch.viv", ""},
      {"-makepatch", {"-makepatch", "patch.txt", "patch.big", "ref\\"}, ".\\arch.viv",
       "scanning original file '.\\arch.viv'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gfxpak_test::InScratchFolder scratch;
    const TempDir& dir = scratch.dir();
    const Bytes shpi = gfxpak::BuildShpi({{Bytes(16, 'd'), "i0"}}, "GIMX");
    const Bytes kept = testing_support::B("kept");
    const std::vector<formats::big::Piece> pieces = {{"kept.dat", kept}, {"pics.fsh", shpi}};
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("arch.viv"), formats::big::BuildArchive(pieces)));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("pics.fsh"), shpi));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("new.bin"), testing_support::B("data")));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("patch.txt"), testing_support::B("!message\nm\n!message\narch.viv\n")));
    std::filesystem::create_directory(dir.path() / "ref");
    const std::vector<formats::big::Piece> reference = {{"kept.dat", kept}};
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("ref/arch.viv"), formats::big::BuildArchive(reference)));
    const std::map<std::string, Bytes> before = Folder(dir.path());

    // Named in other letters: one file, one lock.
    std::string other_spelling = c.locked.substr(c.locked.rfind('\\') + 1);
    std::transform(other_spelling.begin(), other_spelling.end(), other_spelling.begin(),
                   [](char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); });
    platform::FileLock other_program;
    ASSERT_EQ(other_program.Lock(dir.File(other_spelling), 0), platform::FileLock::Result::kLocked);

    // In another thread: on Windows the holder of a lock may take it again.
    gfxpak_test::Printed printed;
    gfxpak::SetPackLockWaitMs(200);
    const int status = std::async(std::launch::async, [&] {
                         std::vector<const char*> argv = {"gfxpak"};
                         for (const std::string& a : c.args) argv.push_back(a.c_str());
                         return gfxpak::Run(static_cast<int>(argv.size()), argv.data(), printed.get());
                       }).get();
    gfxpak::SetPackLockWaitMs(platform::kFileLockWaitMs);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed.Text(), c.printed + gfxpak_test::FatalBanner(
                                              c.locked + " is being changed by another program - try again later"));
    EXPECT_EQ(Folder(dir.path()), before);
  }
}

}  // namespace

#if defined(GFXPAK_EXE) && defined(IMPBIG_EXE)

namespace {

#ifdef _WIN32
constexpr int kRunsPerSide = 4;  // a process start under Wine takes long
#else
constexpr int kRunsPerSide = 12;
#endif

constexpr char kBusy[] = "arch.viv is being changed by another program - try again later";

// "<tag><i><suffix>": a run's file or entry name.
std::string Named(char tag, int i, const char* suffix = "") {
  std::string name(1, tag);
  name += std::to_string(i);
  name += suffix;
  return name;
}

// Bytes that neither packed-stream nor picture-record readers take for theirs,
// a multiple of 4 long so that an SHPI entry ends where they do.
Bytes Data(char tag, int i) {
  Bytes bytes = testing_support::B("data-" + Named(tag, i, "-"));
  for (int k = 0; bytes.size() < static_cast<std::size_t>(200 + 36 * i); ++k) {
    bytes.push_back(static_cast<uint8_t>(tag * 7 + i * 13 + k));
  }
  return bytes;
}

// What a run reported it did: an entry of the archive (or of the SHPI file
// `inner` inside it) now holds `bytes`, or is gone.
struct Change {
  std::string inner;
  std::string name;
  Bytes bytes;
  bool gone = false;
};

struct Step {
  std::string program;
  std::vector<std::string> args;
  std::string reported;  // printed when the change was made
  Change change;
};

// One side of a case: the run it makes i-th, its source files written first.
using Side = std::function<Step(const TempDir&, int)>;

Side Import(char tag) {
  return [tag](const TempDir& dir, int i) {
    const std::string name = Named(tag, i, ".bin");
    const Bytes bytes = Data(tag, i);
    EXPECT_TRUE(platform::WriteWholeFile(dir.File(name), bytes));
    return Step{IMPBIG_EXE, {"/i", "arch.viv", name, name}, "Successfully imported " + name, {"", name, bytes}};
  };
}

Side Put(char tag) {
  return [tag](const TempDir& dir, int i) {
    const std::string name = Named(tag, i, ".bin");
    const Bytes bytes = Data(tag, i);
    EXPECT_TRUE(platform::WriteWholeFile(dir.File(name), bytes));
    return Step{GFXPAK_EXE, {"-p", "arch.viv", name}, "packfile 'arch.viv' updated successfully",
                {"", name, bytes}};
  };
}

Side Delete() {
  return [](const TempDir&, int i) {
    const std::string name = Named('d', i, ".dat");
    return Step{GFXPAK_EXE, {"-d", "arch.viv", name}, "packfile 'arch.viv' updated successfully", {"", name, {}, true}};
  };
}

Side ReplaceInShpi() {
  return [](const TempDir& dir, int i) {
    const std::string file = Named('r', i, ".bin");
    const std::string name = Named('i', i);
    const Bytes bytes = Data('r', i);
    EXPECT_TRUE(platform::WriteWholeFile(dir.File(file), bytes));
    return Step{GFXPAK_EXE, {"-r", "arch.viv\\pics.fsh", file, name}, "packfile 'arch.viv' updated successfully",
                {"pics.fsh", name, bytes}};
  };
}

struct Log {
  std::vector<Change> reported;
  std::vector<std::string> refused;  // the output of each run that changed nothing
};

Log RunSide(const TempDir& dir, const Side& side) {
  Log log;
  for (int i = 0; i < kRunsPerSide; ++i) {
    const Step step = side(dir, i);
    const auto r = testing_support::RunProgram(step.program, step.args, dir.Str());
    EXPECT_TRUE(r.started);
    if (r.output.find(step.reported) != std::string::npos) {
      log.reported.push_back(step.change);
      if (step.program == GFXPAK_EXE) {
        EXPECT_EQ(r.exit_code, 0) << r.output;
      }
    } else {
      log.refused.push_back(r.output);
      if (step.program == GFXPAK_EXE) {
        EXPECT_EQ(r.exit_code, 1) << r.output;
      }
    }
  }
  return log;
}

// The archive's entries and those of the SHPI file in it, by name.
std::map<std::string, Bytes> Contents(const TempDir& dir, const std::string& path) {
  gfxpak_test::Printed printed;
  std::map<std::string, Bytes> contents;
  const std::optional<gfxpak::OpenedPack> pack = gfxpak::OpenPackPath(dir.File(path), false, printed.get());
  EXPECT_TRUE(pack.has_value()) << printed.Text();
  if (pack) {
    for (const gfxpak::PackEntry& e : pack->entries) contents[e.name] = gfxpak::LoadEntry(*pack, e);
  }
  return contents;
}

struct Case {
  const char* what;
  bool packed;
  Side first;
  Side second;
};

TEST(GfxpakConcurrency, NoReportedChangeIsLost) {
  const Case cases[] = {
      {"ImpBIG /i beside gfxpak -p", false, Import('a'), Put('p')},
      {"ImpBIG /i beside gfxpak -p, packed archive", true, Import('a'), Put('p')},
      {"ImpBIG /i beside gfxpak -d", false, Import('a'), Delete()},
      {"two gfxpak -p", false, Put('p'), Put('q')},
      {"two gfxpak -p, packed archive", true, Put('p'), Put('q')},
      {"ImpBIG /i beside gfxpak -r into an SHPI file in the archive", false, Import('a'), ReplaceInShpi()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Bytes kept = Data('k', 0);
    // An entry for each -d run to delete, an SHPI entry for each -r run to replace.
    std::vector<std::string> names;
    std::vector<Bytes> deletable;
    std::vector<gfxpak::ShpiItem> images;
    for (int i = 0; i < kRunsPerSide; ++i) {
      names.push_back(Named('d', i, ".dat"));
      deletable.push_back(Data('d', i));
      images.push_back({Data('i', i), Named('i', i)});
    }
    const Bytes shpi = gfxpak::BuildShpi(images, "GIMX");
    std::vector<formats::big::Piece> pieces = {{"kept.dat", kept}, {"pics.fsh", shpi}};
    for (std::size_t i = 0; i < names.size(); ++i) pieces.push_back({names[i], deletable[i]});
    Bytes archive = formats::big::BuildArchive(pieces);
    if (c.packed) {
      ASSERT_TRUE(codec::Pack(archive));
    }
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("arch.viv"), archive));

    auto first = std::async(std::launch::async, [&] { return RunSide(dir, c.first); });
    auto second = std::async(std::launch::async, [&] { return RunSide(dir, c.second); });
    const std::vector<Log> logs = {first.get(), second.get()};

    const std::map<std::string, Bytes> outer = Contents(dir, "arch.viv");
    const std::map<std::string, Bytes> inner = Contents(dir, "arch.viv\\pics.fsh");
    EXPECT_EQ(outer.count("kept.dat") ? outer.at("kept.dat") : Bytes(), kept);
    std::size_t reported = 0;
    std::size_t lost = 0;
    std::size_t expected_entries = pieces.size();
    for (const Log& log : logs) {
      for (const Change& change : log.reported) {
        const std::map<std::string, Bytes>& where = change.inner.empty() ? outer : inner;
        const auto found = where.find(change.name);
        const bool arrived = change.gone ? found == where.end() : found != where.end() && found->second == change.bytes;
        EXPECT_TRUE(arrived) << change.name << (change.gone ? " should be gone" : " should be there");
        ++reported;
        if (!arrived) ++lost;
        if (change.inner.empty() && change.gone) --expected_entries;
        if (change.inner.empty() && !change.gone) ++expected_entries;
      }
      for (const std::string& output : log.refused) {
        EXPECT_NE(output.find(kBusy), std::string::npos) << output;
      }
    }
    EXPECT_EQ(outer.size(), expected_entries);
    EXPECT_EQ(inner.size(), images.size());
    std::printf("%s: %d runs, %zu changes reported, %zu lost\n", c.what, 2 * kRunsPerSide, reported, lost);
  }
}

}  // namespace

#endif
