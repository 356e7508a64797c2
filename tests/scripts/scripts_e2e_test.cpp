// The two scripts run by the Windows command processor over a generated game
// folder, with IMPBIG.EXE and genbhnhl.exe beside them, as the installer leaves
// them. Built for Windows only; ctest runs it under Wine, whose cmd runs the scripts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive_check.h"
#include "refresh_check.h"
#include "gamefolder/gamefolder.h"
#include "run_program.h"
#include "script_tables.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using archive_check::Archive;
using archive_check::Bytes;
using archive_check::In;
using archive_check::IsRebuilt;
using archive_check::Load;
using archive_check::ReadFile;
using archive_check::Unpacked;
using testing_support::TempDir;

// Every file under a folder by its path relative to it ("gamedata/jerseys.viv").
using Snapshot = std::map<std::string, Bytes>;

// Keys use forward slashes on every system, so they can be written as literals in the tests.
// Folders are not recorded: a new empty folder leaves two snapshots equal.
Snapshot Take(const fs::path& root) {
  Snapshot files;
  for (const auto& f : fs::recursive_directory_iterator(root)) {
    if (f.is_regular_file()) files[fs::relative(f.path(), root).generic_string()] = ReadFile(f.path());
  }
  return files;
}

// Turns a path from the script tables into a Snapshot key: "gamedata\\jerseys.viv" becomes
// "gamedata/jerseys.viv".
std::string Generic(std::string_view script_path) {
  std::string out(script_path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string HeaderOf(std::string_view archive) { return archive_check::HeaderFileOf(archive); }

// EXPECT rather than ASSERT, so after a mismatch the caller still goes through its remaining
// checks.
void ExpectHeaderFile(const fs::path& game, std::string_view archive) {
  EXPECT_TRUE(archive_check::HeaderFileMatches(game, archive));
}

void ExpectEntry(const fs::path& game, const script_tables::Import& import) {
  EXPECT_TRUE(archive_check::EntryHolds(game, import));
}

// The exact text the add-on installer prints, line by line with CR LF. The title has 25 characters
// and replaces 25 spaces from column 14, so the frame keeps its width of 54 and its right-hand
// star. The empty last element stands for the blank line that ends the banner.
std::string Banner() {
  const std::string stars(54, '*');
  std::string blank(54, ' ');
  blank.front() = blank.back() = '*';
  std::string title = blank;
  title.replace(14, 25, "AddOn Installer for NHL09");
  const std::string lines[] = {stars, blank, title, blank, stars, blank,
                               "*\t\t    MORVU ROSTER 2022-2023       \t    *", blank, stars, ""};
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// gtest makes a new fixture object for each test, so each one works in its own temporary folder
// and no script run sees the results of another.
class ScriptRun : public ::testing::Test {
 protected:
  // Puts the two programs and both scripts into the generated folder under the names used there.
  // The key file goes into the parent folder instead, so Take(game_) does not pick it up. It
  // returns void because gtest's ASSERT macros require that. A test takes its snapshots after this
  // call, or the copied files would count as changes.
  void MakeGame(bool loose_files) {
    std::string error;
    ASSERT_TRUE(gamefolder::Generate(game_.string(), {.loose_files = loose_files}, error)) << error;
    fs::copy_file(IMPBIG_EXE, game_ / "IMPBIG.EXE");
    fs::copy_file(GENBHNHL_EXE, game_ / "genbhnhl.exe");
    for (const char* script : {"BHimport23.bat", "addon_installer23.bat"})
      fs::copy_file(fs::path(MORVU_PAYLOAD_DIR) / script, game_ / script);
    // The key that answers a final pause.
    ASSERT_TRUE(platform::WriteWholeFile((tmp_.path() / "key.txt").string(), Bytes{'x'}));
  }

  // RunProgram gives the child an empty standard input, which would not supply the key. Its
  // quoting leaves "<" bare, since that holds no space, tab or quote, so cmd itself reads it as a
  // redirection and feeds the key file to the script. The path is relative to the game folder, the
  // working directory. The exit code is not looked at; callers search the output for "error:"
  // instead.
  std::string Run(const char* script) {
    const auto r = testing_support::RunProgram("cmd", {"/c", script, "<", "..\\key.txt"}, game_.string());
    EXPECT_TRUE(r.started);
    return r.output;
  }

  // Must stay declared before game_, whose initializer calls tmp_.path(); members are initialized
  // in order of declaration.
  TempDir tmp_;
  fs::path game_ = tmp_.path() / "game";
};

TEST_F(ScriptRun, RefreshScriptRegeneratesTheHeadersAndImportsThemIntoRebuiltPreloadArchives) {
  MakeGame(false);
  std::map<std::string_view, Archive> before;
  // Loaded before the run, because the script replaces these archives in place.
  for (std::string_view path : script_tables::kRefreshRebuilds) before[path] = Load(In(game_, path));

  const std::string output = Run("BHimport23.bat");
  EXPECT_EQ(output.find("error:"), std::string::npos) << output;
  // The line ends on both sides make this a whole line of output, including the trailing space
  // that echo keeps.
  EXPECT_NE(output.find("\r\nMORVU ROSTER 2022-2023 \r\n"), std::string::npos) << output;

  // Headers, imports, rebuilt preload archives.
  EXPECT_TRUE(archive_check::RefreshApplied(game_));
  for (std::string_view path : script_tables::kRefreshRebuilds) {
    SCOPED_TRACE(path);
    const Archive after = Load(In(game_, path));
    // The archive's own entries are all still there, unchanged unless imported over.
    std::set<std::string> names;
    // Builds the expected set of names: the imported entries together with those already there, in
    // lower case. An entry imported over one that differs only in letter case counts once, so an
    // import that added a second copy instead of replacing would make the archive too large by
    // one.
    for (const auto& import : script_tables::kRefreshImports) {
      if (import.archive == path) names.insert(archive_check::Lower(import.entry));
    }
    for (const impbig::BigEntry& e : before[path].entries) names.insert(archive_check::Lower(e.name));
    EXPECT_EQ(after.entries.size(), names.size());
    for (const impbig::BigEntry& e : before[path].entries) {
      const bool imported = std::any_of(script_tables::kRefreshImports.begin(), script_tables::kRefreshImports.end(),
                                        [&](const auto& i) { return i.archive == path && impbig::NamesEqual(i.entry, e.name); });
      if (!imported) {
        // Compares the stored form, not the unpacked content, so an untouched entry may not even
        // be packed anew.
        EXPECT_EQ(after.Stored(e.name), before[path].Stored(e.name)) << e.name;
      }
    }
  }
  const Snapshot first = Take(game_);
  // A second run over its own result must change nothing. In the loop below, at() throws if a file
  // has gone, and the size comparison catches a file that was added.
  Run("BHimport23.bat");
  const Snapshot second = Take(game_);
  for (const auto& [path, bytes] : first) EXPECT_TRUE(second.at(path) == bytes) << path << " changed in the second run";
  EXPECT_EQ(first.size(), second.size());
}

// Game folders copied from a disc keep their files read-only. Each command of
// the refresh on such a preload archive is refused for that reason, and nothing
// is left beside the archive; the other archives are refreshed as ever.
TEST_F(ScriptRun, RefreshScriptRefusesReadOnlyPreloadArchivesAndLeavesNothingBesideThem) {
  MakeGame(false);
  const std::string_view read_only[] = {"preload\\gmisc.viv", "preload\\fapt.viv"};  // packed, plain
  std::map<std::string_view, Bytes> before;
  for (std::string_view archive : read_only) {
    before[archive] = ReadFile(In(game_, archive));
    ASSERT_TRUE(platform::SetReadOnly(In(game_, archive).string()));
  }
  const std::string output = Run("BHimport23.bat");
  for (std::string_view archive : read_only) {
    SCOPED_TRACE(archive);
    ASSERT_TRUE(platform::ClearReadOnly(In(game_, archive).string()));
    const std::string refused = "error: " + std::string(archive) + " is readonly and can't be modified\r\n";
    // Every import into it, and its rebuild.
    std::size_t commands = 1;
    for (const auto& import : script_tables::kRefreshImports) commands += import.archive == archive ? 1 : 0;
    std::size_t refusals = 0;
    for (std::size_t at = output.find(refused); at != std::string::npos; at = output.find(refused, at + 1)) ++refusals;
    EXPECT_EQ(refusals, commands) << output;
    // Refused before anything else: no report of a working copy or a rebuild.
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      const bool reported = line.rfind("info: ", 0) == 0 || line.rfind("warning: ", 0) == 0 ||
                            line.rfind("error: ", 0) == 0 || line.rfind("critical: ", 0) == 0;
      if (reported && line.find(archive) != std::string::npos) {
        EXPECT_EQ(line + "\n", refused);
      }
    }
    EXPECT_TRUE(ReadFile(In(game_, archive)) == before[archive]);
  }
  EXPECT_EQ(output.find("Can't delete working file"), std::string::npos) << output;
  for (const auto& f : fs::directory_iterator(game_ / "preload")) {
    EXPECT_NE(f.path().filename().string().front(), '~') << f.path().string();
  }
  for (const auto& import : script_tables::kRefreshImports) {
    if (import.archive != read_only[0] && import.archive != read_only[1]) {
      ExpectEntry(game_, import);
    }
  }
}

TEST_F(ScriptRun, AddonInstallerWithoutLooseFilesOnlyPrintsItsBanner) {
  MakeGame(false);
  const Snapshot before = Take(game_);
  // Equality, not a search: any further output, such as that of a section which should have been
  // skipped, fails the test.
  EXPECT_EQ(Run("addon_installer23.bat"), Banner());
  EXPECT_TRUE(Take(game_) == before);
}

TEST_F(ScriptRun, AddonInstallerWithOneJerseyRunsOnlyTheJerseySection) {
  MakeGame(false);
  const Bytes jersey(1234, 0x5A);
  ASSERT_TRUE(platform::WriteWholeFile((game_ / "uni12345.fsh").string(), jersey));
  // Taken once the loose file is in place, and not const, because the expected changes are erased
  // from it further down.
  Snapshot before = Take(game_);

  const std::string output = Run("addon_installer23.bat");
  EXPECT_EQ(output.find("error:"), std::string::npos) << output;

  const Archive jerseys = Load(In(game_, "gamedata\\jerseys.viv"));
  EXPECT_TRUE(IsRebuilt(jerseys));
  // Imported over the entry of that name, which keeps its stored letter case.
  ASSERT_NE(jerseys.Find("uni12345.fsh"), nullptr);
  // The lookup above is fatal when it finds nothing, since this line dereferences its result.
  EXPECT_EQ(jerseys.Find("uni12345.fsh")->name, "UNI12345.FSH");
  EXPECT_TRUE(codec::IsPacked(jerseys.Stored("uni12345.fsh")));
  EXPECT_EQ(Unpacked(jerseys.Stored("uni12345.fsh")), jersey);
  ExpectHeaderFile(game_, "gamedata\\jerseys.viv");
  for (std::string_view preload : {"preload\\czone.viv", "preload\\gmisc.viv"}) {
    ExpectEntry(game_, {preload, "jerseys.bh", "gamedata\\jerseys.bh", true});
    EXPECT_TRUE(IsRebuilt(Load(In(game_, preload)))) << preload;
  }

  Snapshot after = Take(game_);
  EXPECT_EQ(after.count("uni12345.fsh"), 0u);
  // Removes the expected changes from both sides, so that the final comparison fails if any other
  // section touched a file.
  for (const char* changed : {"uni12345.fsh", "gamedata/jerseys.viv", "preload/czone.viv", "preload/gmisc.viv"}) {
    before.erase(changed);
    after.erase(changed);
  }
  // Erased from the later snapshot only: the header is expected to be new. Had it existed before
  // the run, the maps would differ.
  after.erase("gamedata/jerseys.bh");
  EXPECT_TRUE(after == before);
}

// The documents folder as the script finds it, from the registry.
fs::path DocumentsFolder() {
  // Takes the value from the line of reg's output that holds both "Personal" and "REG_SZ"; type +
  // 6 steps over the six letters of the type name. The rest of the line is the path, so spaces
  // inside it survive, while the CR that getline leaves is trimmed. Returns an empty path when no
  // line matches.
  const auto r = testing_support::RunProgram(
      "reg", {"query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "/v", "Personal"});
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t type = line.find("REG_SZ");
    if (line.find("Personal") == std::string::npos || type == std::string::npos) continue;
    std::string path = line.substr(line.find_first_not_of(" \t", type + 6));
    while (!path.empty() && (path.back() == '\r' || path.back() == ' ')) path.pop_back();
    return path;
  }
  return {};
}

TEST_F(ScriptRun, AddonInstallerInstallsEveryKindOfLooseFileAndKeepsWhatItCannot) {
  // ctest gives this program a Wine prefix whose documents folder is a folder of the
  // build tree, marked; anywhere else the roster section would write into a real one.
  const fs::path documents = DocumentsFolder();
  ASSERT_TRUE(fs::exists(documents / "morvu-test-home"))
      << "the documents folder " << documents.string() << " is not the test home: run this test through ctest";
  // Has to follow the marker check, because it deletes a folder outside the temporary one. It also
  // clears what an earlier run left behind if it stopped before its own cleanup.
  fs::remove_all(documents / "NHL09");  // the script makes it

  MakeGame(true);
  const Snapshot before = Take(game_);
  // Kept for the last check on this archive, which other loose files do get into.
  const Archive faces_before = Load(In(game_, "gamedata\\faces.viv"));

  const std::string output = Run("addon_installer23.bat");

  // Filled along with the checks, then used at the end: a file that is not in this set must be
  // unchanged.
  std::set<std::string> touched;  // every file some section may change
  for (const auto& section : script_tables::kAddonSections) {
    SCOPED_TRACE(section.label);
    const Archive archive = Load(In(game_, section.archive));
    EXPECT_TRUE(IsRebuilt(archive));
    for (std::string_view loose : section.loose) {
      // A section may fill fewer than three places: "PREVIEW-JERSEYS" has one loose file and one
      // header, and the other two places of each array are empty.
      if (loose.empty()) continue;
      const Bytes stored = archive.Stored(loose);
      EXPECT_TRUE(codec::IsPacked(stored)) << loose;
      // at() throws if the generated folder lacks a file named in the table, so the table and the
      // generator have to agree on these names.
      EXPECT_EQ(Unpacked(stored), before.at(std::string(loose))) << loose;
      EXPECT_FALSE(fs::exists(game_ / loose)) << loose << " was not removed";
      touched.insert(std::string(loose));
    }
    ExpectHeaderFile(game_, section.archive);
    touched.insert(Generic(section.archive));
    touched.insert(HeaderOf(section.archive));
    for (const auto& header : section.headers) {
      if (header.archive.empty()) continue;
      ExpectEntry(game_, header);
      EXPECT_TRUE(IsRebuilt(Load(In(game_, header.archive)))) << header.archive;
      touched.insert(Generic(header.archive));
    }
  }
  // The goalies section also imports the header of this second archive, which is not the section's
  // own archive, so the loop above did not check it.
  ExpectHeaderFile(game_, "preload\\czonegoalies.viv");
  touched.insert("preload/czonegoalies.bh");
  EXPECT_TRUE(Load(In(game_, "preload\\gmisc.viv")).packed_whole);
  // The preview jersey went to its own archive before the face packs' section ran.
  EXPECT_EQ(Load(In(game_, "fe\\portapt.viv")).Find("JERS_123456.big"), nullptr);

  // The roster: saves into the documents folder, archives into the game's folders.
  EXPECT_EQ(ReadFile(documents / "NHL09" / "exhibition.exh"), before.at("exhibition.exh"));
  EXPECT_EQ(ReadFile(documents / "NHL09" / "exhibition.exha.tdb"), before.at("exhibition.exha.tdb"));
  // The roster archives are copied, not imported into, so the whole file must equal the loose one.
  EXPECT_EQ(ReadFile(In(game_, "db\\db.viv")), before.at("db.viv"));
  EXPECT_EQ(ReadFile(In(game_, "fe\\local.viv")), before.at("local.viv"));
  ExpectHeaderFile(game_, "db\\db.viv");
  ExpectHeaderFile(game_, "fe\\local.viv");
  ExpectEntry(game_, {"preload\\fapt.viv", "db.bh", "db\\db.bh", true});
  ExpectEntry(game_, {"preload\\fmisc.viv", "local.bh", "fe\\local.bh", true});
  EXPECT_TRUE(IsRebuilt(Load(In(game_, "preload\\fmisc.viv"))));
  for (const char* f : {"exhibition.exh", "exhibition.exha.tdb", "db.viv", "local.viv"}) {
    EXPECT_FALSE(fs::exists(game_ / f)) << f << " was not removed";
    touched.insert(f);
  }
  // preload/fapt.viv also receives a header here but needs no mention, since the sections above
  // have already added it.
  for (const char* f : {"db/db.viv", "db/db.bh", "fe/local.viv", "fe/local.bh", "preload/fmisc.viv"}) touched.insert(f);

  // What could not go in stays, byte for byte, and is named at the end.
  EXPECT_NE(output.find("These files were not installed and stay in the game folder:\r\n"), std::string::npos)
      << output;
  for (std::string_view kept : gamefolder::kKeptLooseFiles) {
    EXPECT_EQ(ReadFile(game_ / kept), before.at(std::string(kept))) << kept;
    // The line end and two spaces before the name, and the line end after it, demand a line of its
    // own, so a name that is part of a longer one does not count.
    EXPECT_NE(output.find("\r\n  " + std::string(kept) + "\r\n"), std::string::npos) << kept;
    touched.insert(std::string(kept));
  }
  // The failed picture's entry keeps its old content.
  EXPECT_EQ(Load(In(game_, "gamedata\\faces.viv")).Stored("FACE54321.fsh"), faces_before.Stored("FACE54321.fsh"));

  const Snapshot after = Take(game_);
  for (const auto& [path, bytes] : before) {
    // Installed loose files are gone by now, and at() would throw for them; their names in the set
    // keep them out of this comparison.
    if (!touched.contains(path)) {
      EXPECT_TRUE(after.at(path) == bytes) << path << " changed";
    }
  }
  // TempDir removes only its own folder, so this one is cleared by hand. The marker beside it
  // stays for the next run.
  fs::remove_all(documents / "NHL09");
}

// The game reads its archives through the copies of their headers in the
// preload archives. After the refresh, each section of the loose-file script,
// run on its own loose files, leaves every copy equal to the header of the
// archive it describes: the headers that a section regenerates go into every
// preload archive that holds a copy.
TEST_F(ScriptRun, AfterEachAddonInstallerSectionEveryHeaderCopyMatchesItsArchive) {
  // The roster section makes the NHL09 folder in the documents folder.
  const fs::path documents = DocumentsFolder();
  ASSERT_TRUE(fs::exists(documents / "morvu-test-home"))
      << "the documents folder " << documents.string() << " is not the test home: run this test through ctest";
  MakeGame(false);
  Run("BHimport23.bat");
  ASSERT_TRUE(archive_check::HeaderCopiesMatch(game_));
  const fs::path loose = tmp_.path() / "loose";
  std::string error;
  ASSERT_TRUE(gamefolder::Generate(loose.string(), {.loose_files = true}, error)) << error;

  for (std::string_view label : script_tables::kAddonLabels) {
    if (label == "EXIT") continue;
    SCOPED_TRACE(label);
    std::vector<std::string_view> files = {"db.viv", "local.viv"};  // the roster's archives
    for (const script_tables::Section& section : script_tables::kAddonSections) {
      if (section.label == label) files.assign(section.loose.begin(), section.loose.end());
    }
    for (std::string_view file : files) {
      if (!file.empty()) fs::copy_file(loose / file, game_ / file);
    }
    const std::string output = Run("addon_installer23.bat");
    EXPECT_EQ(output.find("error:"), std::string::npos) << output;
    for (std::string_view file : files) {
      if (!file.empty()) {
        EXPECT_FALSE(fs::exists(game_ / file)) << file << " was not installed";
      }
    }
    EXPECT_TRUE(archive_check::HeaderCopiesMatch(game_));
  }
  fs::remove_all(documents / "NHL09");
}

}  // namespace
