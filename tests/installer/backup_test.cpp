#include <installer/backup.h>
#include <installer/installation.h>
#include <installer/payload_catalogue.h>
#include <installer/refresh_files.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fakes.h"
#include "stand_in_game.h"

namespace {

using installer::BackupError;
using installer::BackupSet;
using installer::Decision;
using installer::Installation;
using installer::PlatformError;
using installer_test::Bytes;
using installer_test::FakeServices;
using installer_test::FakeView;
using installer_test::Game;
using installer_test::kAppData;
using installer_test::kDocs;
using installer_test::kGame;
using installer_test::kNhl09;
using installer_test::kRoot;
using installer_test::Text;

// A game folder as a player has it: the game's own db.viv, some of the header
// files and preload archives the refresh script rewrites, a file of the game
// the installation never touches, and a roster save of the player's own.
struct GameMachine {
  FakeServices services;
  FakeView view;
  Installation installation{"https://example.org/morvu"};
  int refreshes = 0;

  GameMachine() {
    services.folders = {kGame,          Game("gamedata"), Game("fe"), Game("db"), Game("preload"),
                        "C:\\users\\me\\Documents", kNhl09, kAppData};
    installer_test::PutGameArchives(services, kGame);
    services.documents = kDocs;
    services.local_app_data = std::string(kAppData) + "\\";
    // Started from its copy for uninstalling, as the entry's command starts it:
    // the installer leaves no copy of its own beside the backup.
    services.program = std::string(kRoot) + "\\InstallMorvu_Rosters.exe";
    view.folder = kGame;
    for (std::string_view file : installer::kPayloadFiles) view.payload.emplace_back(file);
    SetPayload("first");
    for (const char* file : {"db.viv", "db\\db.viv", "nhl2009.exe", "gamedata\\players.bh", "fe\\local.bh",
                             "preload\\czone.viv", "preload\\gaudio.viv"})
      services.files[Game(file)] = Text(std::string("game's own ") + file);
    services.files[std::string(kNhl09) + "\\exhibition.exh"] = Text("the player's own roster");
  }

  // The add-on's files, different for each release.
  void SetPayload(const std::string& release) {
    for (std::string_view file : installer::kPayloadFiles)
      services.resources[installer::ResourceName(file)] = Text(release + " release of " + std::string(file));
  }

  // What the refresh script does: rewrites every header file and preload
  // archive, making those that were missing; it only reads the database.
  void Refresh() {
    ++refreshes;
    for (const installer::TrackedFile& file : installer::InstallationFiles(kGame, kDocs, view.payload))
      if (!file.written_by_installer && file.path != Game(std::string(installer::kRosterDatabase)))
        services.files[installer_test::Normal(file.path)] = Text("refresh " + std::to_string(refreshes));
  }

  // A whole installation: the files written, the script run to its end, and
  // the state after recorded.
  void Install() {
    installation.Run(view, services);
    Refresh();
    BackupSet(services, kRoot).RecordAfterAll();
  }

  bool Uninstall(const std::function<Decision(const std::string&)>& decide) {
    BackupSet backup(services, kRoot);
    return backup.Uninstall(decide);
  }
};

Decision NeverAsked(const std::string& path) {
  ADD_FAILURE() << "asked about " << path;
  return Decision::Restore;
}

TEST(Backup, InstallThenUninstallGivesTheFoldersBackByteForByte) {
  GameMachine m;
  const auto files = m.services.files;
  const auto folders = m.services.folders;
  m.Install();
  ASSERT_NE(m.services.files, files);
  ASSERT_TRUE(m.services.FileExists(std::string(kRoot) + "\\backup\\manifest.txt"));
  // The game's originals are kept under names that say where they came from.
  EXPECT_EQ(m.services.files[std::string(kRoot) + "\\backup\\game\\gamedata\\players.bh"],
            Text("game's own gamedata\\players.bh"));
  EXPECT_EQ(m.services.files[std::string(kRoot) + "\\backup\\documents\\exhibition.exh"],
            Text("the player's own roster"));

  EXPECT_TRUE(m.Uninstall(NeverAsked));
  // Every file as it was, the add-on's and the script's new files gone, and
  // the backup gone with its folders: nothing new anywhere.
  EXPECT_EQ(m.services.files, files);
  EXPECT_EQ(m.services.folders, folders);
}

TEST(Backup, ASecondInstallationKeepsTheFirstOnesOriginals) {
  GameMachine m;
  const auto files = m.services.files;
  m.Install();
  const std::vector<installer::ManifestEntry> first = BackupSet(m.services, kRoot).entries();
  m.SetPayload("second");
  m.Install();
  EXPECT_EQ(m.services.files[Game("db.viv")], Text("second release of db.viv"));

  // The manifest still says what the game had: the add-on's own files were not
  // taken for originals.
  const std::vector<installer::ManifestEntry> second = BackupSet(m.services, kRoot).entries();
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(second[i].path, first[i].path);
    EXPECT_EQ(second[i].before, first[i].before) << first[i].path;
  }
  EXPECT_TRUE(m.Uninstall(NeverAsked));
  EXPECT_EQ(m.services.files, files);
}

// Another mod changed a file after the installation: uninstall asks, and
// whatever the answer, both the changed file and the original survive.
TEST(Backup, AFileChangedAfterTheInstallationIsNeverLost) {
  const std::string kept = std::string(kRoot) + "\\kept\\game\\";
  struct Case {
    std::string name;
    Decision decision;
    bool kept_before;  // an earlier uninstallation left a kept db.viv
    Bytes in_game;
    std::string kept_as;
    Bytes kept_bytes;
  };
  const Case cases[] = {
      {"keep", Decision::Keep, false, Text("another mod's db.viv"), "db.viv", Text("game's own db.viv")},
      {"restore", Decision::Restore, false, Text("game's own db.viv"), "db.viv", Text("another mod's db.viv")},
      {"restore beside an earlier kept copy", Decision::Restore, true, Text("game's own db.viv"), "db (2).viv",
       Text("another mod's db.viv")},
  };
  for (const Case& c : cases) {
    GameMachine m;
    m.Install();
    m.services.files[Game("db.viv")] = Text("another mod's db.viv");
    if (c.kept_before) {
      m.services.CreateFolders(kept);
      m.services.files[kept + "db.viv"] = Text("kept long ago");
    }
    std::vector<std::string> asked;
    EXPECT_TRUE(m.Uninstall([&](const std::string& path) {
      asked.push_back(path);
      return c.decision;
    })) << c.name;

    EXPECT_EQ(asked, std::vector<std::string>{Game("db.viv")}) << c.name;
    EXPECT_EQ(m.services.files[Game("db.viv")], c.in_game) << c.name;
    EXPECT_EQ(m.services.files[kept + c.kept_as], c.kept_bytes) << c.name;
    if (c.kept_before) {
      EXPECT_EQ(m.services.files[kept + "db.viv"], Text("kept long ago"));
    }
    // The rest is as before, and the backup is gone; the kept folder stays.
    EXPECT_EQ(m.services.files[Game("preload\\czone.viv")], Text("game's own preload\\czone.viv")) << c.name;
    EXPECT_FALSE(m.services.FileExists(Game("genbhnhl.exe"))) << c.name;
    EXPECT_FALSE(m.services.FolderExists(std::string(kRoot) + "\\backup")) << c.name;
    EXPECT_EQ(m.services.FilesUnder(kRoot).size(), c.kept_before ? 2u : 1u) << c.name;
  }
}

// The roster database, the header files and the preload archives are one set:
// restored whole, or, when any of them changed after the installation or what
// the refresh script left is not known, kept whole as it is, never asked
// about. The payload outside the set keeps its own rule.
TEST(Backup, TheRosterSetIsRestoredOrKeptAsOne) {
  const std::string kept = std::string(kRoot) + "\\kept\\game\\";
  struct Case {
    std::string name;
    std::function<void(GameMachine&)> arrange;  // after the installation's files are written
    std::vector<std::string> reasons;           // the set's files that keep it, relative; empty: restored
    std::string why;
    std::vector<std::string> asked;             // relative
  };
  std::vector<std::string> script_files;
  for (const std::string& file : installer::RosterSetFiles())
    if (file != installer::kRosterDatabase) script_files.push_back(file);
  const Case cases[] = {
      {"nothing changed", [](GameMachine& m) { m.Refresh(), BackupSet(m.services, kRoot).RecordAfterAll(); }, {}, "", {}},
      {"a header changed",
       [](GameMachine& m) {
         m.Refresh();
         BackupSet(m.services, kRoot).RecordAfterAll();
         m.services.files[Game("gamedata\\players.bh")] = Text("another add-on's header");
       },
       {"gamedata\\players.bh"}, "changed since the installation", {}},
      {"the database replaced by the loose-file script",
       [](GameMachine& m) {
         m.Refresh();
         BackupSet(m.services, kRoot).RecordAfterAll();
         m.services.files[Game("db\\db.viv")] = Text("the add-on's roster");
         m.services.files[Game("preload\\fapt.viv")] = Text("fapt with the add-on's header");
       },
       {"db\\db.viv", "preload\\fapt.viv"}, "changed since the installation", {}},
      {"the script's end never waited for", [](GameMachine& m) { m.Refresh(); }, script_files, "unknown", {}},
      {"an old manifest that never recorded the script's files",
       [](GameMachine& m) {
         m.Refresh();
         BackupSet backup(m.services, kRoot);
         std::vector<installer::ManifestEntry> entries = backup.entries();
         for (auto& e : entries) e.after_unknown = false;  // "?", as the first version wrote it
         m.services.files[std::string(kRoot) + "\\backup\\manifest.txt"] = Text(installer::FormatManifest(entries));
       },
       script_files, "unknown", {}},
      {"a payload file outside the set changed",
       [](GameMachine& m) {
         m.Refresh();
         BackupSet(m.services, kRoot).RecordAfterAll();
         m.services.files[Game("genbhnhl.exe")] = Text("another genbhnhl");
       },
       {}, "", {"genbhnhl.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameMachine m;
    const auto files = m.services.files;
    m.installation.Run(m.view, m.services);
    c.arrange(m);
    const auto installed = m.services.files;
    BackupSet backup(m.services, kRoot);
    std::vector<std::string> asked;
    EXPECT_TRUE(backup.Uninstall([&](const std::string& path) {
      asked.push_back(path.substr(std::string(kGame).size() + 1));
      return Decision::Keep;
    }));
    EXPECT_EQ(asked, c.asked);
    for (const std::string& file : installer::RosterSetFiles()) {
      const auto now = m.services.ReadWholeFile(Game(file));
      const auto expected = c.reasons.empty() ? files : installed;
      const auto was = expected.find(Game(file));
      EXPECT_EQ(now, was == expected.end() ? std::nullopt : std::optional<Bytes>(was->second)) << file;
    }
    // Outside the set, the payload is gone whatever happened to the set.
    EXPECT_EQ(m.services.files[Game("db.viv")], Text("game's own db.viv"));
    EXPECT_EQ(m.services.FileExists(Game("genbhnhl.exe")), !c.asked.empty());
    if (c.reasons.empty()) {
      EXPECT_TRUE(backup.kept_sets().empty());
      EXPECT_EQ(m.services.files.count(kept + "preload\\czone.viv"), 0u);
    } else {
      ASSERT_EQ(backup.kept_sets().size(), 1u);
      const installer::KeptSet& set = backup.kept_sets()[0];
      EXPECT_EQ(set.game_folder, kGame);
      std::vector<std::string> reasons;
      for (const auto& reason : set.reasons) {
        reasons.push_back(reason.path.substr(std::string(kGame).size() + 1));
        EXPECT_NE(reason.why.find(c.why), std::string::npos) << reason.why;
      }
      std::sort(reasons.begin(), reasons.end());
      std::vector<std::string> expected = c.reasons;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(reasons, expected);
      // The originals of what the set holds changed are kept, never lost: in
      // the kept folder, or, when only the refresh script's result is not
      // known, in the backup, for the next installation to run the script to
      // its end and its uninstall to restore the set.
      const bool reinstall = c.why == "unknown";
      EXPECT_EQ(set.restored_by_reinstall, reinstall);
      const std::string originals = reinstall ? std::string(kRoot) + "\\backup\\game\\" : kept;
      EXPECT_EQ(m.services.files[originals + "preload\\czone.viv"], Text("game's own preload\\czone.viv"));
      EXPECT_EQ(m.services.files.count(originals + "gamedata\\faces.bh"), 0u);  // there was none
      EXPECT_EQ(BackupSet(m.services, kRoot).HasManifest(), reinstall);
    }
    EXPECT_EQ(m.services.FolderExists(std::string(kRoot) + "\\backup"), c.why == "unknown");
    if (c.reasons.empty() && c.asked.empty()) {
      EXPECT_EQ(m.services.files, files);
    }
  }
}

// A failure while the payload is written leaves the folders exactly as they
// were before this installation: the game's files after a first one, the
// first installation's after a second one, whose backup stays as it was.
TEST(Backup, AFailedInstallationIsRolledBack) {
  struct Case {
    std::string name;
    std::function<void(GameMachine&)> arrange;
    std::string error_part;
  };
  // What the check before writing cannot see: it happens while the payload
  // is written.
  const auto while_writing = [](GameMachine& m, std::function<void()> happen) {
    m.services.on_create = [&m, happen] {
      if (m.services.files.count(Game("addon_installer23.bat"))) happen();
    };
  };
  const Case cases[] = {
      {"documents folder removed",
       [&](GameMachine& m) {
         m.services.files.erase(std::string(kNhl09) + "\\exhibition.exh");
         while_writing(m, [&m] { m.services.folders.erase(kNhl09); });
       },
       "NHL09\\exhibition.exh\": The system cannot find the path specified"},
      {"a file that cannot be written",
       [&](GameMachine& m) { while_writing(m, [&m] { m.services.read_only.insert(Game("genbhnhl.exe")); }); },
       "genbhnhl.exe\": Access is denied"},
      {"full disk",
       [](GameMachine& m) {
         // The third file: room for what it held before, not for the new release.
         m.services.write_limit = 23;
         m.services.write_limit_under = Game("db.viv");
       },
       "Stream write error"},
  };
  for (bool second : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = c.name + (second ? ", second installation" : "");
      GameMachine m;
      if (second) m.Install();
      m.SetPayload("second");
      c.arrange(m);
      const auto files = m.services.files;
      auto folders = m.services.folders;
      if (c.name == "documents folder removed") folders.erase(kNhl09);
      try {
        m.installation.Run(m.view, m.services);
        ADD_FAILURE() << name << ": no error";
      } catch (const PlatformError& e) {
        EXPECT_NE(std::string(e.what()).find(c.error_part), std::string::npos) << name << ": " << e.what();
      }
      EXPECT_EQ(m.services.files, files) << name;
      EXPECT_EQ(m.services.folders, folders) << name;
      EXPECT_EQ(std::count(m.services.log.begin(), m.services.log.end(), "start BHimport23.bat"), second ? 1 : 0)
          << name;
    }
  }
}

// A run that fails takes away only what it put into the backup itself: the
// originals an earlier installation keeps there, and a copy that a run ended
// part way left behind, stay byte for byte, and the folders it made go.
TEST(Backup, AFailedRunRemovesOnlyWhatItMade) {
  const std::string backup = std::string(kRoot) + "\\backup";
  struct Case {
    std::string name;
    bool installed_before;                       // a finished installation's backup is there
    std::function<void(GameMachine&)> arrange;  // makes the run fail
  };
  // A payload file that becomes read-only once the first is written, when the
  // check before writing has passed.
  const auto read_only_payload = [](GameMachine& m) {
    m.services.on_create = [&m] {
      if (m.services.files.count(Game("addon_installer23.bat"))) m.services.read_only.insert(Game("genbhnhl.exe"));
    };
  };
  const Case cases[] = {
      {"a second installation into the same folder", true, read_only_payload},
      {"a second installation into another folder", true,
       [&](GameMachine& m) {
         installer_test::PutGameArchives(m.services, "D:\\Other");
         m.services.on_create = [&m] {
           if (m.services.files.count("D:\\Other\\addon_installer23.bat"))
             m.services.read_only.insert("D:\\Other\\genbhnhl.exe");
         };
         m.view.folder = "D:\\Other";
       }},
      {"a first installation beside a copy of an ended run", false,
       [&](GameMachine& m) {
         m.services.CreateFolders(backup + "\\game");
         m.services.files[backup + "\\game\\db.viv"] = Text("left by a run that was ended");
         read_only_payload(m);
       }},
      {"a first installation whose backup volume fills up", false,
       [&](GameMachine& m) {
         m.services.write_limit = 30;  // the roster save's copy is the first that does not fit
         m.services.write_limit_under = kRoot;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameMachine m;
    if (c.installed_before) m.Install();
    c.arrange(m);
    const auto files = m.services.files;
    const auto folders = m.services.folders;
    EXPECT_THROW(m.installation.Run(m.view, m.services), PlatformError);
    EXPECT_EQ(m.services.files, files);
    EXPECT_EQ(m.services.folders, folders);
  }
}

TEST(Backup, TheManifestRecordsEachFilesStatesBeforeAndAfter) {
  GameMachine m;
  const Bytes fapt = m.services.files[Game("preload\\fapt.viv")];
  m.installation.Run(m.view, m.services);
  const std::string path = std::string(kRoot) + "\\backup\\manifest.txt";
  const auto lines_of = [&] {
    const Bytes& bytes = m.services.files[path];
    std::vector<std::string> lines;
    std::string text(bytes.begin(), bytes.end());
    for (std::size_t from = 0, at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
      lines.push_back(text.substr(from, at - from));
    return lines;
  };
  const auto line_of = [&](const std::vector<std::string>& lines, const std::string& file) {
    for (const std::string& line : lines)
      if (line.rfind(file + "\t", 0) == 0) return line;
    return std::string("no line for ") + file;
  };
  const auto state = [](const Bytes& bytes) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", installer::Crc32(bytes));
    return std::to_string(bytes.size()) + "\t" + crc;
  };

  std::vector<std::string> lines = lines_of();
  ASSERT_EQ(lines.size(), 1 + 8 + 30u);
  EXPECT_EQ(lines[0], "Morvu Roster backup manifest\t2");
  const Bytes own = Text("game's own db.viv");
  const Bytes db = m.services.resources["DB"];
  EXPECT_EQ(line_of(lines, Game("db.viv")), Game("db.viv") + "\tyes\t" + state(own) + "\t" + state(db) + "\tgame\\db.viv");
  EXPECT_EQ(line_of(lines, Game("genbhnhl.exe")),
            Game("genbhnhl.exe") + "\tno\t-\t-\t" + state(m.services.resources["GENBHNHL"]) + "\tgame\\genbhnhl.exe");
  // The documents path is written with one separator before NHL09; the
  // script's files, the script started, are not known until it has ended.
  EXPECT_EQ(line_of(lines, std::string(kNhl09) + "\\exhibition.exh"),
            std::string(kNhl09) + "\\exhibition.exh\tyes\t" + state(Text("the player's own roster")) + "\t" +
                state(m.services.resources["EXHIBITION"]) + "\tdocuments\\exhibition.exh");
  EXPECT_EQ(line_of(lines, Game("preload\\fapt.viv")),
            Game("preload\\fapt.viv") + "\tyes\t" + state(fapt) + "\tunknown\tunknown\tgame\\preload\\fapt.viv");
  EXPECT_EQ(line_of(lines, Game("gamedata\\faces.bh")),
            Game("gamedata\\faces.bh") + "\tno\t-\t-\tunknown\tunknown\tgame\\gamedata\\faces.bh");

  m.services.files.erase(Game("gamedata\\players.bh"));  // the script left it out
  BackupSet(m.services, kRoot).RecordAfterAll();
  lines = lines_of();
  EXPECT_EQ(line_of(lines, Game("gamedata\\players.bh")),
            Game("gamedata\\players.bh") + "\tyes\t" + state(Text("game's own gamedata\\players.bh")) +
                "\t-\t-\tgame\\gamedata\\players.bh");

  // What is written reads back the same.
  const BackupSet backup(m.services, kRoot);
  EXPECT_EQ(installer::FormatManifest(backup.entries()), std::string(m.services.files[path].begin(), m.services.files[path].end()));
}

TEST(Backup, Crc32OfTheUsualCheckText) {
  EXPECT_EQ(installer::Crc32(Text("123456789")), 0xCBF43926u);
  EXPECT_EQ(installer::Crc32({}), 0u);
}

// A damaged manifest is refused with a message that says where; it never
// leads to a file restored from, or removed by, what it says.
TEST(Backup, ADamagedManifestIsRefusedWithAClearMessage) {
  const std::string header = "Morvu Roster backup manifest\t1\r\n";
  const std::string good = "C:\\G\\db.viv\tyes\t3\t0000abcd\t4\t1234abcd\tgame\\db.viv\r\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "it is empty"},
      {"Morvu Roster backup manifest\t3\r\n" + good, "line 1: not a backup manifest of this installer"},
      {header + "C:\\G\\x\tno\t-\t-\tunknown\t?\tgame\\x\r\n", "the size after is not a number"},
      {header + "C:\\G\\db.viv\tyes\t3\t0000abcd\t4\t1234abcd\r\n", "line 2: 7 fields expected, 6 found"},
      {header + good + "C:\\G\\x\tmaybe\t-\t-\t?\t?\tgame\\x\r\n", "line 3: \"yes\" or \"no\" expected"},
      {header + "C:\\G\\x\tyes\t3x\t0000abcd\t?\t?\tgame\\x\r\n", "line 2: the size before is not a number"},
      {header + "C:\\G\\x\tyes\t3\tabcd\t?\t?\tgame\\x\r\n", "the checksum before is not eight hexadecimal digits"},
      {header + "C:\\G\\x\tno\t3\t0000abcd\t?\t?\tgame\\x\r\n", "does not agree with whether the file existed"},
      {header + "C:\\G\\x\tno\t-\t-\t-\tzz\tgame\\x\r\n", "the size after is not a number"},
      {header + "C:\\G\\x\tno\t-\t-\t?\t?\tgame\\..\\..\\x\r\n", "is not a relative path inside it"},
      {header + "C:\\G\\x\tno\t-\t-\t?\t?\tC:\\x\r\n", "is not a relative path inside it"},
      {header + "C:\\G\\x\tno\t-\t-\t?\t?\tundo\\game\\x\r\n", "is not a relative path inside it"},
      {header + good + "c:\\g\\DB.VIV\tno\t-\t-\t?\t?\tgame\\y\r\n", "line 3: the file is listed twice"},
      {header + "\r\n", "line 2: 7 fields expected, 1 found"},
  };
  const std::string where = std::string(kRoot) + "\\backup\\manifest.txt";
  for (const Case& c : cases) {
    GameMachine m;
    m.services.CreateFolders(std::string(kRoot) + "\\backup");
    m.services.files[where] = Text(c.text);
    const auto files = m.services.files;
    try {
      BackupSet backup(m.services, kRoot);
      ADD_FAILURE() << c.message << ": read";
    } catch (const BackupError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("The backup manifest \"" + where + "\" is damaged: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
    // An installation over it stops before anything is written.
    EXPECT_THROW(m.installation.Run(m.view, m.services), BackupError) << c.message;
    EXPECT_EQ(m.services.files, files) << c.message;
  }
  EXPECT_NO_THROW(installer::ParseManifest(header + good, where));
  EXPECT_NO_THROW(installer::ParseManifest(header, where));
  // Version 2 adds the state after that could not be waited for; the first
  // version's lines read the same in it.
  const std::string v2 = "Morvu Roster backup manifest\t2\r\n" + good + "C:\\G\\x\tno\t-\t-\tunknown\tunknown\tgame\\x\r\n";
  const std::vector<installer::ManifestEntry> read = installer::ParseManifest(v2, where);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_TRUE(read[0].after_recorded);
  EXPECT_FALSE(read[0].after_unknown);
  EXPECT_FALSE(read[1].after_recorded);
  EXPECT_TRUE(read[1].after_unknown);
  EXPECT_EQ(installer::FormatManifest(read), v2);
}

// The uninstall's plan, from the manifest and what is found of each file,
// before anything is touched: a payload file outside the roster set, and two
// files of the set, a header and a preload archive, in two game folders.
TEST(UninstallPlan, RestoresKeepsOrLeavesEachFileAsTheManifestAndTheFolderSay) {
  using installer::FileState;
  using installer::FoundFile;
  using installer::KeptSet;
  using installer::ManifestEntry;
  using Action = installer::UninstallAction;
  const FileState before{10, 0x1111}, after{20, 0x2222}, other{30, 0x3333};
  // A file found: in a state, missing, or not readable.
  const auto is = [](std::optional<FileState> state) { return FoundFile{state, false}; };
  const FoundFile unreadable{std::nullopt, true};
  const auto entry = [&](const std::string& path, bool recorded) {
    ManifestEntry e{path, before, recorded, recorded ? std::optional<FileState>(after) : std::nullopt, "game\\x", false};
    e.after_unknown = !recorded;
    return e;
  };
  const std::string payload = Game("gfxpak.exe"), header = Game("gamedata\\players.bh"),
                    preload = Game("preload\\czone.viv"), other_header = "D:\\Other\\gamedata\\players.bh";
  struct Case {
    std::string name;
    std::vector<bool> recorded;  // the state after recorded, per entry: payload, header, preload, other header
    std::vector<FoundFile> found;
    std::vector<Action> actions;
    std::vector<std::string> kept_because;  // the kept sets' reasons, in order
    std::vector<bool> by_reinstall;         // per kept set
  };
  const std::vector<bool> all = {true, true, true, true};
  const Case cases[] = {
      {"as the installation left everything", all, {is(after), is(after), is(after), is(after)},
       {Action::kRestore, Action::kRestore, Action::kRestore, Action::kRestore}, {}, {}},
      {"as before everywhere", all, {is(before), is(before), is(before), is(before)},
       {Action::kAsBefore, Action::kAsBefore, Action::kAsBefore, Action::kAsBefore}, {}, {}},
      {"the payload file changed since", all, {is(other), is(after), is(after), is(after)},
       {Action::kAsk, Action::kRestore, Action::kRestore, Action::kRestore}, {}, {}},
      {"the payload file never recorded", {false, true, true, true}, {is(std::nullopt), is(after), is(after), is(after)},
       {Action::kSetAsideAndRestore, Action::kRestore, Action::kRestore, Action::kRestore}, {}, {}},
      {"a header changed since", all, {is(after), is(other), is(after), is(after)},
       {Action::kRestore, Action::kKeepWithSet, Action::kKeepWithSet, Action::kRestore}, {header}, {false}},
      {"the script's work unknown", {true, false, false, true}, {is(after), is(other), is(before), is(after)},
       {Action::kRestore, Action::kLeaveInBackup, Action::kLeaveInBackup, Action::kRestore}, {header}, {true}},
      {"unknown, and another file changed since", {true, false, true, true}, {is(after), is(other), is(other), is(after)},
       {Action::kRestore, Action::kKeepWithSet, Action::kKeepWithSet, Action::kRestore}, {header, preload}, {false}},
      {"the script's work unknown but nothing of it done", {true, false, false, true},
       {is(after), is(before), is(before), is(after)},
       {Action::kRestore, Action::kAsBefore, Action::kAsBefore, Action::kRestore}, {}, {}},
      {"a file of the set unreadable", all, {is(after), unreadable, is(after), is(after)},
       {Action::kRestore, Action::kRetry, Action::kRetry, Action::kRestore}, {}, {}},
      {"both folders' sets kept", all, {is(after), is(other), is(after), is(other)},
       {Action::kRestore, Action::kKeepWithSet, Action::kKeepWithSet, Action::kKeepWithSet}, {header, other_header},
       {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ManifestEntry> entries = {entry(payload, c.recorded[0]), entry(header, c.recorded[1]),
                                                entry(preload, c.recorded[2]), entry(other_header, c.recorded[3])};
    const installer::UninstallPlan plan = installer::PlanUninstall(entries, c.found);
    EXPECT_EQ(plan.actions, c.actions);
    std::vector<std::string> because;
    std::vector<bool> by_reinstall;
    for (const KeptSet& set : plan.kept_sets) {
      for (const KeptSet::Reason& reason : set.reasons) because.push_back(reason.path);
      by_reinstall.push_back(set.restored_by_reinstall);
    }
    EXPECT_EQ(because, c.kept_because);
    EXPECT_EQ(by_reinstall, c.by_reinstall);
  }
}

}  // namespace
