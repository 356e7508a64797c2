#pragma once
// A synthetic game folder with the layout that the two batch scripts address: the
// 21 archives whose headers the refresh script regenerates (gamedata, fe, db), the
// preload archives that carry copies of those headers, the audio files of the
// audio pack, and on request the loose add-on files a player drops into the folder;
// and beside them sample pictures to try gfxpak's picture commands on.
//
// The archives are real BIG archives with a few small entries each, laid out the
// way the game's own files are and ours never are: tables out of name order, data
// at odd offsets with holes between, packed and unpacked entries, the database
// archive with its big-endian length field, and preload\gmisc.viv packed as a
// whole.
//
// Where the game has pictures, the entries are SHPI image packs of drawings made
// by code with gfxpak's own record and file writers: jerseys (DXT1 textures with
// mipmaps, as the game's), numbers and letters in gamedata\jerseys.viv, faces
// (textures too) in gamedata\faces.viv, goalie pads and helmet in
// gamedata\goalies.viv, the large and medium logo archives of fe\tlogoapt.viv
// and the portrait archives of fe\portapt.viv (src/pictures.h lists each image);
// the loose add-on files of those kinds hold pictures of another team. The other
// entries hold made-up bytes.
//
// The sample pictures (kSamplePictures) lie in a folder of their own, which neither
// batch script addresses: a BIG archive of two SHPI image packs. "team.fsh", packed
// as the game's are, holds a 64 x 64 red jersey "home" in DXT1 and a 32 x 32 puck
// "puck" in DXT5, both with mipmaps; "logo.fsh", unpacked, a 32 x 32 badge "logo"
// in 32 bits with alpha.
//
// Everything is generated from fixed seeds, so two folders made by the same build
// are byte-identical.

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

// The sample picture archive, relative to the root.
inline constexpr std::string_view kSamplePictures = "samples/pictures.viv";

// Writes the folder under `root` (created if missing; files already there are
// replaced). False, with `error` naming the file, when something cannot be written.
bool Generate(const std::string& root, const Options& options, std::string& error);

// The loose files that Generate writes with loose_files set, relative to the root.
std::vector<std::string> LooseFileNames();

}  // namespace gamefolder
