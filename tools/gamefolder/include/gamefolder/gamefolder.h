#pragma once
// A synthetic game folder with the layout that the two batch scripts address: the
// 21 archives whose headers the refresh script regenerates (gamedata, fe, db), the
// preload archives that carry copies of those headers, the audio files of the
// audio pack, and on request the loose add-on files a player drops into the folder.
//
// The archives are real BIG archives with a few small entries each, laid out the
// way the game's own files are and ours never are: tables out of name order, data
// at odd offsets with holes between, packed and unpacked entries, the database
// archive with its big-endian length field, and preload\gmisc.viv packed as a
// whole. Everything is generated from fixed seeds, so two folders made by the same
// build are byte-identical.

#include <string>
#include <string_view>
#include <vector>

namespace gamefolder {

struct Options {
  // Also write the loose add-on files: one or more of every kind that the add-on
  // installer script handles, and three that it must leave where they are (see
  // kKeptLooseFiles).
  bool loose_files = false;
};

// The loose files that the add-on installer script cannot install: an already packed
// picture (packing it again fails), and a logo size and a goalie part that no import
// form takes. (A name that is merely too long for a form is no such case: where
// the file system keeps short 8.3 names, and under Wine, the command processor
// also matches those, so "uni123456.fsh" fits "uni?????.fsh" as "UNI123~1.FSH".)
inline constexpr std::string_view kKeptLooseFiles[] = {"FACE54321.fsh", "LOGO_SML_123456.big",
                                                        "goalies_mask_12345.fsh"};

// Writes the folder under `root` (created if missing; files already there are
// replaced). False, with `error` naming the file, when something cannot be written.
bool Generate(const std::string& root, const Options& options, std::string& error);

// The loose files that Generate writes with loose_files set, relative to the root.
std::vector<std::string> LooseFileNames();

}  // namespace gamefolder
