// The check before an installation writes anything, against the stand-ins:
// the folder is the game's, everything to be written can be, the volumes have
// room; and the texts that tell the player what to do.

#include <installer/payload_catalogue.h>
#include <installer/preflight.h>
#include <installer/refresh_files.h>

#include <gtest/gtest.h>

#include <codec/packed_stream.h>

#include <functional>
#include <utility>

#include "fakes.h"
#include "problem_printer.h"

namespace {

using installer::Problem;
using installer_test::Bytes;
using installer_test::FakeServices;
using installer_test::kDocs;
using installer_test::kNhl09;

// The sizes below are whole multiples of this, 1048576 bytes, so the odd kilobyte or single byte a
// test adds shows on which side the check rounds.
constexpr uint64_t kMB = 1024 * 1024;
// It lies on C:, like the documents folder, so a game on C: shares one free space with both, while
// a game on D: leaves the backup and the roster saves to count against C: by themselves.
constexpr const char* kBackup = "C:\\users\\me\\AppData\\Local\\Morvu Roster 2022-2023\\backup";

// A machine with the game at `game`: every archive of the game a few bytes
// long but the preload archives 1 MB each, no header files yet, the NHL09
// folder without roster saves, a payload of 1 MB a file, and room everywhere.
struct Machine {
  // Tests change this between construction and Check(); each Check() reads it as it stands at that
  // moment.
  FakeServices fake;
  std::string game;
  std::string documents = kDocs;
  std::vector<std::string> payload;
  // Zero leaves the installer's own size out of the sum. The cases that set it use 3 MB, and there
  // it counts against C:, even with the game on D:.
  uint64_t installer_size = 0;

  // The game folder is stored before the body runs, which In() relies on for every path made here.
  // A path in another drive, letter case or share moves the whole game there; the documents stay
  // on C:.
  explicit Machine(std::string game_folder = installer_test::kGame) : game(std::move(game_folder)) {
    fake.folders = {installer_test::Normal(game), In("gamedata"), In("fe"), In("db"), In("preload"),
                    "C:\\users\\me\\Documents", kNhl09};
    fake.documents = documents;
    // These archives are 1 KB each, small enough not to matter for room except the database, which
    // the backup takes and whose 1024 bytes push a sum just past a whole megabyte.
    for (std::string_view archive : installer::kHeaderArchives) fake.files[In(archive)] = Bytes(1024, 1);
    for (std::string_view archive : installer::kRefreshRebuilds) fake.files[In(archive)] = Bytes(kMB, 2);
    // Each payload name goes into the list given to the check and gets a resource under its
    // resource name. The two must stay in step, since the room needed is worked out from sizes of
    // 1 MB a file.
    for (std::string_view file : installer::kPayloadFiles) {
      payload.emplace_back(file);
      fake.resources[installer::ResourceName(file)] = Bytes(kMB, 3);
    }
    // Far more than any test needs, so a test that is not about room cannot get a kNoRoom problem
    // besides the one it looks for. The tests about room put their own figures here.
    fake.free_space["C:"] = 1000 * kMB;
    fake.free_space["D:"] = 1000 * kMB;
  }

  // The joined path goes through Normal(), as the folders of the constructor do, so that a file
  // put in, erased or marked by a test has the same key as the one set up there.
  std::string In(std::string_view relative) const {
    return installer_test::Normal(game + "\\" + std::string(relative));
  }

  // It can be called again after a change to the machine, as the tests do that first expect a pass
  // and then take something away.
  std::vector<Problem> Check() {
    return installer::CheckBeforeInstall(fake, game, documents, payload, kBackup, installer_size);
  }
};

// Gives one line of kind and path for each problem, in the order found, and an empty string for
// none. It leaves the text out, for tests where the wording is not the point.
std::string Kinds(const std::vector<Problem>& problems) {
  std::string text;
  for (const Problem& p : problems) text += std::to_string(p.kind) + " " + p.path + "\n";
  return text;
}

TEST(Preflight, AGameFolderWithRoomAndNothingInTheWayPasses) {
  Machine machine;
  EXPECT_EQ(Kinds(machine.Check()), "");
  // Nor do the files the installation replaces stand in its way.
  for (std::string_view file : installer::RosterSetFiles()) machine.fake.files[machine.In(file)] = Bytes(10, 4);
  // This is a db.viv directly in the game folder, a different file from the game's own db\db.viv,
  // which the constructor has already made.
  machine.fake.files[machine.In("db.viv")] = Bytes(10, 5);
  machine.fake.files[std::string(kNhl09) + "\\exhibition.exh"] = Bytes(10, 6);
  EXPECT_EQ(Kinds(machine.Check()), "");
  // The check asks; it writes nothing.
  EXPECT_EQ(machine.fake.log, std::vector<std::string>{});
}

// A folder that fails here ends the check: each failing case expects exactly one problem, whatever
// else is wrong. The texts name up to three missing archives and count the rest, so an empty
// folder gives three names and "24 more", 27 in all.
TEST(Preflight, TellsAFolderThatIsNotTheGames) {
  // It begins with a space because it is appended to the sentence that says what was found.
  const std::string choose =
      " Choose the game's folder, the one that holds nhl2009.exe; if this is it, repair or reinstall the game.";
  const struct {
    const char* name;
    std::function<void(Machine&)> change;
    std::vector<Problem> expected;
  } cases[] = {
      {"the folder is missing",
       [](Machine& m) { m.fake.folders.clear(); },
       {{Problem::kNoFolder, "C:\\Games\\NHL 09", "The folder C:\\Games\\NHL 09 does not exist." + choose}}},
      {"an empty folder",
       [](Machine& m) { m.fake.files.clear(); },
       {{Problem::kNotGameFolder, "C:\\Games\\NHL 09",
         "The game's archives are not all in C:\\Games\\NHL 09: gamedata\\players.viv, gamedata\\faces.viv, "
         "gamedata\\IceTxtrs.big and 24 more are missing." + choose}}},
      {"one preload archive missing",
       [](Machine& m) { m.fake.files.erase(m.In("preload\\gmisc.viv")); },
       {{Problem::kNotGameFolder, "C:\\Games\\NHL 09",
         "The game's archives are not all in C:\\Games\\NHL 09: preload\\gmisc.viv is missing." + choose}}},
      {"two missing: nothing else is looked at then",
       [](Machine& m) {
         // The archives are erased in the opposite order to the one expected in the text, which
         // shows that the names follow the check's own list. The read-only czone.viv would be a
         // kReadOnly problem in a complete game folder; here it must not appear.
         m.fake.files.erase(m.In("db\\db.viv"));
         m.fake.files.erase(m.In("fe\\local.viv"));
         m.fake.read_only.insert(m.In("preload\\czone.viv"));
       },
       {{Problem::kNotGameFolder, "C:\\Games\\NHL 09",
         "The game's archives are not all in C:\\Games\\NHL 09: fe\\local.viv and db\\db.viv are missing." +
             choose}}},
      // A game without the localization files lacks their two archives.
      {"no localization files",
       [](Machine& m) {
         // Both archives go at once and no problem is expected, so these are exempt from the rule
         // that a missing archive means a wrong folder.
         for (std::string_view archive : installer::kLocalizationArchives) m.fake.files.erase(m.In(archive));
       },
       {}},
  };
  // Every case gets a new machine, so a change cannot leak into the next. The comparison covers
  // kind, path and text together, and thus also the number and order of the problems.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    c.change(machine);
    EXPECT_EQ(machine.Check(), c.expected);
  }
}

// Here the folder is the game's, and one obstacle is added at a time. Each case expects a single
// problem, so a file that is in the way of several steps, or a folder that two files need, must
// still be reported once.
TEST(Preflight, NamesEachFileThatCannotBeWritten) {
  const std::string game = installer_test::kGame;
  const std::string attrib = " in a command prompt.";
  // Where a file exists the problem names it; where it does not, the folder decides. Denying db
  // gives a problem for the new db\db.bh, while denying preload names the folder itself, because
  // its archives exist and what fails is making copies beside them. With no documents folder the
  // path is just "\NHL09", the empty folder plus the fixed part.
  const struct {
    const char* name;
    std::function<void(Machine&)> change;
    std::vector<Problem> expected;
  } cases[] = {
      {"a read-only preload archive",
       [](Machine& m) { m.fake.read_only.insert(m.In("preload\\czone.viv")); },
       {{Problem::kReadOnly, game + "\\preload\\czone.viv",
         game + "\\preload\\czone.viv is read-only, so the installation cannot change it. Clear the read-only "
                "attribute: right-click the file, Properties, untick Read-only; or for the whole folder, run "
                "attrib -r /s \"C:\\Games\\NHL 09\\*\" in a command prompt."}}},
      {"a read-only roster save: its own folder to clear",
       [](Machine& m) {
         // The save lies outside the game folder, so the attrib command in the text must name the
         // NHL09 folder; clearing the game folder would not help.
         const std::string save = std::string(kNhl09) + "\\exhibition.exh";
         m.fake.files[save] = Bytes(5, 1);
         m.fake.read_only.insert(save);
       },
       {{Problem::kReadOnly, std::string(kNhl09) + "\\exhibition.exh",
         std::string(kNhl09) + "\\exhibition.exh is read-only, so the installation cannot change it. Clear the "
                               "read-only attribute: right-click the file, Properties, untick Read-only; or for the "
                               "whole folder, run attrib -r /s \"" + kNhl09 + "\\*\" in a command prompt."}}},
      {"a header file held by the game, which may still read it too",
       [](Machine& m) {
         m.fake.files[m.In("gamedata\\players.bh")] = Bytes(5, 1);
         m.fake.held.insert(m.In("gamedata\\players.bh"));
       },
       {{Problem::kHeld, game + "\\gamedata\\players.bh",
         game + "\\gamedata\\players.bh is in use by another program. Close the program that uses it, often the "
                "game itself, and run the installer again."}}},
      {"a payload destination denied",
       [](Machine& m) {
         // The file must exist before it is denied: the case is about overwriting a payload file,
         // as opposed to the later ones about creating files in a folder.
         m.fake.files[m.In("IMPBIG.EXE")] = Bytes(5, 1);
         m.fake.denied.insert(m.In("IMPBIG.EXE"));
       },
       {{Problem::kDenied, game + "\\IMPBIG.EXE",
         "Windows does not let the installer write " + game +
             "\\IMPBIG.EXE. Give your account full control of C:\\Games\\NHL 09 (right-click the folder, "
             "Properties, Security) and run the installer again."}}},
      {"a folder that takes no new header file",
       [](Machine& m) { m.fake.denied.insert(m.In("db")); },
       {{Problem::kDenied, game + "\\db\\db.bh",
         "Windows does not let the installer write " + game +
             "\\db\\db.bh. Give your account full control of C:\\Games\\NHL 09 (right-click the folder, Properties, "
             "Security) and run the installer again."}}},
      {"the preload folder, where the rebuilds write their copies",
       [](Machine& m) { m.fake.denied.insert(m.In("preload")); },
       {{Problem::kDenied, game + "\\preload",
         "Windows does not let the installer create files in " + game +
             "\\preload. Give your account full control of C:\\Games\\NHL 09 (right-click the folder, Properties, "
             "Security) and run the installer again."}}},
      {"no NHL09 folder: told once for both roster saves",
       [](Machine& m) { m.fake.folders.erase(kNhl09); },
       {{Problem::kNoFolder, kNhl09,
         std::string("The folder ") + kNhl09 +
             " for the roster save does not exist yet. NHL 09 creates it when it is first started: start the game "
             "once and close it, then run the installer again."}}},
      {"no documents folder known",
       [](Machine& m) { m.documents.clear(); },
       {{Problem::kNoFolder, "\\NHL09",
         "Windows does not say where your documents folder is, so the roster save cannot be put into "
         "Documents\\NHL09. Start the game once, close it and run the installer again."}}},
      {"a file that cannot be read cannot be backed up",
       [](Machine& m) { m.fake.unreadable.insert(m.In("preload\\fapt.viv")); },
       {{Problem::kUnreadable, game + "\\preload\\fapt.viv",
         game + "\\preload\\fapt.viv cannot be read (Unable to open file \"" + game +
             "\\preload\\fapt.viv\": Access is denied), so it cannot be backed up before the installation replaces "
             "it. Close the program that uses it, often the game itself, or give your account the right to read "
             "it, and run the installer again."}}},
      {"a held file is not unreadable besides",
       [](Machine& m) {
         // A held file would also fail the reading test made for the backup. With both marks set,
         // the one problem expected is kHeld, whose advice to close the program fits the cause.
         m.fake.held.insert(m.In("preload\\fapt.viv"));
         m.fake.unreadable.insert(m.In("preload\\fapt.viv"));
       },
       {{Problem::kHeld, game + "\\preload\\fapt.viv",
         game + "\\preload\\fapt.viv is in use by another program. Close the program that uses it, often the game "
                "itself, and run the installer again."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    c.change(machine);
    EXPECT_EQ(machine.Check(), c.expected);
  }
}

// With everything read-only, the problems must list just the files that get written, in a fixed
// order. A change to what the installation writes, or to the order of the checks, shows up here.
TEST(Preflight, AReadOnlyGameFolderIsNamedFileByFile) {
  Machine machine;
  // These files are made before the loop below marks what exists; a file that is absent cannot be
  // read-only, and would then be missing from the names.
  for (const std::string& file : installer::RosterSetFiles()) machine.fake.files[machine.In(file)] = Bytes(3, 1);
  for (const auto& [path, bytes] : machine.fake.FilesUnder(machine.game)) machine.fake.read_only.insert(path);
  std::vector<std::string> named;
  for (const Problem& problem : machine.Check()) {
    EXPECT_EQ(problem.kind, Problem::kReadOnly) << problem.path;
    named.push_back(problem.path);
  }
  // The game's own archives are only read; what is written is named, in the
  // order the installation comes to it: no payload file exists yet.
  std::vector<std::string> expected;
  // The header files come first and the rebuilt preload archives after them. The archives that the
  // headers are taken from are read-only too, yet must not be named.
  for (std::string_view archive : installer::kHeaderArchives)
    expected.push_back(machine.In(installer::HeaderFileOf(archive)));
  for (std::string_view archive : installer::kRefreshRebuilds) expected.push_back(machine.In(archive));
  EXPECT_EQ(named, expected);
}

// The payload is 6 MB for the game folder and 2 MB for the roster saves; the
// largest rebuild needs 1 MB beside its archive; the backup takes the 8
// preload archives of 1 MB and the 1 KB database.
TEST(Preflight, TellsEachVolumeWithoutRoomWhatToFree) {
  // The extra 1024 bytes decide the rounding. On one drive the sum is 7 + 2 + 8 + 3 = 20 MB and 1
  // KB: told as 21 MB needed, so 20 MB free is 1 MB short.
  const uint64_t backed_up = 8 * kMB + 1024;
  // Needs are rounded up and free space down, so the player is never told to free too little. On
  // D: the game needs 6 + 1 = 7 MB, and 6 MB plus one byte counts as 6. On C: the saves, backup
  // and installer need 2 + 8 + 3 MB and 1 KB, told as 14; with 12 free, 2 must be freed.
  const struct {
    const char* name;
    const char* game;
    std::map<std::string, uint64_t> free;
    uint64_t installer_size;
    std::vector<Problem> expected;
  } cases[] = {
      {"all on one drive, with room", "C:\\Games\\NHL 09", {{"C:", 7 * kMB + 2 * kMB + backed_up + 3 * kMB}}, 3 * kMB,
       {}},
      {"all on one drive: each part fits alone, not all together", "C:\\Games\\NHL 09", {{"C:", 20 * kMB}}, 3 * kMB,
       {{Problem::kNoRoom, "C:\\Games\\NHL 09",
         "There is not enough free space on drive C: for the installation: it needs 21 MB there and 20 MB are free. "
         "Free 1 MB on drive C: and run the installer again."}}},
      {"the game's drive short", "d:\\NHL 09", {{"C:", 100 * kMB}, {"D:", 6 * kMB + 1}}, 0,
       {{Problem::kNoRoom, "d:\\NHL 09",
         "There is not enough free space on drive D: for the installation: it needs 7 MB there and 6 MB are free. "
         "Free 1 MB on drive D: and run the installer again."}}},
      {"the drive of the documents and the backup short", "D:\\NHL 09", {{"C:", 12 * kMB}, {"D:", 100 * kMB}}, 3 * kMB,
       {{Problem::kNoRoom, "C:\\users\\me\\Documents\\NHL09",
         "There is not enough free space on drive C: for the installation: it needs 14 MB there and 12 MB are "
         "free. Free 2 MB on drive C: and run the installer again."}}},
      {"on a share", "\\\\Server\\Games\\NHL 09", {{"C:", 100 * kMB}, {"\\\\server\\games", 2 * kMB}}, 0,
       {{Problem::kNoRoom, "\\\\Server\\Games\\NHL 09",
         "There is not enough free space on \\\\server\\games for the installation: it needs 7 MB there and 2 MB "
         "are free. Free 5 MB on \\\\server\\games and run the installer again."}}},
      {"free space not known", "C:\\Games\\NHL 09", {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine(c.game);
    // The whole map is replaced, not added to, so a volume that a case leaves out has unknown free
    // space. The last case shows that this is not held against the installation.
    machine.fake.free_space = c.free;
    machine.installer_size = c.installer_size;
    EXPECT_EQ(machine.Check(), c.expected);
  }
}

// Only the most demanding rebuild counts, not the sum of them all: the other preload archives of 1
// MB add nothing to the figure below.
TEST(Preflight, TheRebuildOfAnArchivePackedWholeNeedsRoomForItsUnpackedCopies) {
  Machine machine("D:\\NHL 09");
  // Four megabytes of zeros pack to very little, so a check that went by the size on disk would
  // ask for far less than the two unpacked copies of 4 MB take.
  Bytes gmisc(4 * kMB, 0);
  ASSERT_TRUE(codec::Pack(gmisc));
  const uint64_t packed = gmisc.size();
  machine.fake.files[machine.In("preload\\gmisc.viv")] = std::move(gmisc);
  // 6 MB of payload and 8 MB for the unpacked working copy and its rebuilt
  // copy, with the archive packed again beside them.
  const uint64_t needed = 6 * kMB + 8 * kMB + packed;
  // Exactly enough passes and one byte less fails, which pins the sum to the byte. The backup
  // cannot disturb this, as it goes to C:.
  machine.fake.free_space["D:"] = needed;
  EXPECT_EQ(Kinds(machine.Check()), "");
  machine.fake.free_space["D:"] = needed - 1;
  EXPECT_EQ(Kinds(machine.Check()), std::to_string(Problem::kNoRoom) + " D:\\NHL 09\n");
}

// Problems are parted by an empty line, and the closing line counts those left out: 7 problems
// with 3 shown leave 4. One left over has its own wording, and with 0 shown there is no empty line
// before the count.
TEST(Preflight, LaysOutSeveralProblemsForABox) {
  const auto problems = [](std::size_t n) {
    std::vector<Problem> list;
    for (std::size_t i = 0; i < n; ++i) list.push_back({Problem::kHeld, "x", "Problem " + std::to_string(i + 1) + "."});
    return list;
  };
  const struct {
    std::size_t count, shown;
    const char* expected;
  } cases[] = {
      {0, 5, ""},
      {1, 5, "Problem 1."},
      {2, 2, "Problem 1.\n\nProblem 2."},
      {3, 2, "Problem 1.\n\nProblem 2.\n\nOne more problem is not shown here."},
      {7, 3, "Problem 1.\n\nProblem 2.\n\nProblem 3.\n\n4 more problems are not shown here."},
      {2, 0, "2 more problems are not shown here."},
  };
  for (const auto& c : cases) EXPECT_EQ(installer::ProblemsText(problems(c.count), c.shown), c.expected) << c.count;
}

}  // namespace
