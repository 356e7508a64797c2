#include <installer/backup.h>
#include <installer/installation.h>
#include <installer/payload_catalogue.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fakes.h"
#include "stand_in_game.h"

namespace {

using installer::Installation;
using installer::PlatformError;
using installer::RegistryView;
using installer_test::Bytes;
using installer_test::FakeServices;
using installer_test::FakeView;
using installer_test::kAppData;
using installer_test::kDocs;
using installer_test::kGame;
using installer_test::kNhl09;

constexpr const char* kUrl = "https://example.org/morvu";

// A machine where everything is in place: the game folder, the documents
// NHL09 folder, and one resource per payload file, each of its own size.
struct Machine {
  FakeServices services;
  FakeView view;
  Installation installation{kUrl};

  Machine() {
    services.folders = {kGame, "C:\\users\\me\\Documents", kNhl09, kAppData, "D:\\Downloads"};
    installer_test::PutGameArchives(services, kGame);
    services.files[services.program] = Bytes(64, 'M');  // the installer, copied for uninstalling
    services.documents = kDocs;
    services.local_app_data = std::string(kAppData) + "\\";
    view.folder = kGame;
    std::size_t size = 10;
    for (std::string_view file : installer::kPayloadFiles) {
      view.payload.emplace_back(file);
      Bytes bytes(size += 7);
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + size);
      services.resources[installer::ResourceName(file)] = bytes;
    }
  }

  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const std::string& line : services.log)
      if (line.rfind("box ", 0) == 0) boxes.push_back(line);
    return boxes;
  }
  // The documents' NHL09 folder goes away once the first payload file is
  // written: after the check before writing found it, as a player's cleaning
  // tool might take it.
  void LoseNhl09WhileWriting() {
    services.on_create = [this] {
      if (!Installed().empty()) services.folders.erase(kNhl09);
    };
  }
  bool Logged(const std::string& line) const {
    return std::find(services.log.begin(), services.log.end(), line) != services.log.end();
  }
  // The files in the game folder and the documents NHL09 folder, but the
  // game's own archives.
  std::map<std::string, Bytes> Installed() const {
    std::map<std::string, Bytes> files = services.FilesUnder(kGame);
    files.merge(services.FilesUnder(kNhl09));
    std::erase_if(files, [](const auto& file) { return installer_test::IsGameArchive(kGame, file.first); });
    return files;
  }
};

TEST(Installation, WritesEveryFileThenStartsTheScriptThanksAndOpensThePage) {
  Machine m;
  m.installation.Run(m.view, m.services);

  ASSERT_EQ(m.Installed().size(), 8u);
  for (std::string_view file : installer::kPayloadFiles) {
    const bool docs = file == "exhibition.exh" || file == "exhibition.exha.tdb";
    const std::string path =
        docs ? "C:\\users\\me\\Documents\\NHL09\\" + std::string(file) : std::string(kGame) + "\\" + std::string(file);
    ASSERT_TRUE(m.services.files.count(path)) << path;
    EXPECT_EQ(m.services.files[path], m.services.resources[installer::ResourceName(file)]) << file;
  }
  // The documents path keeps both backslashes, as plain concatenation gives them.
  EXPECT_TRUE(m.Logged("create C:\\users\\me\\Documents\\\\NHL09\\exhibition.exh"));
  EXPECT_EQ(m.view.progress_max, 7);
  EXPECT_EQ(m.view.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

  // The manifest saved between the two says the script's work is not known yet.
  std::vector<std::string> steps;
  for (const std::string& step : m.services.log)
    if (step.find("manifest.txt") == std::string::npos) steps.push_back(step);
  const std::vector<std::string> tail(steps.end() - 4, steps.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"cd C:\\Games\\NHL 09", "start BHimport23.bat",
                                            "box Thank you: Thanks for Addons install - Morvu Addons",
                                            std::string("open ") + kUrl}));
  // Messages are processed after every file written, and after every file
  // looked at for the backup.
  for (std::size_t i = 0; i + 1 < m.services.log.size(); ++i) {
    if (m.services.log[i].find(kGame) != std::string::npos && m.services.log[i].rfind("create ", 0) == 0) {
      EXPECT_EQ(m.services.log[i + 1], "messages") << m.services.log[i];
    }
  }
  const std::size_t tracked = installer::InstallationFiles(kGame, kDocs, m.view.payload).size();
  EXPECT_EQ(std::count(m.services.log.begin(), m.services.log.end(), "messages"), static_cast<long>(8 + tracked));
  EXPECT_EQ(m.view.enabled_changes, (std::vector<bool>{false, true}));
}

TEST(Installation, AMissingFolderWritesNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "box Warging: Directory  not exist!"},
      {"C:\\Games\\Elsewhere", "box Warging: Directory C:\\Games\\Elsewhere not exist!"},
      {"C:\\Games\\NHL 09\\nhl2009.exe", "box Warging: Directory C:\\Games\\NHL 09\\nhl2009.exe not exist!"},
  };
  for (const auto& [folder, box] : cases) {
    Machine m;
    m.view.folder = folder;
    const auto files = m.services.files;
    m.installation.Run(m.view, m.services);
    EXPECT_EQ(m.services.log, std::vector<std::string>{box}) << folder;
    EXPECT_EQ(m.services.files, files);
    EXPECT_EQ(m.view.enabled_changes, (std::vector<bool>{false, true}));
  }
}

TEST(Installation, ATrailingBackslashDoublesTheSeparator) {
  Machine m;
  m.view.folder = std::string(kGame) + "\\";
  m.installation.Run(m.view, m.services);
  EXPECT_TRUE(m.Logged("create C:\\Games\\NHL 09\\\\db.viv"));
  EXPECT_TRUE(m.services.files.count("C:\\Games\\NHL 09\\db.viv"));
  EXPECT_TRUE(m.Logged("start BHimport23.bat"));
}

TEST(Installation, ReplacesExistingLargerFiles) {
  Machine m;
  m.services.files["C:\\Games\\NHL 09\\db.viv"] = Bytes(100000, 0xEE);
  m.installation.Run(m.view, m.services);
  EXPECT_EQ(m.services.files["C:\\Games\\NHL 09\\db.viv"], m.services.resources["DB"]);
}

// A failure of the system stops the run where it happens: nothing after it is
// written or started, and the button works again. A failure while the payload
// is written takes back every file written (the folders here were empty).
TEST(Installation, StopsAtTheFirstFailureOfTheSystem) {
  struct Case {
    std::string name;
    std::function<void(Machine&)> arrange;
    std::size_t files_left;
    std::string error_part;
  };
  const Case cases[] = {
      {"NHL09 folder gone", [](Machine& m) { m.LoseNhl09WhileWriting(); }, 0, "NHL09\\exhibition.exh"},
      {"missing resource", [](Machine& m) { m.services.resources.erase("GFXPAK"); }, 0, "\"GFXPAK\""},
      {"disk full",
       [](Machine& m) {
         m.services.write_limit = 20;
         m.services.write_limit_under = kGame;
       },
       0, "write"},
      {"change of folder", [](Machine& m) { m.services.fail_change_folder = true; }, 8, "directory"},
  };
  for (const Case& c : cases) {
    Machine m;
    c.arrange(m);
    try {
      m.installation.Run(m.view, m.services);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error_part), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_EQ(m.Installed().size(), c.files_left) << c.name;
    EXPECT_FALSE(m.Logged("start BHimport23.bat")) << c.name;
    EXPECT_TRUE(m.Boxes().empty()) << c.name;
    EXPECT_FALSE(m.installation.running()) << c.name;
    EXPECT_EQ(m.view.enabled_changes, (std::vector<bool>{false, true})) << c.name;
  }
}

// The file cut short by the full disk is taken back with the others: the
// folders hold again exactly what they held, and the backup is gone with the
// folders it made.
TEST(Installation, AFailedWriteIsRolledBack) {
  Machine m;
  m.services.files["C:\\Games\\NHL 09\\db.viv"] = Bytes(40, 0xD0);
  m.services.files["C:\\Games\\NHL 09\\BHimport23.bat"] = Bytes(5, 'b');
  m.services.files["C:\\Games\\NHL 09\\nhl2009.exe"] = Bytes(3, 'x');
  const std::map<std::string, Bytes> before = m.services.files;
  const std::set<std::string> folders = m.services.folders;
  m.services.write_limit = 20;  // the first resource holds 17 bytes, the second 24
  m.services.write_limit_under = kGame;
  EXPECT_THROW(m.installation.Run(m.view, m.services), PlatformError);
  EXPECT_EQ(m.services.files, before);
  EXPECT_EQ(m.services.folders, folders);
  EXPECT_FALSE(m.Logged("start BHimport23.bat"));
}

// Once the application has reported the error: a run undone whole shows an
// empty progress bar again, and one that found no NHL09 folder in the
// documents then says that nothing changed and what to do. A run that left
// its files in place keeps its bar, and a good one is not followed up.
TEST(Installation, AFailureUndoneWholeIsFollowedUpAfterTheErrorReport) {
  struct Case {
    std::string name;
    std::function<void(Machine&)> arrange;
    bool throws;
    int last_position;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"NHL09 folder gone", [](Machine& m) { m.LoseNhl09WhileWriting(); }, true, 0,
       {"box NHL 09 MORVU ROSTER 2022-2023: Nothing was changed: the installation was undone.\n\n"
        "The roster save goes into the game's folder Documents\\NHL09 (C:\\users\\me\\Documents\\NHL09), which "
        "does not exist yet. NHL 09 creates it when it is first started: start the game once and close it, then run "
        "the installer again."}},
      {"disk full",
       [](Machine& m) {
         m.services.write_limit = 20;
         m.services.write_limit_under = kGame;
       },
       true, 0, {}},
      {"change of folder", [](Machine& m) { m.services.fail_change_folder = true; }, true, 7, {}},
      {"installed", [](Machine&) {}, false, 7, {"box Thank you: Thanks for Addons install - Morvu Addons"}},
  };
  for (const Case& c : cases) {
    Machine m;
    m.services.files["C:\\Games\\NHL 09\\BHimport23.bat"] = Bytes(5, 'b');
    c.arrange(m);
    const std::map<std::string, Bytes> before = m.services.files;
    bool thrown = false;
    try {
      m.installation.Run(m.view, m.services);
    } catch (const PlatformError&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, c.throws) << c.name;
    m.installation.FollowUpFailure(m.view, m.services);
    EXPECT_EQ(m.Boxes(), c.boxes) << c.name;
    ASSERT_FALSE(m.view.positions.empty()) << c.name;
    EXPECT_EQ(m.view.positions.back(), c.last_position) << c.name;
    if (c.last_position == 0) {
      EXPECT_EQ(m.services.files, before) << c.name;
    }
    // Told once: a later follow-up finds nothing to add.
    m.installation.FollowUpFailure(m.view, m.services);
    EXPECT_EQ(m.Boxes(), c.boxes) << c.name;
  }
}

TEST(Installation, AFolderRemovedDuringExtractionIsReportedAndNothingStarts) {
  Machine m;
  m.services.on_create = [&] {
    if (m.Installed().size() == 8) m.services.folders.erase(kGame);
  };
  m.installation.Run(m.view, m.services);
  EXPECT_EQ(m.Boxes(), std::vector<std::string>{"box Warging: Directory C:\\Games\\NHL 09 not exist!"});
  EXPECT_EQ(m.services.log.back(), "box Warging: Directory C:\\Games\\NHL 09 not exist!");
}

TEST(Installation, AFailedDocumentsLookupAddressesTheRootOfTheDrive) {
  Machine m;
  m.services.documents = "";
  m.services.folders.insert("\\NHL09");
  m.installation.Run(m.view, m.services);
  EXPECT_TRUE(m.Logged("create \\NHL09\\exhibition.exh"));
}

TEST(Installation, ReadsTheFolderAnewForEveryFile) {
  Machine m;
  m.services.folders.insert("D:\\Other");
  m.services.on_create = [&] {  // the user edits the field meanwhile
    if (!m.Installed().empty()) m.view.folder = "D:\\Other";
  };
  m.installation.Run(m.view, m.services);
  EXPECT_TRUE(m.Logged("create C:\\Games\\NHL 09\\addon_installer23.bat"));
  EXPECT_TRUE(m.Logged("create D:\\Other\\BHimport23.bat"));
  EXPECT_TRUE(m.Logged("cd D:\\Other"));
  // Both folders' files have their backup: what the script changes there too.
  const std::vector<installer::ManifestEntry> entries =
      installer::BackupSet(m.services, installer::UserDataFolder(m.services)).entries();
  for (const std::string path : {"C:\\Games\\NHL 09\\preload\\fapt.viv", "D:\\Other\\BHimport23.bat",
                                 "D:\\Other\\preload\\fapt.viv"}) {
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.path == path; })) << path;
  }
}

TEST(Installation, AClickDuringTheRunDoesNotStartASecondOne) {
  Machine m;
  int nested = 0;
  m.services.on_process_messages = [&] {
    ++nested;
    m.installation.Run(m.view, m.services);
  };
  m.installation.Run(m.view, m.services);
  // Once per file written and once per file looked at for the backup.
  EXPECT_EQ(nested, static_cast<int>(8 + installer::InstallationFiles(kGame, kDocs, m.view.payload).size()));
  EXPECT_EQ(std::count(m.services.log.begin(), m.services.log.end(), "start BHimport23.bat"), 1);
  EXPECT_EQ(m.view.enabled_changes, (std::vector<bool>{false, true}));

  // Once it is over, another click repeats the whole installation.
  m.services.on_process_messages = nullptr;
  m.installation.Run(m.view, m.services);
  EXPECT_EQ(std::count(m.services.log.begin(), m.services.log.end(), "start BHimport23.bat"), 2);
}

TEST(DetectGameFolder, ProposesTheRegisteredFolder) {
  const std::string key = installer::kAppPathsKey;
  struct Case {
    std::string name;
    std::optional<std::string> value;  // nullopt: no key
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "C:\\Program Files (x86)\\EA Sports\\NHL 09\\nhl2009.exe",
       "C:\\Program Files (x86)\\EA Sports\\NHL 09"},
      {"other letter case", "D:\\NHL 09\\NHL2009.EXE", "D:\\NHL 09\\NHL2009.EXE"},
      {"quoted", "\"D:\\NHL 09\\nhl2009.exe\"", "\"D:\\NHL 09\""},
      {"every occurrence", "D:\\nhl2009.exe\\x\\nhl2009.exe", "D:\\x"},
      {"no key", std::nullopt, "H:\\Origin\\NHL 09"},
  };
  for (const Case& c : cases) {
    FakeServices services;
    FakeView view;
    if (c.value) services.registry[{key, RegistryView::Default}] = *c.value;
    installer::DetectGameFolder(view, services);
    EXPECT_EQ(view.folder, c.expected) << c.name;
  }
}

TEST(DetectGameFolder, AKeyWithoutDefaultValueEmptiesTheField) {
  FakeServices services;
  FakeView view;
  services.keys_without_default.insert({installer::kAppPathsKey, RegistryView::Default});
  installer::DetectGameFolder(view, services);
  EXPECT_EQ(view.folder, "");
}

TEST(DetectGameFolder, FallsBackToThe32BitView) {
  FakeServices services;
  FakeView view;
  services.registry[{installer::kAppPathsKey, RegistryView::Bits32}] = "E:\\NHL 09\\nhl2009.exe";
  installer::DetectGameFolder(view, services);
  EXPECT_EQ(view.folder, "E:\\NHL 09");

  // The default view wins when both have the key.
  services.registry[{installer::kAppPathsKey, RegistryView::Default}] = "F:\\NHL\\nhl2009.exe";
  installer::DetectGameFolder(view, services);
  EXPECT_EQ(view.folder, "F:\\NHL");
}

}  // namespace
