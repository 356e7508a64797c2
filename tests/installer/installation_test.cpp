#include <installer/installation.h>
#include <installer/payload_catalogue.h>

#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using installer::Installation;
using installer::PlatformError;
using installer::RegistryView;
using installer_test::Bytes;
using installer_test::FakeServices;
using installer_test::FakeView;

constexpr const char* kUrl = "https://example.org/morvu";
constexpr const char* kGame = "C:\\Games\\NHL 09";
constexpr const char* kDocs = "C:\\users\\me\\Documents\\";

// A machine where everything is in place: the game folder, the documents
// NHL09 folder, and one resource per payload file, each of its own size.
struct Machine {
  FakeServices services;
  FakeView view;
  Installation installation{kUrl};

  Machine() {
    services.folders = {kGame, "C:\\users\\me\\Documents", "C:\\users\\me\\Documents\\NHL09"};
    services.documents = kDocs;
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
  bool Logged(const std::string& line) const {
    return std::find(services.log.begin(), services.log.end(), line) != services.log.end();
  }
};

TEST(Installation, WritesEveryFileThenStartsTheScriptThanksAndOpensThePage) {
  Machine m;
  m.installation.Run(m.view, m.services);

  ASSERT_EQ(m.services.files.size(), 8u);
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

  const std::vector<std::string> tail(m.services.log.end() - 4, m.services.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"cd C:\\Games\\NHL 09", "start BHimport23.bat",
                                            "box Thank you: Thanks for Addons install - Morvu Addons",
                                            std::string("open ") + kUrl}));
  // Messages are processed after every file.
  EXPECT_EQ(std::count(m.services.log.begin(), m.services.log.end(), "messages"), 8);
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
    m.installation.Run(m.view, m.services);
    EXPECT_EQ(m.services.log, std::vector<std::string>{box}) << folder;
    EXPECT_TRUE(m.services.files.empty());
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

// A failure of the system stops the run where it happens: what was written
// stays, nothing after it is written or started, and the button works again.
TEST(Installation, StopsAtTheFirstFailureOfTheSystem) {
  struct Case {
    std::string name;
    std::function<void(Machine&)> arrange;
    std::size_t files_written;
    std::string error_part;
  };
  const Case cases[] = {
      {"no NHL09 folder", [](Machine& m) { m.services.folders.erase("C:\\users\\me\\Documents\\NHL09"); }, 3,
       "NHL09\\exhibition.exh"},
      {"missing resource", [](Machine& m) { m.services.resources.erase("GFXPAK"); }, 6, "\"GFXPAK\""},
      {"disk full", [](Machine& m) { m.services.write_limit = 20; }, 2, "write"},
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
    EXPECT_EQ(m.services.files.size(), c.files_written) << c.name;
    EXPECT_FALSE(m.Logged("start BHimport23.bat")) << c.name;
    EXPECT_TRUE(m.Boxes().empty()) << c.name;
    EXPECT_FALSE(m.installation.running()) << c.name;
    EXPECT_EQ(m.view.enabled_changes, (std::vector<bool>{false, true})) << c.name;
  }
}

TEST(Installation, AFailedWriteLeavesThePartOfTheFileWritten) {
  Machine m;
  m.services.write_limit = 20;  // the first resource holds 17 bytes, the second 24
  EXPECT_THROW(m.installation.Run(m.view, m.services), PlatformError);
  EXPECT_EQ(m.services.files["C:\\Games\\NHL 09\\BHimport23.bat"].size(), 20u);
}

TEST(Installation, AFolderRemovedDuringExtractionIsReportedAndNothingStarts) {
  Machine m;
  m.services.on_create = [&] {
    if (m.services.files.size() == 8) m.services.folders.erase(kGame);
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
  m.services.on_create = [&] { m.view.folder = "D:\\Other"; };  // the user edits the field meanwhile
  m.installation.Run(m.view, m.services);
  EXPECT_TRUE(m.Logged("create C:\\Games\\NHL 09\\addon_installer23.bat"));
  EXPECT_TRUE(m.Logged("create D:\\Other\\BHimport23.bat"));
  EXPECT_TRUE(m.Logged("cd D:\\Other"));
}

TEST(Installation, AClickDuringTheRunDoesNotStartASecondOne) {
  Machine m;
  int nested = 0;
  m.services.on_process_messages = [&] {
    ++nested;
    m.installation.Run(m.view, m.services);
  };
  m.installation.Run(m.view, m.services);
  EXPECT_EQ(nested, 8);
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
