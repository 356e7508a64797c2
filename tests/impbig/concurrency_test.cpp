// ImpBIG runs importing into and rebuilding one archive at once: each waits for
// the others, and nothing a run reported as imported is lost.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "big_builder.h"
#include "codec/packed_stream.h"
#include "impbig/eabig.h"
#include "platform/file.h"
#include "run_program.h"
#include "test_support.h"

namespace {

using big_test::Build;
using big_test::Bytes;
using big_test::Pattern;
using testing_support::TempDir;

#ifdef _WIN32
constexpr int kImportsPerRun = 6;  // a process start under Wine takes long
#else
constexpr int kImportsPerRun = 20;
#endif

struct RunLog {
  std::vector<std::string> imported;  // entry names reported as imported
  std::vector<std::string> refused;   // outputs of runs that did not import
};

// Imports "<tag><i>.bin" one process at a time, each from its own source file.
RunLog ImportMany(const TempDir& dir, const std::string& archive, char tag) {
  RunLog log;
  for (int i = 0; i < kImportsPerRun; ++i) {
    const std::string name = std::string(1, tag) + std::to_string(i) + ".bin";
    const auto r = testing_support::RunProgram(IMPBIG_EXE, {"/i", archive, name, name}, dir.Str());
    if (r.output.find("Successfully imported " + name) != std::string::npos) log.imported.push_back(name);
    else log.refused.push_back(r.output);
  }
  return log;
}

// Rebuilds put a new file in the archive's place, under the feet of runs that wait.
std::vector<std::string> RebuildMany(const TempDir& dir, const std::string& archive) {
  std::vector<std::string> failures;
  for (int i = 0; i < kImportsPerRun / 2; ++i) {
    const auto r = testing_support::RunProgram(IMPBIG_EXE, {"/r", archive}, dir.Str());
    if (r.output.find("error") != std::string::npos || r.output.find("critical") != std::string::npos) {
      failures.push_back(r.output);
    }
  }
  return failures;
}

TEST(ImpbigConcurrency, SimultaneousImportsAllArrive) {
  const Bytes old_a = Pattern(5000, 1);
  const Bytes old_b = Pattern(3000, 2);
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed archive" : "plain archive");
    TempDir dir;
    Bytes archive = Build({{"old_a.dat", old_a}, {"old_b.dat", old_b}});
    if (packed) {
      ASSERT_TRUE(codec::Pack(archive));
    }
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("arch.viv"), archive));
    for (char tag : {'a', 'b'}) {
      for (int i = 0; i < kImportsPerRun; ++i) {
        const std::string name = std::string(1, tag) + std::to_string(i) + ".bin";
        ASSERT_TRUE(platform::WriteWholeFile(dir.File(name), Pattern(700 + 37 * i, static_cast<uint8_t>(tag + i))));
      }
    }
    // The second run names the archive in other letters: one file, one lock.
    auto first = std::async(std::launch::async, [&] { return ImportMany(dir, "arch.viv", 'a'); });
    auto second = std::async(std::launch::async, [&] { return ImportMany(dir, "ARCH.VIV", 'b'); });
    auto third = std::async(std::launch::async, [&] { return RebuildMany(dir, "Arch.viv"); });
    std::vector<RunLog> logs = {first.get(), second.get()};
    for (const std::string& output : third.get()) {
      EXPECT_NE(output.find("is being changed by another program - try again later"), std::string::npos) << output;
    }

    impbig::EABig big;
    ASSERT_TRUE(big.Open(dir.File("arch.viv")));
    const auto contents = [&](const std::string& name) {
      const int index = big.GetEntry(name);
      if (index < 0) return Bytes();
      const std::string out = dir.File("out.bin");
      EXPECT_TRUE(big.ExportEntry(index, out));
      Bytes bytes;
      EXPECT_TRUE(platform::ReadWholeFile(out, bytes));
      return bytes;
    };
    EXPECT_EQ(contents("old_a.dat"), old_a);
    EXPECT_EQ(contents("old_b.dat"), old_b);
    std::size_t reported = 0;
    for (const RunLog& log : logs) {
      for (const std::string& name : log.imported) {
        Bytes source;
        ASSERT_TRUE(platform::ReadWholeFile(dir.File(name), source));
        EXPECT_EQ(contents(name), source) << name;
      }
      reported += log.imported.size();
      for (const std::string& output : log.refused) {
        EXPECT_NE(output.find("is being changed by another program - try again later"), std::string::npos) << output;
      }
    }
    EXPECT_EQ(big.EntryCount(), static_cast<int>(2 + reported));
    // No working copy or staging file of either run is left.
    big.Close();
    std::size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_NE(item.path().filename().string()[0], '~') << item.path();
      ++files;
    }
    EXPECT_EQ(files, 2u + 2u * kImportsPerRun);  // archive, out.bin and the sources
  }
}

}  // namespace
