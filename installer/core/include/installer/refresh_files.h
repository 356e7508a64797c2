#pragma once
// The files of the game folder that the refresh script (BHimport23.bat)
// rewrites: a header file beside each archive it reads, and the preload
// archives it rebuilds. Paths are relative to the game folder, with the
// separators the script uses. The installer backs these up before it starts
// the script; the script tests check a refreshed folder against them.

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
