#include <installer/backup.h>
#include <installer/installation.h>
#include <installer/payload_catalogue.h>
#include <installer/refresh_files.h>
#include <installer/refresh_check.h>
#include <installer/silent_install.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fakes.h"
#include "stand_in_game.h"

namespace {

using installer::CommandLine;
using installer::ExitCode;
using installer::RegistryValue;
using installer_test::Bytes;
using installer_test::FakeServices;
using installer_test::Game;
using installer_test::kAppData;
using installer_test::kDocs;
using installer_test::kGame;
using installer_test::kNhl09;
using installer_test::kRoot;
using installer_test::Normal;
using installer_test::Text;

// Where an installation keeps its own executable; the uninstall commands it registers point here.
constexpr const char* kCopy = "C:\\users\\me\\AppData\\Local\\Morvu Roster 2022-2023\\InstallMorvu_Rosters.exe";
// Whether this key exists among the user's keys is how the tests tell that the uninstaller is
// registered.
constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MorvuRoster2022-2023";

// The stand-ins, with the "Installed apps" entry among the visible steps and
// a registry that may refuse it.
struct RegistryServices : FakeServices {
  bool refuse_entry = false;
  void WriteUserKey(const std::string& key, const std::vector<RegistryValue>& values) override {
    log.push_back("register " + key);
    if (refuse_entry) throw installer::PlatformError("Unable to create the registry key \"" + key + "\": Access is denied");
    FakeServices::WriteUserKey(key, values);
  }
};

// A player's machine with the game, a roster save of their own, the
// installer in their downloads and a log that collects its lines.
struct Machine {
  RegistryServices services;
  std::vector<std::string> lines;
  // Both this callback and the script's below capture the machine's address. A copied Machine
  // would still write into the lines and files of the one it came from, so it has to stay where it
  // was built.
  installer::InstallLog log{[this](const std::string& line) { lines.push_back(line); },
                            [] { return installer::LogTime{}; }};
  std::map<std::string, Bytes> before;

  Machine() {
    services.folders = {kGame,  Game("gamedata"), Game("fe"),      Game("db"), Game("preload"),
                        kNhl09, kAppData,         "D:\\Downloads", "C:\\users\\me\\Documents"};
    installer_test::PutGameArchives(services, kGame);
    services.documents = kDocs;
    services.local_app_data = std::string(kAppData) + "\\";
    services.files[Normal(services.program)] = Text("the installer's own bytes");
    for (std::string_view file : installer::kPayloadFiles)
      services.resources[installer::ResourceName(file)] = Text("add-on's " + std::string(file));
    for (const char* file : {"db.viv", "nhl2009.exe", "gamedata\\players.bh", "preload\\czone.viv"})
      services.files[Game(file)] = Text(std::string("game's own ") + file);
    services.files[std::string(kNhl09) + "\\exhibition.exh"] = Text("the player's own roster");
    // The script rewrites what it refreshes, and answers its pauses.
    services.script_effect = [this] { installer_test::RefreshGame(services, kGame); };
    before = Folders();
  }

  void SetPayloadRelease(const std::string& release) {
    for (std::string_view file : installer::kPayloadFiles)
      services.resources[installer::ResourceName(file)] = Text(release + "add-on's " + std::string(file));
  }

  std::map<std::string, Bytes> Folders() const {
    std::map<std::string, Bytes> all = services.FilesUnder(kGame);
    // merge moves over the entries whose path is not yet in the map; the keys are full paths, so
    // files of the same name in two folders stay apart.
    all.merge(services.FilesUnder(kNhl09));
    return all;
  }

  // Passing nullopt stands for a command line without a folder, which makes the installation look
  // one up.
  ExitCode Install(std::optional<std::string> folder = kGame) {
    CommandLine options;
    options.silent = true;
    options.folder = std::move(folder);
    return installer::InstallSilently(options, services, log);
  }

  // The installation through the window: false when it ended with an error
  // for the application's report, which the window then follows up.
  bool InstallWithWindow() {
    installer_test::FakeView view;
    view.folder = kGame;
    for (std::string_view file : installer::kPayloadFiles) view.payload.emplace_back(file);
    installer::Installation installation("https://example.org/morvu");
    installation.SetLog(&log);
    try {
      installation.Run(view, services);
      return true;
    } catch (const installer::PlatformError&) {
      installation.FollowUpFailure(view, services);
      return false;
    }
  }

  bool Logged(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  // Null means that the key or the value is missing. The pointer leads into the fake registry, so
  // use it before the next step that changes the entry.
  const RegistryValue* Value(const std::string& name) const {
    const auto key = services.user_keys.find(kKey);
    if (key == services.user_keys.end()) return nullptr;
    for (const RegistryValue& value : key->second)
      if (value.name == name) return &value;
    return nullptr;
  }
};

TEST(SilentInstall, InstallsRunsTheScriptToItsEndRecordsTheStatesAndRegistersTheUninstaller) {
  Machine machine;
  ASSERT_EQ(machine.Install(), ExitCode::kSuccess);
  uint64_t payload_bytes = 0;
  for (std::string_view file : installer::kPayloadFiles) {
    const std::string target = installer::PayloadFile(kGame, kDocs, file).path;
    EXPECT_EQ(machine.services.files[Normal(target)], Text("add-on's " + std::string(file))) << target;
    EXPECT_TRUE(machine.Logged("wrote " + target)) << target;
    payload_bytes += machine.services.resources[installer::ResourceName(file)].size();
  }
  // No window of any kind; the script run and waited for in the game folder.
  for (const std::string& step : machine.services.log)
    EXPECT_TRUE(step.rfind("box", 0) && step.rfind("ask", 0) && step.rfind("open", 0) && step.rfind("start", 0))
        << step;
  EXPECT_NE(std::find(machine.services.log.begin(), machine.services.log.end(),
                      std::string("run BHimport23.bat in ") + kGame),
            machine.services.log.end());
  EXPECT_NE(machine.services.files[Normal(Game("preload\\czone.viv"))], machine.before[Normal(Game("preload\\czone.viv"))]);
  EXPECT_TRUE(installer::CheckAfterRefresh(machine.services, kGame).empty());
  EXPECT_TRUE(machine.Logged("script ended with exit code 0"));
  EXPECT_TRUE(machine.Logged("exit code 0: success"));

  // Every file's state after the script is in the manifest.
  installer::BackupSet backup(machine.services, kRoot);
  ASSERT_TRUE(backup.HasManifest());
  for (const installer::ManifestEntry& entry : backup.entries()) {
    EXPECT_TRUE(entry.after_recorded) << entry.path;
    const auto now = machine.services.ReadWholeFile(entry.path);
    ASSERT_TRUE(now && entry.after) << entry.path;
    EXPECT_EQ(*entry.after, installer::StateOf(*now)) << entry.path;
  }

  EXPECT_EQ(machine.services.files[Normal(kCopy)], Text("the installer's own bytes"));
  const std::string copy = std::string("\"") + kCopy + "\"";
  const std::map<std::string, std::variant<std::string, uint32_t>> expected = {
      {"DisplayName", std::string("NHL 09 MORVU ROSTER 2022-2023")},
      {"InstallLocation", std::string(kGame)},
      {"EstimatedSize", static_cast<uint32_t>((payload_bytes + 1023) / 1024)},
      {"UninstallString", copy + " /UNINSTALL"},
      {"QuietUninstallString", copy + " /UNINSTALL /SILENT"}};
  for (const auto& [name, data] : expected) {
    const RegistryValue* value = machine.Value(name);
    ASSERT_TRUE(value) << name;
    EXPECT_EQ(value->data, data) << name;
  }
  for (const char* name : {"DisplayVersion", "Publisher"}) EXPECT_TRUE(machine.Value(name)) << name;
}

TEST(SilentInstall, WithoutAFolderUsesTheRegisteredOne) {
  Machine machine;
  // The registered path names the game's program, so the installer has to drop the file name to
  // get the folder.
  machine.services.registry[{installer::kAppPathsKey, installer::RegistryView::Default}] =
      std::string(kGame) + "\\nhl2009.exe";
  EXPECT_EQ(machine.Install(std::nullopt), ExitCode::kSuccess);
  EXPECT_EQ(machine.services.files[Normal(Game("db.viv"))], Text("add-on's db.viv"));
  EXPECT_TRUE(machine.Logged(std::string("game folder: ") + kGame));
}

TEST(SilentInstall, EachFailureHasItsCodeAndLeavesTheFoldersAsBefore) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> arrange;
    ExitCode code;
    bool installed;  // the payload stays and the uninstaller is registered
  };
  // The first four fail before the installation is complete and must be undone entirely. The last
  // two fail at the script, when the payload is already in place, so the installation stays and
  // can be uninstalled.
  const Case cases[] = {
      {"game folder missing", [](Machine& m) { m.services.folders.erase(kGame); }, ExitCode::kGameFolderMissing, false},
      {"NHL09 missing",
       [](Machine& m) {
         m.services.folders.erase(kNhl09);
         m.services.files.erase(std::string(kNhl09) + "\\exhibition.exh");
       },
       ExitCode::kDocumentsFolderMissing, false},
      {"file not writable", [](Machine& m) { m.services.read_only.insert(Normal(Game("genbhnhl.exe"))); },
       ExitCode::kFileNotWritten, false},
      {"disk full", [](Machine& m) { m.services.write_limit = 3; m.services.write_limit_under = Game("genbhnhl.exe"); },
       ExitCode::kFileNotWritten, false},
      {"script not started", [](Machine& m) { m.services.script_exit = std::nullopt; }, ExitCode::kScriptNotStarted,
       true},
      {"script failed", [](Machine& m) { m.services.script_exit = 3; }, ExitCode::kScriptFailed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    c.arrange(machine);
    // Taken after arrange, because a case may itself remove files; the snapshot in the machine
    // would still contain the roster that the second case erases.
    const auto before = machine.Folders();
    EXPECT_EQ(machine.Install(), c.code);
    EXPECT_TRUE(machine.Logged("exit code " + std::to_string(installer::ToInt(c.code))));
    EXPECT_EQ(machine.services.user_keys.count(kKey) != 0, c.installed);
    if (!c.installed) {
      EXPECT_EQ(machine.Folders(), before);
      // A rolled-back installation must not leave its backup behind either.
      EXPECT_TRUE(machine.services.FilesUnder(kRoot).empty());
    }
  }
}

TEST(SilentInstall, UninstallPutsEverythingBackAndRemovesTheEntryAndTheBackup) {
  for (const bool from_copy : {false, true}) {
    SCOPED_TRACE(from_copy ? "run from the kept copy" : "run from the download");
    Machine machine;
    ASSERT_EQ(machine.Install(), ExitCode::kSuccess);
    // A second installation keeps the first one's originals.
    ASSERT_EQ(machine.Install(), ExitCode::kSuccess);
    // Changed only after installing, so both runs install from the download and differ just in
    // where the uninstaller starts.
    if (from_copy) machine.services.program = kCopy;
    EXPECT_EQ(installer::Uninstall(/*silent=*/true, machine.services, machine.log), ExitCode::kSuccess);
    // The snapshot predates both installations. Had the second one saved the add-on's files as
    // originals, they would come back here instead of the game's.
    EXPECT_EQ(machine.Folders(), machine.before);
    EXPECT_EQ(machine.services.user_keys.count(kKey), 0u);
    EXPECT_FALSE(installer::BackupSet(machine.services, kRoot).HasManifest());
    // The order of the two removals matters: the copy goes before its folder, because the system
    // removes a folder only when it is empty.
    if (from_copy) {
      // The running copy cannot remove itself: the system does, at the next start.
      EXPECT_EQ(machine.services.removed_at_restart, (std::vector<std::string>{kCopy, kRoot}));
    } else {
      EXPECT_TRUE(machine.services.FilesUnder(kRoot).empty());
      EXPECT_FALSE(machine.services.FolderExists(kRoot));
    }
  }
}

TEST(SilentInstall, AFileChangedAfterTheInstallationIsKeptSilentlyOrAskedAbout) {
  struct Case {
    bool silent;
    bool answer_yes;
    ExitCode code;
    bool restored;
  };
  // The silent case is set to answer yes and still keeps the file, which shows that the answer
  // plays no part without a window.
  for (const Case& c : {Case{true, true, ExitCode::kChangedFilesKept, false},
                        Case{false, true, ExitCode::kSuccess, true},
                        Case{false, false, ExitCode::kChangedFilesKept, false}}) {
    SCOPED_TRACE(std::string(c.silent ? "silent" : "window") + (c.answer_yes ? " yes" : " no"));
    Machine machine;
    ASSERT_EQ(machine.Install(), ExitCode::kSuccess);
    const std::string changed = Normal(Game("db.viv"));
    // Written after the installation, so the file no longer matches the state recorded for it.
    machine.services.files[changed] = Text("another mod's db.viv");
    machine.services.answer_yes = c.answer_yes;
    EXPECT_EQ(installer::Uninstall(c.silent, machine.services, machine.log), c.code);
    // With a yes the original replaces the other mod's file; otherwise that file stays as it was
    // found.
    EXPECT_EQ(machine.services.files[changed], c.restored ? machine.before[changed] : Text("another mod's db.viv"));
    const bool asked = std::any_of(machine.services.log.begin(), machine.services.log.end(), [](const std::string& s) {
      // rfind with position 0 looks at the start of the text alone, so this tests for a prefix.
      return s.rfind("ask ", 0) == 0 && s.find("Restore the original") != std::string::npos;
    });
    EXPECT_EQ(asked, !c.silent);
    if (!c.restored) {
      EXPECT_TRUE(machine.Logged("kept " + changed));
    }
    // Every other file is as before, and the entry is gone either way.
    auto others = machine.Folders(), expected = machine.before;
    // The changed file was checked above and may rightly differ, so it is taken out of both sides
    // before the rest is compared.
    others.erase(changed);
    expected.erase(changed);
    EXPECT_EQ(others, expected);
    EXPECT_EQ(machine.services.user_keys.count(kKey), 0u);
  }
}

TEST(SilentInstall, UninstallWithNothingInstalledSaysSo) {
  for (const bool silent : {true, false}) {
    Machine machine;
    EXPECT_EQ(installer::Uninstall(silent, machine.services, machine.log), ExitCode::kNothingInstalled);
    const bool boxed = std::any_of(machine.services.log.begin(), machine.services.log.end(), [](const std::string& s) {
      return s.find("is not installed") != std::string::npos;
    });
    // The code is the same both ways; only the run with a window tells the user in a box.
    EXPECT_EQ(boxed, !silent);
    EXPECT_EQ(machine.Folders(), machine.before);
  }
}

TEST(SilentInstall, ABadLineIsStillReadForSilentAndTheLog) {
  struct Case {
    const char* line;
    bool silent;
    std::optional<std::string> log;
  };
  // The options are recovered from after an unknown word, from the dash form, from a quoted path
  // with a space, and from lower case next to a repeated /DIR. The last line has neither, so
  // nothing may be made up for it.
  for (const Case& c : {Case{"/BOGUS /SILENT", true, std::nullopt},
                        Case{"-silent /LOG=\"C:\\my log.txt\" /DIR", true, "C:\\my log.txt"},
                        Case{"/DIR=a /DIR=b /log=x.txt", false, "x.txt"}, Case{"/HELP /WHAT", false, std::nullopt}}) {
    CommandLine options = installer::ParseCommandLine(c.line);
    ASSERT_FALSE(options.ok()) << c.line;
    installer::RecoverSilentAndLog(options, c.line);
    EXPECT_EQ(options.silent, c.silent) << c.line;
    EXPECT_EQ(options.log_file, c.log) << c.line;
    // Recovery fills in how to report the error but does not make the line valid, so the caller
    // must still refuse it.
    EXPECT_FALSE(options.ok()) << c.line;
  }
}

TEST(SilentInstall, TheWindowsInstallationLogsItsStepsAndTellsWhetherItFinished) {
  for (const bool with_nhl09 : {true, false}) {
    SCOPED_TRACE(with_nhl09 ? "installed" : "rolled back");
    Machine machine;
    // The folder goes once the first file is written, when the check before
    // writing has found it.
    if (!with_nhl09)
      machine.services.on_create = [&] {
        if (machine.services.FileExists(Game("addon_installer23.bat"))) machine.services.folders.erase(kNhl09);
      };
    installer_test::FakeView view;
    view.folder = kGame;
    for (std::string_view file : installer::kPayloadFiles) view.payload.emplace_back(file);
    installer::Installation installation("https://example.org/morvu");
    installation.SetLog(&machine.log);
    if (with_nhl09) {
      installation.Run(view, machine.services);
      uint64_t total = 0;
      for (std::string_view file : installer::kPayloadFiles)
        total += machine.services.resources[installer::ResourceName(file)].size();
      EXPECT_EQ(installation.installed_bytes(), total);
      EXPECT_TRUE(machine.Logged(std::string("started BHimport23.bat in ") + kGame));
    } else {
      EXPECT_THROW(installation.Run(view, machine.services), installer::PlatformError);
      EXPECT_FALSE(installation.installed_bytes());
      EXPECT_TRUE(machine.Logged("error: Unable to create file"));
      EXPECT_TRUE(machine.Logged("Removed " + Game("db.viv")) || machine.Logged("Restored " + Game("db.viv")));
    }
    EXPECT_TRUE(machine.Logged(std::string("game folder: ") + kGame));
    EXPECT_TRUE(machine.Logged("Backed up " + Game("db.viv")));
    EXPECT_TRUE(machine.Logged("wrote " + Game("db.viv") + " (" +
                               std::to_string(machine.services.resources["DB"].size()) + " bytes)"));
  }
}

// The window starts the script without waiting; once the window has closed,
// the process waits for every script it started, records what they left and
// ends the log. When it cannot, the manifest says that this is unknown, and
// the uninstaller keeps the roster set as it is.
TEST(WindowedInstall, WaitsForItsScriptsAfterTheWindowAndRecordsWhatTheyLeft) {
  struct Case {
    std::string name;
    int installations;
    std::optional<std::optional<uint32_t>> script_exit;  // nullopt: no process to wait for
    ExitCode code;
    bool recorded;
    std::string logged;
  };
  const std::optional<uint32_t> still_running;
  const Case cases[] = {
      {"the script ends", 1, std::optional<uint32_t>(0), ExitCode::kSuccess, true, "script ended with exit code 0"},
      {"installed twice", 2, std::optional<uint32_t>(0), ExitCode::kSuccess, true, "script ended with exit code 0"},
      {"the script ends with an error", 1, std::optional<uint32_t>(1), ExitCode::kScriptFailed, true,
       "script ended with exit code 1"},
      {"the script outlives the limit", 1, still_running, ExitCode::kSuccess, false,
       "error: the refresh script still ran after 24 hours"},
      {"no process to wait for", 1, std::nullopt, ExitCode::kSuccess, false,
       "error: the end of the refresh script could not be waited for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    machine.services.shell_script_exit = c.script_exit;
    machine.services.shell_script_effect = machine.services.script_effect;
    installer_test::FakeView view;
    view.folder = kGame;
    for (std::string_view file : installer::kPayloadFiles) view.payload.emplace_back(file);
    installer::Installation installation("https://example.org/morvu");
    installation.SetLog(&machine.log);
    for (int i = 0; i < c.installations; ++i) installation.Run(view, machine.services);
    // The window shows its thanks without waiting for anything.
    EXPECT_EQ(std::count(machine.services.log.begin(), machine.services.log.end(), "wait"), 0);
    if (!c.recorded) machine.services.script_effect();  // the script works on all the same

    EXPECT_EQ(installation.AwaitScripts(machine.services, installer::kScriptWaitLimit), c.code);
    EXPECT_TRUE(machine.Logged(c.logged));
    EXPECT_TRUE(machine.Logged("exit code " + std::to_string(installer::ToInt(c.code)) + ": "));
    if (c.script_exit) {
      // Every script started is waited for, within one limit for all.
      ASSERT_EQ(machine.services.waits.size(), c.recorded ? static_cast<std::size_t>(c.installations) : 1u);
      EXPECT_LE(machine.services.waits[0], std::chrono::milliseconds(installer::kScriptWaitLimit));
      EXPECT_GT(machine.services.waits[0], std::chrono::milliseconds(installer::kScriptWaitLimit - std::chrono::hours(1)));
      for (std::size_t i = 1; i < machine.services.waits.size(); ++i)
        EXPECT_LE(machine.services.waits[i], machine.services.waits[i - 1]);
    }
    const installer::BackupSet backup(machine.services, kRoot);
    for (const installer::ManifestEntry& entry : backup.entries()) {
      const bool scripts = installer::RosterSetFolder(entry.path).has_value() && entry.path != Game("db.viv");
      EXPECT_EQ(entry.after_recorded, c.recorded || !scripts) << entry.path;
      EXPECT_EQ(entry.after_unknown, !c.recorded && scripts) << entry.path;
    }

    // Uninstalled with nothing changed since: everything as before, nothing
    // left of the backup; or, with the script's result unknown, the set kept.
    const Bytes refreshed = machine.services.files[Normal(Game("preload\\czone.viv"))];
    const ExitCode uninstalled = installer::Uninstall(/*silent=*/true, machine.services, machine.log);
    EXPECT_EQ(uninstalled, c.recorded ? ExitCode::kSuccess : ExitCode::kChangedFilesKept);
    if (c.recorded) {
      EXPECT_EQ(machine.Folders(), machine.before);
      EXPECT_TRUE(machine.services.FilesUnder(kRoot).empty());
    } else {
      EXPECT_EQ(machine.services.files[Normal(Game("preload\\czone.viv"))], refreshed);
      EXPECT_NE(refreshed, machine.before[Normal(Game("preload\\czone.viv"))]);
      EXPECT_TRUE(machine.Logged("kept " + Game("preload\\czone.viv") + ": its state after the installation is unknown"));
    }
  }
}

// One file of the roster set changed after the installation keeps the whole
// set, with the documented code; the log names the file, and the window's
// box says which files and why, without asking about them.
TEST(SilentInstall, AChangedHeaderKeepsTheWholeRosterSet) {
  for (const bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "window");
    Machine machine;
    ASSERT_EQ(machine.Install(), ExitCode::kSuccess);
    const std::string changed = Normal(Game("gamedata\\players.bh"));
    machine.services.files[changed] = Text("another add-on's header");
    // Taken after the change, so the other add-on's header is part of what has to survive.
    const auto installed = machine.Folders();
    EXPECT_EQ(installer::Uninstall(silent, machine.services, machine.log), ExitCode::kChangedFilesKept);
    EXPECT_TRUE(machine.Logged("kept " + changed + ": changed since the installation"));
    EXPECT_TRUE(machine.Logged("as one set"));
    for (const std::string& file : installer::RosterSetFiles()) {
      const auto it = installed.find(Normal(Game(file)));
      // The list can name files this machine does not have; those are skipped, since there is
      // nothing to keep.
      if (it != installed.end()) {
        EXPECT_EQ(machine.services.files[it->first], it->second) << file;
      }
    }
    // The payload outside the set is gone, the entry too.
    EXPECT_FALSE(machine.services.FileExists(Game("genbhnhl.exe")));
    EXPECT_EQ(machine.services.files[Normal(Game("db.viv"))], Text("game's own db.viv"));
    EXPECT_EQ(machine.services.user_keys.count(kKey), 0u);
    // The working backup goes even though files were kept; the originals that were not put back
    // are in the "kept" folder which the box names.
    EXPECT_FALSE(machine.services.FolderExists(std::string(kRoot) + "\\backup"));
    const auto box = std::find_if(machine.services.log.begin(), machine.services.log.end(),
                                  [](const std::string& s) { return s.rfind("box ", 0) == 0; });
    const bool asked = std::any_of(machine.services.log.begin(), machine.services.log.end(),
                                   [](const std::string& s) { return s.rfind("ask ", 0) == 0; });
    // A changed db.viv on its own leads to a question in the window, but a changed file of the set
    // does not: the set is kept without a choice.
    EXPECT_FALSE(asked);
    if (silent) {
      EXPECT_EQ(box, machine.services.log.end());
    } else {
      // Fatal on failure, because the checks below dereference the iterator.
      ASSERT_NE(box, machine.services.log.end());
      EXPECT_NE(box->find("were left as they are, all of them"), std::string::npos) << *box;
      EXPECT_NE(box->find("changed after the installation"), std::string::npos) << *box;
      EXPECT_NE(box->find(changed), std::string::npos) << *box;
      EXPECT_NE(box->find(std::string("Their originals are kept in ") + kRoot + "\\kept."), std::string::npos) << *box;
    }
  }
}

// Another installation or uninstall holds the machine's run guard: a run
// waits for it a few seconds, then says so, each in its own way, and changes
// nothing at all.
TEST(RunGuard, AnotherRunIsWaitedForThenNothingIsChanged) {
  struct Case {
    const char* name;
    bool installed;                                 // a finished installation is there to begin with
    std::function<ExitCode(Machine&)> run;
    bool boxed;  // with a window
  };
  const auto window_install = [](Machine& m) {
    installer_test::FakeView view;
    view.folder = kGame;
    for (std::string_view file : installer::kPayloadFiles) view.payload.emplace_back(file);
    installer::Installation installation("https://example.org/morvu");
    installation.SetLog(&m.log);
    installation.Run(view, m.services);
    EXPECT_EQ(view.enabled_changes, (std::vector<bool>{false, true}));
    return ExitCode::kAnotherRunActive;
  };
  const Case cases[] = {
      {"silent installation", false, [](Machine& m) { return m.Install(); }, false},
      {"silent installation over another", true, [](Machine& m) { return m.Install(); }, false},
      {"window installation", false, window_install, true},
      {"silent uninstall", true, [](Machine& m) { return installer::Uninstall(true, m.services, m.log); }, false},
      {"window uninstall", true, [](Machine& m) { return installer::Uninstall(false, m.services, m.log); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    if (c.installed) {
      ASSERT_EQ(machine.Install(), ExitCode::kSuccess);
    }
    const auto files = machine.services.files;
    const auto keys = machine.services.user_keys;
    machine.lines.clear();
    machine.services.log.clear();
    machine.services.run_guard_waits.clear();
    machine.services.other_run_holds = true;
    EXPECT_EQ(c.run(machine), ExitCode::kAnotherRunActive);
    EXPECT_EQ(machine.services.files, files);
    EXPECT_EQ(machine.services.user_keys, keys);
    EXPECT_TRUE(machine.Logged("error: another installation or uninstall of NHL 09 MORVU ROSTER 2022-2023 still ran "
                               "after 5 seconds; nothing was changed"));
    std::chrono::milliseconds waited{0};
    for (const auto wait : machine.services.run_guard_waits) waited += wait;
    EXPECT_EQ(waited, std::chrono::milliseconds(installer::kRunGuardWait));
    std::vector<std::string> boxes;
    for (const std::string& step : machine.services.log)
      if (step.rfind("box ", 0) == 0) boxes.push_back(step);
    if (c.boxed) {
      const bool uninstall = std::string(c.name).find("uninstall") != std::string::npos;
      const std::string again = uninstall ? "uninstall again." : "press OK again.";
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes[0], "box NHL 09 MORVU ROSTER 2022-2023: Another installation or uninstall of NHL 09 MORVU "
                          "ROSTER 2022-2023 is running.\n\nNothing was changed. Once it has finished, " + again);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(machine.Logged("exit code 11: another installation or uninstall is running; nothing was changed"));
    }
  }
}

// The guard is held from before the first file is read until the run has
// done everything, the refresh script and a rollback included; the window
// keeps it while a script it started may still be at work, and lets go once
// it has waited for them all.
TEST(RunGuard, IsHeldWhileARunChangesAnything) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "rolled back" : "installed");
    Machine machine;
    int unguarded = 0;
    machine.services.on_create = [&] { unguarded += machine.services.run_guards_held != 1; };
    const auto effect = machine.services.script_effect;
    machine.services.script_effect = [&] {
      unguarded += machine.services.run_guards_held != 1;
      effect();
    };
    if (fails) machine.services.read_only.insert(Normal(Game("genbhnhl.exe")));
    machine.Install();
    EXPECT_EQ(machine.services.run_guards_held, 0);
    if (!fails) {
      EXPECT_EQ(installer::Uninstall(true, machine.services, machine.log), ExitCode::kSuccess);
      EXPECT_EQ(machine.services.run_guards_held, 0);
    }

    installer_test::FakeView view;
    view.folder = kGame;
    for (std::string_view file : installer::kPayloadFiles) view.payload.emplace_back(file);
    installer::Installation installation("https://example.org/morvu");
    machine.services.shell_script_effect = effect;
    if (fails) {
      EXPECT_THROW(installation.Run(view, machine.services), installer::PlatformError);
      EXPECT_EQ(machine.services.run_guards_held, 0);
    } else {
      installation.Run(view, machine.services);
      EXPECT_EQ(machine.services.run_guards_held, 1);
      installation.Run(view, machine.services);  // again, while the first script may still run
      EXPECT_EQ(machine.services.run_guards_held, 1);
      installation.AwaitScripts(machine.services, installer::kScriptWaitLimit);
      EXPECT_EQ(machine.services.run_guards_held, 0);
    }
    EXPECT_EQ(unguarded, 0);
  }
}

// The installer's copy and the backup come first, on the volume of the
// user's data: when it is full, the run stops before the game is touched, no
// part of a copy stays, and the rollback says that nothing was changed, with
// the code of the failure.
TEST(RegisterOnlyWhatIsFinished, AFullBackupVolumeStopsTheRunBeforeTheGameIsTouched) {
  struct Case {
    const char* name;
    std::size_t room;  // bytes a file under the add-on's folder takes before the volume is full
  };
  const Case cases[] = {
      {"no room at all", 0},
      {"room for a few bytes", 8},
      {"room for most of the installer's copy", Text("the installer's own bytes").size() - 1},
      {"room for the copy, not for the backup", Text("the installer's own bytes").size() + 1},
  };
  for (const Case& c : cases) {
    for (const bool window : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (window ? ", window" : ", silent"));
      Machine machine;
      machine.services.write_limit = c.room;
      machine.services.write_limit_under = kRoot;
      const auto files = machine.services.files;
      const auto folders = machine.services.folders;
      if (window) {
        EXPECT_FALSE(machine.InstallWithWindow());
        const bool told = std::any_of(machine.services.log.begin(), machine.services.log.end(), [](const std::string& s) {
          return s == "box NHL 09 MORVU ROSTER 2022-2023: Nothing was changed: the installation stopped before it "
                      "changed any file of the game.";
        });
        EXPECT_TRUE(told);
      } else {
        EXPECT_EQ(machine.Install(), ExitCode::kFileNotWritten);
        EXPECT_TRUE(machine.Logged("exit code 4: "));
      }
      EXPECT_TRUE(machine.Logged("nothing was changed: the installation stopped before it changed any file of the game"));
      EXPECT_EQ(machine.services.files, files);
      EXPECT_EQ(machine.services.folders, folders);
      EXPECT_TRUE(machine.services.user_keys.empty());
      for (const std::string& step : machine.services.log)
        EXPECT_FALSE(step.rfind("create " + Game(""), 0) == 0 || step.rfind("create " + std::string(kNhl09), 0) == 0)
            << step;
    }
  }
}

// The entry in "Installed apps" is the last thing an installation writes,
// once its copy, its backup and its payload are whole, and just before the
// refresh script starts. When it cannot be written, the run is rolled back
// like any failure: the folders as before, and an earlier installation's
// backup, copy and entry as they were.
TEST(RegisterOnlyWhatIsFinished, TheEntryIsWrittenLastAndOneThatCannotBeIsRolledBack) {
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "silent");
    Machine machine;
    // Finished (true), or ended as a run whose entry was refused ends: the
    // error for the window's report, code 4 without a window.
    const auto install = [&](Machine& m) {
      if (window) return m.InstallWithWindow();
      const ExitCode code = m.Install();
      EXPECT_TRUE(code == ExitCode::kSuccess || code == ExitCode::kFileNotWritten) << installer::ToInt(code);
      return code == ExitCode::kSuccess;
    };
    ASSERT_TRUE(install(machine));
    const auto& log = machine.services.log;
    const auto at = [&](const std::function<bool(const std::string&)>& match) {
      return std::find_if(log.begin(), log.end(), match) - log.begin();
    };
    const std::string copy = std::string(kCopy);
    const auto staged = at([&](const std::string& s) { return s == "create " + copy + ".new"; });
    const auto backed_up = at([](const std::string& s) { return s.rfind("create " + std::string(kRoot) + "\\backup\\", 0) == 0; });
    const auto payload = at([](const std::string& s) { return s.rfind("create " + Game(""), 0) == 0; });
    const auto placed = at([&](const std::string& s) { return s == "move " + copy + ".new -> " + copy; });
    const auto registered = at([](const std::string& s) { return s == "register " + std::string(kKey); });
    const auto started = at([](const std::string& s) { return s.rfind("run ", 0) == 0 || s.rfind("start ", 0) == 0; });
    long last_payload = 0;
    for (std::size_t i = 0; i < log.size(); ++i)
      if (log[i].rfind("create " + Game(""), 0) == 0 || log[i].rfind("create " + std::string(kNhl09), 0) == 0)
        last_payload = static_cast<long>(i);
    EXPECT_LT(staged, backed_up);
    EXPECT_LT(backed_up, payload);
    EXPECT_LT(last_payload, placed);
    EXPECT_EQ(placed + 1, registered);
    EXPECT_LT(registered, started);
    ASSERT_LT(started, static_cast<long>(log.size()));
    EXPECT_FALSE(machine.services.FileExists(copy + ".new"));

    // A second installation that cannot register, then a first one.
    machine.SetPayloadRelease("a later release's ");
    const auto installed = machine.Folders();
    const auto user_data = machine.services.FilesUnder(kRoot);
    machine.services.refuse_entry = true;
    EXPECT_FALSE(install(machine));
    EXPECT_EQ(machine.Folders(), installed);
    EXPECT_EQ(machine.services.FilesUnder(kRoot), user_data);
    EXPECT_EQ(machine.services.user_keys.count(kKey), 1u);

    Machine fresh;
    fresh.services.refuse_entry = true;
    const auto files = fresh.services.files;
    EXPECT_FALSE(install(fresh));
    EXPECT_TRUE(fresh.Logged("error: Unable to create the registry key"));
    EXPECT_TRUE(fresh.Logged("rolled back: every file the installation changed is as it was before"));
    EXPECT_EQ(fresh.services.files, files);
    EXPECT_TRUE(fresh.services.FilesUnder(kRoot).empty());
    EXPECT_FALSE(fresh.services.FolderExists(kRoot));
    EXPECT_TRUE(fresh.services.user_keys.empty());
  }
}

// An installation ended before its refresh script did (the process was
// killed, the computer switched off) leaves the manifest saying that what the
// script left is not known. The uninstall then keeps the roster set as it is,
// says in its log and its box that installing again and then uninstalling
// restores the game, and keeps the set's originals in the backup so that it
// does. A set changed by another add-on after a finished installation is kept
// without that promise.
TEST(KilledInstallation, TheUninstallSaysThatInstallingAgainRestoresTheGameAndItDoes) {
  struct Case {
    const char* name;
    bool killed;
    bool silent;
    bool promised;
  };
  const Case cases[] = {
      {"ended before its script, silent uninstall", true, true, true},
      {"ended before its script, uninstall with a box", true, false, true},
      {"finished, a header changed since", false, false, false},
  };
  const std::string reinstall = "install the add-on again, let its refresh script run to its end, then uninstall it";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    const std::vector<std::string> set = [] {
      std::vector<std::string> files;
      for (const std::string& file : installer::RosterSetFiles()) files.push_back(Normal(Game(file)));
      return files;
    }();
    if (c.killed) {
      installer_test::FakeView view;
      view.folder = kGame;
      for (std::string_view file : installer::kPayloadFiles) view.payload.emplace_back(file);
      // The window started the script and the process went before it ended:
      // the script got half way through the headers after the database.
      installer::Installation(std::string("https://example.org/morvu")).Run(view, machine.services);
      for (std::size_t i = 1; i < set.size() / 2; ++i) machine.services.files[set[i]] = Text("half refreshed");
    } else {
      ASSERT_EQ(machine.Install(), ExitCode::kSuccess);
      machine.services.files[Normal(Game("gamedata\\players.bh"))] = Text("another add-on's header");
    }
    const auto set_now = [&] {
      std::map<std::string, std::optional<Bytes>> now;
      for (const std::string& file : set) now[file] = machine.services.ReadWholeFile(file);
      return now;
    };
    const auto kept = set_now();
    EXPECT_EQ(installer::Uninstall(c.silent, machine.services, machine.log), ExitCode::kChangedFilesKept);
    EXPECT_EQ(set_now(), kept);
    EXPECT_FALSE(machine.services.FileExists(Game("genbhnhl.exe")));
    EXPECT_EQ(machine.services.files[Normal(Game("db.viv"))], Text("game's own db.viv"));
    EXPECT_EQ(machine.Logged("installing again and then uninstalling restores the game"), c.promised);
    const auto box = std::find_if(machine.services.log.begin(), machine.services.log.end(), [](const std::string& s) {
      return s.rfind("box NHL 09 MORVU ROSTER 2022-2023: ", 0) == 0;
    });
    if (!c.silent) {
      ASSERT_NE(box, machine.services.log.end());
      EXPECT_EQ(box->find(reinstall) != std::string::npos, c.promised) << *box;
    }
    if (!c.promised) continue;

    // And so it does: installed again with the script run to its end, then
    // uninstalled, the folders are as they were before the first installation.
    EXPECT_EQ(machine.Install(), ExitCode::kSuccess);
    EXPECT_EQ(installer::Uninstall(true, machine.services, machine.log), ExitCode::kSuccess);
    EXPECT_EQ(machine.Folders(), machine.before);
    EXPECT_TRUE(machine.services.FilesUnder(kRoot).empty());
  }
}

// The window and /SILENT run one list of steps: the same files made, backed
// up, written and moved, in the same order, and the same entry, the window
// adding only its boxes, its page and its message pump.
TEST(InstallationSteps, TheWindowAndTheSilentModeRunTheSameSteps) {
  // Up to the script's start: the window records what the script left once
  // its window has closed.
  const auto steps = [](const Machine& m) {
    std::vector<std::string> kept;
    for (const std::string& step : m.services.log) {
      if (step.rfind("start ", 0) == 0 || step.rfind("run ", 0) == 0) break;
      if (step.rfind("create ", 0) == 0 || step.rfind("move ", 0) == 0 || step.rfind("register ", 0) == 0)
        kept.push_back(step);
    }
    return kept;
  };
  const auto logged = [](const Machine& m) {
    std::vector<std::string> kept;
    for (const std::string& line : m.lines)
      if (line.find(" wrote ") != std::string::npos || line.find(" Backed up ") != std::string::npos ||
          line.find(" Not there before ") != std::string::npos || line.find(" registered ") != std::string::npos ||
          line.find(" started ") != std::string::npos)
        kept.push_back(line);
    return kept;
  };
  Machine window, silent;
  std::vector<installer::InstallOutcome> outcomes;
  for (auto [front, machine] : {std::pair{installer::Front::kWindow, &window}, std::pair{installer::Front::kSilent, &silent}}) {
    installer_test::FakeView view;
    view.folder = kGame;
    for (std::string_view file : installer::kPayloadFiles) view.payload.emplace_back(file);
    outcomes.push_back(installer::RunInstallation(front, view, machine->services, machine->log));
  }
  for (const installer::InstallOutcome& outcome : outcomes) {
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.reached, installer::kInstallSteps.back());
    EXPECT_EQ(outcome.code, ExitCode::kSuccess);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.installed_bytes, outcomes[0].installed_bytes);
    EXPECT_EQ(outcome.script_files, outcomes[0].script_files);
  }
  // The window's script started in its window, to be waited for later; the
  // silent one run to its end.
  EXPECT_TRUE(outcomes[0].script_started && outcomes[0].script);
  EXPECT_FALSE(outcomes[1].script_started);
  EXPECT_FALSE(steps(silent).empty());
  EXPECT_EQ(steps(window), steps(silent));
  EXPECT_EQ(logged(window), logged(silent));
  EXPECT_EQ(window.services.user_keys, silent.services.user_keys);
}

// A check before writing that finds something in the way ends the run with
// nothing written, and says what: with the window in a box, the folder box
// left for another choice; with /SILENT in the log, with code 12 (3 when the
// documents' NHL09 folder is what is missing).
TEST(InstallationSteps, ACheckBeforeWritingThatFailsWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> arrange;
    std::string path;  // the problem's
    ExitCode code;
  };
  const Case cases[] = {
      {"not the game's folder", [](Machine& m) { m.services.files.erase(Normal(Game("gamedata\\players.viv"))); },
       kGame, ExitCode::kCheckFailed},
      {"a preload archive held by the game",
       [](Machine& m) { m.services.held.insert(Normal(Game("preload\\czone.viv"))); }, Game("preload\\czone.viv"),
       ExitCode::kCheckFailed},
      {"no room on the drive", [](Machine& m) { m.services.free_space["C:"] = 10; }, "drive C:", ExitCode::kCheckFailed},
      {"no NHL09 folder",
       [](Machine& m) {
         m.services.files.erase(std::string(kNhl09) + "\\exhibition.exh");
         m.services.folders.erase(kNhl09);
       },
       kNhl09, ExitCode::kDocumentsFolderMissing},
  };
  for (const Case& c : cases) {
    for (const bool window : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (window ? ", window" : ", silent"));
      Machine machine;
      c.arrange(machine);
      const auto files = machine.services.files;
      const auto folders = machine.services.folders;
      installer_test::FakeView view;
      view.folder = kGame;
      for (std::string_view file : installer::kPayloadFiles) view.payload.emplace_back(file);
      if (window) {
        installer::Installation installation("https://example.org/morvu");
        installation.SetLog(&machine.log);
        EXPECT_NO_THROW(installation.Run(view, machine.services));
        EXPECT_EQ(view.folder, kGame);
        EXPECT_EQ(view.enabled_changes, (std::vector<bool>{false, true}));
        std::vector<std::string> boxes;
        for (const std::string& step : machine.services.log)
          if (step.rfind("box ", 0) == 0) boxes.push_back(step);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("box NHL 09 MORVU ROSTER 2022-2023: Nothing was changed: before writing anything, the "
                                 "installation found what would keep it from finishing.\n\n",
                                 0),
                  0u)
            << boxes[0];
        EXPECT_NE(boxes[0].find(c.path), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("choose another folder, then press OK again."), std::string::npos) << boxes[0];
      } else {
        EXPECT_EQ(machine.Install(), c.code);
        EXPECT_TRUE(machine.Logged("exit code " + std::to_string(installer::ToInt(c.code)) + ": "));
      }
      EXPECT_TRUE(machine.Logged("error: the check before writing found what would keep the installation from finishing:"));
      EXPECT_TRUE(machine.Logged(c.path));
      EXPECT_TRUE(machine.Logged("nothing was written"));
      EXPECT_EQ(machine.services.files, files);
      EXPECT_EQ(machine.services.folders, folders);
      EXPECT_TRUE(machine.services.user_keys.empty());
      EXPECT_EQ(machine.services.run_guards_held, 0);
    }
  }
}

// Once the refresh script has ended, the check after it decides: a refresh it
// finds incomplete gives code 6 even when the script ended with 0, each
// problem in the log, and with the window one box that names the first of
// them, the log and how to run the script again. The states after it are
// recorded either way, for the uninstall.
TEST(InstallationSteps, ARefreshTheCheckFindsIncompleteIsTold) {
  struct Case {
    const char* name;
    uint32_t script_exit;
    bool stale;  // an archive changed after the script made its copies
    ExitCode code;
  };
  const Case cases[] = {
      {"complete", 0, false, ExitCode::kSuccess},
      {"incomplete, the script ended well", 0, true, ExitCode::kScriptFailed},
      {"complete, the script ended with an error", 2, false, ExitCode::kScriptFailed},
  };
  for (const Case& c : cases) {
    for (const bool window : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (window ? ", window" : ", silent"));
      Machine machine;
      const auto refresh = machine.services.script_effect;
      machine.services.script_effect = [&] {
        refresh();
        if (c.stale)
          machine.services.files[Normal(Game("gamedata\\players.viv"))] = installer_test::StandInArchive("changed");
      };
      machine.services.script_exit = c.script_exit;
      machine.services.shell_script_exit = std::optional<uint32_t>(c.script_exit);
      machine.services.shell_script_effect = machine.services.script_effect;
      if (window) {
        installer_test::FakeView view;
        view.folder = kGame;
        for (std::string_view file : installer::kPayloadFiles) view.payload.emplace_back(file);
        installer::Installation installation("https://example.org/morvu");
        installation.SetLog(&machine.log, "C:\\install.log");
        installation.Run(view, machine.services);
        machine.services.log.clear();
        EXPECT_EQ(installation.AwaitScripts(machine.services, installer::kScriptWaitLimit), c.code);
        std::vector<std::string> boxes;
        for (const std::string& step : machine.services.log)
          if (step.rfind("box ", 0) == 0) boxes.push_back(step);
        ASSERT_EQ(boxes.size(), c.stale ? 1u : 0u);
        if (c.stale) {
          for (const std::string& part :
               {std::string("box NHL 09 MORVU ROSTER 2022-2023: The refresh of the game's archives did not complete"),
                Game("preload\\czone.viv"), std::string("The log C:\\install.log names every problem."),
                std::string("double-click BHimport23.bat in ") + kGame})
            EXPECT_NE(boxes[0].find(part), std::string::npos) << part << "\n" << boxes[0];
        }
      } else {
        EXPECT_EQ(machine.Install(), c.code);
      }
      EXPECT_EQ(machine.Logged("error: the refresh did not complete: "), c.stale);
      EXPECT_TRUE(machine.Logged("exit code " + std::to_string(installer::ToInt(c.code)) + ": "));
      const installer::BackupSet backup(machine.services, kRoot);
      for (const installer::ManifestEntry& entry : backup.entries()) {
        EXPECT_TRUE(entry.after_recorded) << entry.path;
      }
    }
  }
}

}  // namespace
