// The real impbig program stopped part way: by a write limit (RLIMIT_FSIZE with
// SIGXFSZ ignored, so that writes past the limit fail as on a full disk) swept
// across the whole operation, and by kill -9 at several moments. Afterwards the
// archive must open, and every entry must hold its old or its new content.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "big_builder.h"
#include "codec/packed_stream.h"
#include "formats/big/big_reader.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#endif

namespace {

using big_test::Build;
using big_test::Bytes;
using big_test::Entry;
using big_test::Layout;
using big_test::Pattern;
using big_test::Text;
using testing_support::TempDir;
namespace big = formats::big;

#ifndef _WIN32

// Entry contents by name, letters folded as lookups fold them.
using Contents = std::map<std::string, Bytes>;

std::string Folded(const std::string& name) { return platform::ToLowerAscii(name); }

// Parses the archive as the program's own open does (a packed one after unpacking
// it whole); false when it would be refused.
bool ReadContents(const std::string& path, Contents& out) {
  Bytes bytes;
  if (!platform::ReadWholeFile(path, bytes)) return false;
  if (codec::IsPacked(bytes) && !codec::Unpack(bytes)) return false;
  big::Archive archive;
  if (!big::ReadArchive(bytes, archive).ok()) return false;
  out.clear();
  for (const big::Record& r : archive.records) {
    out[Folded(r.name)] = Bytes(bytes.begin() + r.offset, bytes.begin() + r.offset + r.size);
  }
  return true;
}

// What the archive holds after an interrupted run: each old entry old or new,
// nothing else but new entries with their new content.
::testing::AssertionResult OldOrNew(const std::string& path, const Contents& old, const Contents& fresh) {
  Contents now;
  if (!ReadContents(path, now)) return ::testing::AssertionFailure() << "the archive does not open";
  for (const auto& [name, bytes] : old) {
    auto it = now.find(name);
    if (it == now.end()) return ::testing::AssertionFailure() << name << " is gone";
    auto wanted = fresh.find(name);
    if (it->second != bytes && (wanted == fresh.end() || it->second != wanted->second)) {
      return ::testing::AssertionFailure() << name << " holds neither its old nor its new content";
    }
  }
  for (const auto& [name, bytes] : now) {
    if (old.count(name) != 0) continue;
    auto wanted = fresh.find(name);
    if (wanted == fresh.end() || wanted->second != bytes) {
      return ::testing::AssertionFailure() << name << " appeared with content that was never imported";
    }
  }
  return ::testing::AssertionSuccess();
}

pid_t Start(const std::string& cwd, const std::vector<std::string>& args, int64_t size_limit) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (size_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(size_limit), static_cast<rlim_t>(size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
  }
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  if (chdir(cwd.c_str()) != 0) _exit(127);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(IMPBIG_EXE));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(IMPBIG_EXE, argv.data());
  _exit(127);
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// One kind of change: the archive before, the files it reads, the command, and
// what each changed entry holds once the command has done its work.
struct Operation {
  const char* what;
  Bytes archive;
  std::vector<std::pair<std::string, Bytes>> files;
  std::vector<std::string> args;  // after the program name; the archive is "a.viv"
  Contents fresh;
};

Contents Unpacked(const Bytes& archive_bytes, const TempDir& dir) {
  const std::string path = dir.File("contents.viv");
  EXPECT_TRUE(platform::WriteWholeFile(path, archive_bytes));
  Contents c;
  EXPECT_TRUE(ReadContents(path, c));
  return c;
}

// One more entry at the end, sized so that the archive's length has a small low
// byte. Its length field, read big-endian, is then far beyond the file: the way a
// reader refuses an archive left longer than its field.
std::vector<Entry> Padded(std::vector<Entry> entries) {
  entries.push_back({"zz.pad", {}});
  const std::size_t size = Build(entries).size();
  entries.back().data = Bytes((0x110 - size % 256) % 256, 0xAA);
  return entries;
}

// Twenty 3,000-byte entries, the data right after the table so that one more
// record moves the first entry's data.
std::vector<Entry> Tight() {
  std::vector<Entry> entries;
  for (int i = 0; i < 20; ++i) {
    entries.push_back({"data\\e" + std::to_string(i) + ".bin", Pattern(3000, static_cast<uint8_t>(i))});
  }
  return Padded(entries);
}

std::vector<Operation> Operations() {
  std::vector<Operation> ops;
  const Bytes tight = Build(Tight());
  const Bytes roomy = Build(Tight(), Layout{.first_data = 1024});
  const Bytes src = Pattern(9000, 0x55);
  const Bytes small = Pattern(2000, 0x66);
  ops.push_back({"new entry, data moved for the table", tight, {{"src.bin", src}}, {"/i", "a.viv", "new.bin", "src.bin"},
                 {{"new.bin", src}}});
  ops.push_back({"new entry, room for the table", roomy, {{"src.bin", src}}, {"/i", "a.viv", "new.bin", "src.bin"},
                 {{"new.bin", src}}});
  ops.push_back({"replacement to the end", tight, {{"src.bin", src}},
                 {"/i", "a.viv", "DATA\\E7.BIN", "src.bin"}, {{"data\\e7.bin", src}}});
  ops.push_back({"replacement in its own place", tight, {{"src.bin", small}},
                 {"/i", "a.viv", "data\\e7.bin", "src.bin"}, {{"data\\e7.bin", small}}});
  ops.push_back({"replacement of the last data", tight, {{"src.bin", src}},
                 {"/i", "a.viv", "zz.pad", "src.bin"}, {{"zz.pad", src}}});
  // Two records share the block right after the table.
  const Bytes block = Pattern(5000, 0x77);
  const int32_t after_table = static_cast<int32_t>(big::AlignUp(big_test::TableLength({{"s1", {}}, {"s2", {}}})));
  const Bytes shared = Build({{"s1", block, after_table}, {"s2", block, after_table}});
  ops.push_back({"new entry, shared block moved", shared, {{"src.bin", src}}, {"/i", "a.viv", "n.bin", "src.bin"},
                 {{"n.bin", src}}});
  ops.push_back({"list import", tight, {{"src.bin", src}, {"small.bin", small}, {"list.txt", Text(
                     "n1.bin src.bin\n"
                     "data\\e3.bin small.bin\n"
                     "n2.bin small.bin\n"
                     "zz.pad src.bin\n")}},
                 {"/il", "a.viv", "list.txt"},
                 {{"n1.bin", src}, {"data\\e3.bin", small}, {"n2.bin", small}, {"zz.pad", src}}});
  std::vector<Entry> holes = Tight();
  for (std::size_t i = 0; i < holes.size(); ++i) holes[i].offset = static_cast<int32_t>(1024 + i * 3500);
  ops.push_back({"rebuild", Build(holes), {}, {"/r", "a.viv"}, {}});
  Bytes packed = tight;
  EXPECT_TRUE(codec::Pack(packed));
  ops.push_back({"packed archive, new entry", packed, {{"src.bin", src}}, {"/i", "a.viv", "new.bin", "src.bin"},
                 {{"new.bin", src}}});
  return ops;
}

void Prepare(const TempDir& dir, const Operation& op) {
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("a.viv"), op.archive));
  for (const auto& [name, bytes] : op.files) ASSERT_TRUE(platform::WriteWholeFile(dir.File(name), bytes));
}

TEST(ImpbigFaults, AWriteLimitAnywhereLeavesOldOrNewEntries) {
  int runs = 0;
  int failed_runs = 0;
  for (const Operation& op : Operations()) {
    TempDir dir;
    const Contents old = Unpacked(op.archive, dir);
    // The whole run once without a limit: how far the files grow.
    Prepare(dir, op);
    ASSERT_EQ(Wait(Start(dir.Str(), op.args, -1)), 0) << op.what;
    ASSERT_TRUE(OldOrNew(dir.File("a.viv"), old, op.fresh)) << op.what;
    Contents done;
    ASSERT_TRUE(ReadContents(dir.File("a.viv"), done));
    Bytes finished;
    ASSERT_TRUE(platform::ReadWholeFile(dir.File("a.viv"), finished));
    for (const auto& [name, bytes] : op.fresh) EXPECT_EQ(done[name], bytes) << op.what << ": " << name;

    // From the first byte the run may write (a rebuild or a packed archive's working
    // copy starts a new file) to beyond the largest file it leaves, in 30 steps.
    const bool new_file = op.args[0] == "/r" || codec::IsPacked(op.archive);
    int64_t grown = 0;
    for (const auto& [name, bytes] : op.fresh) grown += static_cast<int64_t>(bytes.size());
    int64_t unpacked = 0;
    for (const auto& [name, bytes] : old) unpacked += static_cast<int64_t>(bytes.size());
    const int64_t top = std::max<int64_t>(static_cast<int64_t>(std::filesystem::file_size(dir.File("a.viv"))),
                                          unpacked + grown + 8192);
    const int64_t bottom = new_file ? 0 : static_cast<int64_t>(op.archive.size()) - 1024;
    const int64_t step = std::max<int64_t>(1, (top - bottom) / 30);
    for (int64_t limit = bottom; limit <= top; limit += step) {
      Prepare(dir, op);
      Wait(Start(dir.Str(), op.args, limit));
      ++runs;
      Bytes after;
      if (platform::ReadWholeFile(dir.File("a.viv"), after) && after != finished) ++failed_runs;
      ASSERT_TRUE(OldOrNew(dir.File("a.viv"), old, op.fresh)) << op.what << ", limit " << limit;
    }
  }
  std::printf("write limit: %d runs, %d of them stopped short of the finished archive\n", runs, failed_runs);
}

// Large enough that the kills land part way: 400 entries of 12,000 bytes and a
// source of 6 MB.
Operation LargeOperation(bool rebuild) {
  std::vector<Entry> entries;
  for (int i = 0; i < 400; ++i) {
    entries.push_back({"big\\entry" + std::to_string(i) + ".dat", Pattern(12000, static_cast<uint8_t>(i * 3)),
                       rebuild ? static_cast<int32_t>(16384 + i * 12500) : -1});
  }
  if (rebuild) return {"rebuild", Build(entries), {}, {"/r", "a.viv"}, {}};
  const Bytes src = Pattern(6 << 20, 0x21);
  return {"import", Build(Padded(entries)), {{"src.bin", src}}, {"/i", "a.viv", "new.bin", "src.bin"}, {{"new.bin", src}}};
}

TEST(ImpbigFaults, KillAtAnyMomentLeavesOldOrNewEntries) {
  for (const bool rebuild : {false, true}) {
    const Operation op = LargeOperation(rebuild);
    TempDir dir;
    const Contents old = Unpacked(op.archive, dir);
    Prepare(dir, op);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(Wait(Start(dir.Str(), op.args, -1)), 0) << op.what;
    const auto whole = std::chrono::steady_clock::now() - begin;
    int killed = 0;
    const int kMoments = 12;
    for (int i = 0; i < kMoments; ++i) {
      Prepare(dir, op);
      const pid_t pid = Start(dir.Str(), op.args, -1);
      const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(whole * (i + 1) / (kMoments + 1));
      const timespec pause{static_cast<time_t>(delay.count() / 1000000000), static_cast<long>(delay.count() % 1000000000)};
      nanosleep(&pause, nullptr);
      kill(pid, SIGKILL);
      const int status = Wait(pid);
      if (WIFSIGNALED(status)) ++killed;
      ASSERT_TRUE(OldOrNew(dir.File("a.viv"), old, op.fresh)) << op.what << ", kill " << i;
    }
    std::printf("kill -9, %s: %d of %d runs killed part way\n", op.what, killed, kMoments);
  }
}

#else

TEST(ImpbigFaults, NeedsLinux) { GTEST_SKIP() << "write limits and kill -9 of a child need Linux"; }

#endif

}  // namespace
