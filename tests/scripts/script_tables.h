#pragma once
// What the two batch scripts do to a game folder, as tables the tests check the
// folder against after a run. Paths are relative to the game folder, with the
// separators the scripts use.

#include <array>
#include <string_view>

#include <installer/refresh_files.h>

namespace script_tables {

// The refresh script's own files, from the one table the installer backs up.
using installer::kHeaderArchives;
using installer::kRefreshRebuilds;

// The refresh script's imports, from the one table the installer checks a
// refreshed folder against.
using Import = installer::RefreshImport;
using installer::kRefreshImports;

// The add-on installer's sections that import loose files: the archive that takes
// them, the loose files of the generated folder that go in, and where the
// regenerated header goes.
struct Section {
  std::string_view label;
  std::string_view archive;
  std::array<std::string_view, 3> loose;  // unused places empty
  std::array<Import, 3> headers;          // unused places with an empty archive
};

inline constexpr std::array<Section, 8> kAddonSections = {{
    {"JERSEYS", "gamedata\\jerseys.viv", {"letters_12345.fsh", "num12345.fsh", "uni12345.fsh"},
     {{{"preload\\czone.viv", "jerseys.bh", "gamedata\\jerseys.bh", true},
       {"preload\\gmisc.viv", "jerseys.bh", "gamedata\\jerseys.bh", true}}}},
    {"PREVIEW-JERSEYS", "fe\\jerapt.viv", {"JERS_123456.big"},
     {{{"preload\\fapt.viv", "jerapt.bh", "fe\\jerapt.bh", true}}}},
    {"ICES", "gamedata\\IceTxtrs.big", {"ICE_123.fsh", "crowd123.fsh", "puck_123.fsh"},
     {{{"preload\\gmisc.viv", "IceTxtrs.bh", "gamedata\\IceTxtrs.bh", true}}}},
    {"GOALIES", "gamedata\\goalies.viv", {"goalies_helm_12345.fsh", "goalies_pads_12345.fsh", "goalies_stick_12345.fsh"},
     {{{"preload\\czone.viv", "goalies.bh", "gamedata\\goalies.bh", false},
       {"preload\\czone.viv", "czonegoalies.bh", "preload\\czonegoalies.bh", true},
       {"preload\\gmisc.viv", "goalies.bh", "gamedata\\goalies.bh", true}}}},
    {"LOGOS", "fe\\tlogoapt.viv", {"LOGO_LRG_123456.big", "LOGO_MED_123456.big"},
     {{{"preload\\gmisc.viv", "tlogoapt.bh", "fe\\tlogoapt.bh", true},
       {"preload\\fapt.viv", "tlogoapt.bh", "fe\\tlogoapt.bh", true}}}},
    {"FACEPACKS", "fe\\portapt.viv", {"12345.big"},
     {{{"preload\\gmisc.viv", "portapt.bh", "fe\\portapt.bh", true},
       {"preload\\fapt.viv", "portapt.bh", "fe\\portapt.bh", true}}}},
    {"CYBERFACES", "gamedata\\faces.viv", {"FACE12345.fsh", "FACE12345.ebo"},
     {{{"preload\\czone.viv", "faces.bh", "gamedata\\faces.bh", true},
       {"preload\\gmisc.viv", "faces.bh", "gamedata\\faces.bh", true}}}},
    {"PLAYERS", "gamedata\\players.viv", {"sticks.fsh", "skates.fsh"},
     {{{"preload\\czone.viv", "players.bh", "gamedata\\players.bh", true},
       {"preload\\gmisc.viv", "players.bh", "gamedata\\players.bh", true}}}},
}};

// The add-on installer's labels, in the order the script takes them ("ROSTER"
// copies rather than imports, so it has no row above).
inline constexpr std::array<std::string_view, 10> kAddonLabels = {
    "JERSEYS", "PREVIEW-JERSEYS", "ICES", "GOALIES", "LOGOS", "FACEPACKS", "CYBERFACES", "ROSTER", "PLAYERS", "EXIT"};

}  // namespace script_tables
