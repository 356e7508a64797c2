#pragma once
// The files of the game folder that the refresh script (BHimport23.bat)
// rewrites: a header file beside each archive it reads, and the preload
// archives it rebuilds, with the imports that put the headers into them. Paths
// are relative to the game folder, with the separators the script uses. The
// installer backs these up before it starts the script and checks the header
// copies after it; the script tests check a refreshed folder against them.

#include <array>
#include <string>
#include <string_view>

namespace installer {

// The archives whose header files the refresh script regenerates, in its order.
inline constexpr std::array<std::string_view, 21> kHeaderArchives = {
    "gamedata\\players.viv", "gamedata\\faces.viv",  "gamedata\\IceTxtrs.big", "gamedata\\goalies.viv",
    "gamedata\\jerseys.viv", "gamedata\\fans.viv",   "gamedata\\nis.viv",      "fe\\tlogoapt.viv",
    "fe\\imageapt.viv",      "fe\\portapt.viv",      "fe\\gameapt.viv",        "fe\\cafeapt.viv",
    "fe\\comapt.viv",        "fe\\jerapt.viv",       "fe\\pnapt.viv",          "fe\\seasapt.viv",
    "fe\\local.viv",         "fe\\loadscr.viv",      "fe\\cz.viv",             "fe\\czj.viv",
    "db\\db.viv"};

// The preload archives that the refresh script rebuilds.
inline constexpr std::array<std::string_view, 8> kRefreshRebuilds = {
    "preload\\czone.viv", "preload\\gmisc.viv",    "preload\\fapt.viv",   "preload\\fmisc.viv",
    "preload\\gloadscr.viv", "preload\\faudio.viv", "preload\\gaudio.viv", "preload\\gaudiofa.viv"};

// One import of the refresh script: `ImpBIG /i archive entry source`, with
// "/c" when packed. Paths as the script writes them: the audio files' with
// forward slashes, the headers' with backslashes.
struct RefreshImport {
  std::string_view archive;
  std::string_view entry;
  std::string_view source;
  bool packed;
};

// The refresh script's imports, in its order.
inline constexpr std::array<RefreshImport, 39> kRefreshImports = {{
    {"preload\\faudio.viv", "audpbpe.idx", "audio/speech/audpbpe.idx", true},
    {"preload\\gaudio.viv", "audpbpe.idx", "audio/speech/audpbpe.idx", true},
    {"preload\\gaudiofa.viv", "audpbpe.idx", "audio/speech/audpbpe.idx", true},
    {"preload\\faudio.viv", "audrinke.idx", "audio/speech/audrinke.idx", true},
    {"preload\\gaudio.viv", "audrinke.idx", "audio/speech/audrinke.idx", true},
    {"preload\\gaudiofa.viv", "audrinke.idx", "audio/speech/audrinke.idx", true},
    {"preload\\czone.viv", "jerseys.bh", "gamedata\\jerseys.bh", true},
    {"preload\\czone.viv", "goalies.bh", "gamedata\\goalies.bh", false},
    {"preload\\czone.viv", "players.bh", "gamedata\\players.bh", true},
    {"preload\\czone.viv", "faces.bh", "gamedata\\faces.bh", true},
    {"preload\\czone.viv", "cz.bh", "fe\\cz.bh", true},
    {"preload\\czone.viv", "czj.bh", "fe\\czj.bh", false},
    {"preload\\gmisc.viv", "players.bh", "gamedata\\players.bh", true},
    {"preload\\gmisc.viv", "faces.bh", "gamedata\\faces.bh", true},
    {"preload\\gmisc.viv", "fans.bh", "gamedata\\fans.bh", true},
    {"preload\\gmisc.viv", "IceTxtrs.bh", "gamedata\\IceTxtrs.bh", true},
    {"preload\\gmisc.viv", "goalies.bh", "gamedata\\goalies.bh", true},
    {"preload\\gmisc.viv", "jerseys.bh", "gamedata\\jerseys.bh", true},
    {"preload\\gmisc.viv", "nis.bh", "gamedata\\nis.bh", true},
    {"preload\\gmisc.viv", "tlogoapt.bh", "fe\\tlogoapt.bh", true},
    {"preload\\gmisc.viv", "imageapt.bh", "fe\\imageapt.bh", true},
    {"preload\\gmisc.viv", "portapt.bh", "fe\\portapt.bh", true},
    {"preload\\gmisc.viv", "gameapt.bh", "fe\\gameapt.bh", true},
    {"preload\\gmisc.viv", "cafeapt.bh", "fe\\cafeapt.bh", true},
    {"preload\\fapt.viv", "imageapt.bh", "fe\\imageapt.bh", true},
    {"preload\\fapt.viv", "tlogoapt.bh", "fe\\tlogoapt.bh", true},
    {"preload\\fapt.viv", "portapt.bh", "fe\\portapt.bh", true},
    {"preload\\fapt.viv", "cafeapt.bh", "fe\\cafeapt.bh", true},
    {"preload\\fapt.viv", "comapt.bh", "fe\\comapt.bh", true},
    {"preload\\fapt.viv", "jerapt.bh", "fe\\jerapt.bh", true},
    {"preload\\fapt.viv", "pnapt.bh", "fe\\pnapt.bh", true},
    {"preload\\fapt.viv", "seasapt.bh", "fe\\seasapt.bh", true},
    {"preload\\fapt.viv", "db.bh", "db\\db.bh", true},
    {"preload\\fmisc.viv", "local.bh", "fe\\local.bh", true},
    {"preload\\gloadscr.viv", "loadscr.bh", "fe\\loadscr.bh", true},
    {"preload\\gaudio.viv", "streams.dat", "audio/streams/streams.dat", true},
    {"preload\\gaudio.viv", "sfx.abk", "audio/sfx/RAM/sfx.abk", true},
    {"preload\\faudio.viv", "streams.dat", "audio/streams/streams.dat", true},
    {"preload\\gaudiofa.viv", "streams.dat", "audio/streams/streams.dat", true},
}};

// The archives of the localization files, which a game without them lacks:
// the script's headers of these two then fail, and nothing else needs them.
inline constexpr std::array<std::string_view, 2> kLocalizationArchives = {"fe\\cz.viv", "fe\\czj.viv"};

// The game's roster database: the script reads it for its header file, and the
// loose-file script replaces it with a roster placed in the game folder.
inline constexpr std::string_view kRosterDatabase = "db\\db.viv";

// The files that must match one another for the game to read its data: the
// roster database, every header file and the preload archives holding copies
// of those headers. Restoring some of them and not the others leaves a game
// whose preload copies describe archives that are no longer there.
inline constexpr std::size_t kRosterSetSize = 1 + kHeaderArchives.size() + kRefreshRebuilds.size();

// The header file the script writes for an archive: the same name with the
// extension ".bh" ("fe\local.viv" gives "fe\local.bh").
inline std::string HeaderFileOf(std::string_view archive) {
  const std::size_t dot = archive.rfind('.');
  const std::size_t slash = archive.find_last_of("\\/");
  const bool has_extension = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(has_extension ? archive.substr(0, dot) : archive) + ".bh";
}

// The files of the roster set, relative to the game folder: the database,
// then the header files, then the preload archives.
inline std::array<std::string, kRosterSetSize> RosterSetFiles() {
  std::array<std::string, kRosterSetSize> files;
  std::size_t at = 0;
  files[at++] = std::string(kRosterDatabase);
  for (std::string_view archive : kHeaderArchives) files[at++] = HeaderFileOf(archive);
  for (std::string_view archive : kRefreshRebuilds) files[at++] = std::string(archive);
  return files;
}

}  // namespace installer
