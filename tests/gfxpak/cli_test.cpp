// The gfxpak program as a user runs it: exact output bytes, and an exit code of
// 1 whenever it did not do all it was asked.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "codec/packed_stream.h"
#include "formats/big/big_writer.h"
#include "gfxpak/cli.h"
#include "platform/file.h"
#include "run_program.h"
#include "gfxpak_test_support.h"
#include "shpi_create_fixtures.h"
#include "test_support.h"
#include "../platform/write_limit.h"

namespace {

using gfxpak_test::FatalBanner;

using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;

// Drives gfxpak by two routes and checks what each run prints, its exit code and the files it
// leaves. Most tests start the built program through Gfxpak in a temporary folder of their own,
// while the exit code table and the full disk test call gfxpak::Run inside a process, handing it
// argc, argv and a stream to print to. Each test first writes the inputs it needs, then runs
// commands over them, often as a table of cases in a single folder, so files left by one case are
// still there for the next. Expected texts are compared whole where the output is fixed, and
// otherwise by their tail or by a phrase in them.
const std::string kUsage =
    "\n"
    " GFXPAK 0.59 (12.10.2002) BMP/GIF/JPG/PCX/PNG<->EA-SHPI converter by\n"
    " the NHL 09 roster tools project, for Windows and Linux\n"
    "\n"
    "*replace images:\n"
    "  -r(p) (-real) (-pal <palfile>) <path> <img1> <SHPI1> <img2> <SHPI2> ...\n"
    "*create new SHPI-file and replace images:\n"
    "  -c(p) (-real) (-pal <palfile>) <path> <SHPI-file> <img1> <SHPI1> ...\n"
    "*update pack file:\n"
    "  -p (-real) <pack file> <file1> <file2> ...\n"
    "*delete file(s) inside pack file:\n"
    "  -d <path> name1 name2...\n"
    "*list pack file contents:\n"
    "  -l <pack-file path>\n"
    "*extract and decompress images from pack file:\n"
    "  -e(gif/bmp/jpeg/pcx/png) <pack file path> (<name1> <name2> ...)\n"
    "*extract and decompress data from pack file:\n"
    "  -u <pack-file path> (<name1> <name2> ...)\n"
    "*compress/decompress file:\n"
    "  -de/compress (-real) <source file> <destination file>\n"
    "*add new NHL'98/'99 face(s):\n"
    "  -face <game basedir> <face number> <another face number> ...\n";

// Printed with exit code 1 for a command that has some operands but too few, such as "-compress
// only-source". A lone "-l" gets kUsage and 0 instead.
const std::string kUnknown = "\nunknown command or not enough parameters\n";

// exit_code is the status the run is expected to end with and is handed on to RunGfxpak; the tests
// here compare only the output of what comes back.
testing_support::ProgramResult Gfxpak(const TempDir& dir, const std::vector<std::string>& args, int exit_code = 0) {
  return gfxpak_test::RunGfxpak(dir.path(), args, exit_code);
}

// The same two strings stand in the banner line of kUsage, so a new version or date has to be
// changed in both places.
TEST(GfxpakCli, VersionAndDateComeFromTheMarkers) {
  EXPECT_EQ(gfxpak::Version(), "0.59");
  EXPECT_EQ(gfxpak::BuildDate(), "12.10.2002");
}

// Options are taken out before the command is judged: "-real" alone leaves nothing, and "-tp"
// swallows "x", which leaves "-l" without a path, so both give the usage text. The folder stays
// empty, so the palette cases also show that a missing palette is the only thing reported,
// although the path and the picture are missing too.
TEST(GfxpakCli, UsageUnknownCommandsAndOptionsAnywhere) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int exit_code;
  } const cases[] = {
      {{}, kUsage, 0},
      {{"-real"}, kUsage, 0},
      {{"-l"}, kUsage, 0},
      {{"-NOTRANS", "-l", "-tp", "x"}, kUsage, 0},  // -tp takes its argument with it
      {{"-nothing", "x"}, kUnknown, 1},
      {{"-ejpeg", "x"}, kUnknown, 1},  // only -ejpg and -extractjpg are commands
      {{"-patch", "x"}, "not implemented yet\n", 1},
      {{"-PATCH", "-real", "x"}, "not implemented yet\n", 1},
      {{"-compress", "only-source"}, kUnknown, 1},
      {{"-c1p", "-pal", "missing.pal", "path", "new.fsh", "a.bmp", "img"},
       "couldn't open palette file 'missing.pal'\n", 1},
      {{"-rp", "-pal", "missing.pal", "path", "a.bmp", "img"}, "couldn't open palette file 'missing.pal'\n", 1},
  };
  for (const Case& c : cases) {
    auto r = Gfxpak(dir, c.args, c.exit_code);
    // The first case has no arguments, so args[0] may not be read for it.
    EXPECT_EQ(r.output, c.output) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(GfxpakCli, CompressAndDecompressFiles) {
  TempDir dir;
  Bytes data;
  // The remainder by 12 cycles through the twelve characters and keeps the literal's closing null
  // out of the data. The length, 4000, has to be a multiple of 4, or -compress would refuse the
  // file.
  for (int i = 0; i < 4000; ++i) data.push_back(static_cast<uint8_t>("roster line "[i % 12]));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("in.bin"), data));

  // The literal packer by default, the full packer with -real, anywhere on the line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-compress", "in.bin", "out.qfs"},
        std::vector<std::string>{"-COMPRESS", "in.bin", "-real", "out.qfs"}}) {
    auto r = Gfxpak(dir, args);
    Bytes packed;
    ASSERT_TRUE(platform::ReadWholeFile(dir.File("out.qfs"), packed));
    ASSERT_TRUE(codec::IsPacked(packed));
    r = Gfxpak(dir, {"-decompress", "out.qfs", "back.bin"});
    EXPECT_EQ(r.output, "");
    Bytes back;
    ASSERT_TRUE(platform::ReadWholeFile(dir.File("back.bin"), back));
    EXPECT_EQ(back, data);
  }
  // Here the repeats must really be found: the limit is 4000 / 10 = 400 bytes.
  auto r = Gfxpak(dir, {"-compress", "-real", "in.bin", "out.qfs"});
  Bytes packed;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("out.qfs"), packed));
  EXPECT_LT(packed.size(), data.size() / 10);
  const std::string tail = "old size 4000, new size " + std::to_string(packed.size()) + "\n";
  // Only the end of the output is fixed. Without this check a shorter output would make the
  // subtraction below wrap round, and substr would throw instead of the test failing cleanly.
  ASSERT_GE(r.output.size(), tail.size());
  EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
}

TEST(GfxpakCli, CompressionFailures) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("six.bin"), B("abcdef")));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("plain.bin"), B("not packed at all")));
  // Four bytes pass the length check that stops six.bin, so the cases using this file get as far
  // as opening the destination.
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("four.bin"), B("abcd")));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("locked.qfs"), B("old")));
  ASSERT_TRUE(platform::SetReadOnly(dir.File("locked.qfs")));
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int exit_code;
  } const cases[] = {
      {{"-compress", "six.bin", "x.qfs"}, FatalBanner("tried to compress data not divisible by 4"), 1},
      {{"-decompress", "plain.bin", "x.bin"}, FatalBanner("file 'plain.bin' is not compressed"), 1},
      {{"-compress", "missing.bin", "x.qfs"}, "couldn't open 'missing.bin' for reading\n", 1},
      {{"-decompress", "missing.bin", "x.bin"}, "couldn't open 'missing.bin' for reading\n", 1},
      {{"-compress", "four.bin", "no/such/dir.qfs"}, "couldn't open 'no/such/dir.qfs' for writing\n", 1},
      // Written all the same: the note on the way is no failure.
      {{"-compress", "four.bin", "locked.qfs"}, "'locked.qfs': removed read-only flag\n", 0},
  };
  for (const Case& c : cases) {
    auto r = Gfxpak(dir, c.args, c.exit_code);
    EXPECT_EQ(r.output, c.output) << c.args[1];
  }
  // The refused cases name these two as destinations; a refusal must not leave even an empty file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.qfs"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.bin"));
  Bytes locked;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("locked.qfs"), locked));
  // The default packer keeps "abcd" as it is between its control bytes, so 4 bytes become 11, and
  // nothing of "old" remains.
  EXPECT_EQ(locked, (Bytes{0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd', 0xFC}));
}

// Each command once as it fails and once as it succeeds, in one process: a
// failure noted by one run must not carry over to the next. The marked ones
// also run as the built program, whose exit status a script sees.
TEST(GfxpakCli, ExitCodeTellsWhetherTheCommandDidAllItWasAsked) {
  using namespace shpi_fixtures;
  // The cases use bare relative names and gfxpak::Run works in this process, so the scratch folder
  // has to stay in place until the last case has run.
  gfxpak_test::InScratchFolder scratch;
  const TempDir& dir = scratch.dir();
  Bytes data(400, 'd');
  Bytes packed = data;
  ASSERT_TRUE(codec::Pack(packed));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("in.bin"), data));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("packed.qfs"), packed));
  const Bytes escaped = B("out");
  const Bytes good = B("kept");
  // The entry that climbs out of the folder comes first, so finding "good" on disk proves that the
  // run went on after skipping it.
  const std::vector<formats::big::Piece> pieces = {{"..\\escaped", escaped}, {"good", good}};
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("pack.big"), formats::big::BuildArchive(pieces)));
  WriteShpi(dir.File("face.fsh"), {{Rgb8Palette(DistinctPalette(1)), "!pal"}, {Image8(4, 4, Bytes(16, 7)), "img0"}});
  // 2 x 2 against the 4 x 4 of img0, with the same palette: this difference in size is what brings
  // up the warning in the last case.
  WritePng(dir.File("pic.png"), 2, 2, Bytes(4, 3), DistinctPalette(1));

  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* says;     // what shows the run took the way the case is about
    const char* written;  // a file the run leaves, or nullptr
    bool program;
  } const cases[] = {
      {{}, 0, "*replace images:", nullptr, true},
      {{"-nothing", "x"}, 1, "unknown command", nullptr, true},
      {{"-real"}, 0, "*replace images:", nullptr, false},
      {{"-p", "pack.big"}, 1, "unknown command", nullptr, false},
      {{"-l"}, 0, "*replace images:", nullptr, false},
      {{"-compress", "missing.bin", "out.qfs"}, 1, "couldn't open 'missing.bin' for reading", nullptr, true},
      {{"-compress", "in.bin", "out.qfs"}, 0, "", "out.qfs", true},
      {{"-decompress", "in.bin", "back.bin"}, 1, "-- file 'in.bin' is not compressed", nullptr, true},
      {{"-decompress", "packed.qfs", "back.bin"}, 0, "", "back.bin", false},
      {{"-l", "missing.big"}, 1, "-- couldn't open pack file 'missing.big'", nullptr, false},
      {{"-l", "pack.big"}, 0, "Directory 'pack.big'", nullptr, false},
      {{"-e", "pack.big", "good"}, 1, "Not an image file!", nullptr, false},
      {{"-e", "pack.big"}, 1, "skipped '..\\escaped'", nullptr, false},
      {{"-ejpg", "face.fsh"}, 1, "-- No JPEG write support", nullptr, false},
      // The safe entry is written beside the skipped one.
      {{"-u", "pack.big"}, 1, "skipped '..\\escaped'", "good", true},
      // A name no entry has; the names found are still written.
      {{"-u", "pack.big", "GOOD", "absent"}, 1, "can't find 'absent'", "good", true},
      {{"-u", "pack.big", "GOOD"}, 0, "", "good", false},
      {{"-e", "face.fsh", "img0", "none"}, 1, "can't find 'none'", "img0.png", false},
      {{"-r", "-pal", "missing.pal", "face.fsh", "pic.png", "img0"}, 1, "couldn't open palette file", nullptr, false},
      // A warning alone is no failure.
      {{"-r", "face.fsh", "pic.png", "img0"}, 0, "WARNING: size mismatch", nullptr, false},
  };
  for (const Case& c : cases) {
    std::string line = "gfxpak";
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    // Several cases expect "good", and one left by an earlier case would let a later one pass
    // without writing anything. The other expected files are each named by a single case.
    std::filesystem::remove(dir.path() / "good");
    // The pointers lead into the strings of c.args, which outlive the run. No null pointer closes
    // the list, so the count passed to Run is what bounds it.
    std::vector<const char*> argv = {"gfxpak"};
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    gfxpak_test::Printed printed;
    EXPECT_EQ(gfxpak::Run(static_cast<int>(argv.size()), argv.data(), printed.get()), c.exit_code);
    // An empty text is found in any output, so the cases that say "" rest on the exit code and the
    // written file alone.
    EXPECT_NE(printed.Text().find(c.says), std::string::npos) << printed.Text();
    if (c.written) {
      EXPECT_TRUE(std::filesystem::exists(dir.path() / c.written));
    }
    // This second run meets the files the first one left, so a marked case must end with the same
    // code when its output already exists.
    if (c.program) Gfxpak(dir, c.args, c.exit_code);
  }
}

#ifndef _WIN32
TEST(GfxpakCli, OutputsOnAFullDiskLeaveTheDestinationAsItWas) {
  TempDir dir;
  Bytes data(100000);
  uint32_t state = 12345;
  for (uint8_t& byte : data) {
    // The fixed seed gives the same bytes on every run. The top byte is taken because the low bits
    // of such a generator repeat quickly, the lowest byte after 256 steps, and the packer would
    // shrink that.
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 24);  // noise: packing barely shrinks it
  }
  Bytes packed = data;
  ASSERT_TRUE(codec::Pack(packed));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("in.bin"), data));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("in.qfs"), packed));
  const std::string out = dir.File("out.bin");
  const std::string log = dir.File("log.txt");
  for (const char* command : {"-compress", "-decompress"}) {
    // Written afresh for each command, so that the comparison at the end shows what this command
    // did to an existing destination.
    ASSERT_TRUE(platform::WriteWholeFile(out, B("old")));
    const std::string source = dir.File(std::string(command) == "-compress" ? "in.bin" : "in.qfs");
    // The limit is far below the roughly 100000 bytes either command has to write, while the log,
    // written under the same limit, stays short enough to fit.
    const int status = write_limit::RunLimited(4096, [&] {
      std::FILE* printed = std::fopen(log.c_str(), "wb");
      const char* const argv[] = {"gfxpak", command, source.c_str(), out.c_str()};
      const int result = gfxpak::Run(4, argv, printed);
      // Closing flushes the messages to the log, which is read back once the limited run is over.
      std::fclose(printed);
      return result;
    });
    EXPECT_EQ(status, 1) << command;
    Bytes printed;
    ASSERT_TRUE(platform::ReadWholeFile(log, printed));
    const std::string text(printed.begin(), printed.end());
    const std::string expected = "couldn't write '" + out + "'\n";
    ASSERT_GE(text.size(), expected.size()) << command;
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << command;
    Bytes kept;
    ASSERT_TRUE(platform::ReadWholeFile(out, kept));
    EXPECT_EQ(kept, B("old")) << command;
    // in.bin, in.qfs, out.bin and the log: no partial file beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 4);
  }
}
#endif

}  // namespace
