#pragma once
// The pictures of the stand-in game folder: SHPI image packs (and the small BIG
// archives the front end keeps them in) holding drawings made here, so that a
// modder can list, extract, change and put back real pictures where the game has
// them. Drawn by code and made with gfxpak's own record and file writers, so the
// same bytes come out of every run.
//
// Three kinds of image record, all of which gfxpak reads and rebuilds: textures
// as the game keeps its jerseys and faces (DXT1 blocks, or DXT5 with alpha, with
// mipmaps down to 1 x 1, in packs labelled "G354" as the game's are), 8-bit
// indices with the palette ("RGB8", 256 colours) in a "!pal" entry of the pack or
// attached behind the image, and 32 bits a pixel with alpha. The pictures are
// small, so that the folder stays small.

#include <cstdint>
#include <vector>

namespace gamefolder::pictures {

using Bytes = std::vector<uint8_t>;

// Two teams' looks: the one the folder's archives hold, and the one of the loose
// add-on files, which replace it.
enum class Team { kArchive, kAddon };

// gamedata\jerseys.viv: "uni" packs hold the jerseys "home" and "away" (64 x 64,
// DXT1, 6 mipmaps, each level at a multiple of 16 bytes); "num" packs the digit
// sheet "nums" (64 x 32, 32 bits with alpha); "letters_" packs the letter sheet
// "lets" (128 x 64, 8 bits, "!pal").
Bytes UniformPack(Team team);
Bytes NumberPack(Team team);
Bytes LetterPack(Team team);

// gamedata\faces.viv: a "FACE" pack holds the face "face" (64 x 64, DXT1, 6
// mipmaps end to end). `look` picks one of a few faces.
Bytes FacePack(int look);

// gamedata\goalies.viv: helmet "helm" (32 x 32, 32 bits), pads "pads" (32 x 64,
// 8 bits, "!pal"), stick "stck" (16 x 64, 32 bits), mask "mask" (32 x 32, 32 bits).
Bytes HelmetPack(Team team);
Bytes PadsPack(Team team);
Bytes StickPack(Team team);
Bytes MaskPack(Team team);

// fe\tlogoapt.viv keeps each logo in an archive of its own (LOGO_LRG_, LOGO_MED_,
// ...) holding "logo.fsh": the badge "logo" of `side` x `side` (32 bits with alpha).
Bytes LogoPack(Team team, int side);

// fe\portapt.viv keeps each portrait in an archive of its own ("00001.big" ...)
// holding "portrait.fsh": "port" (32 x 40, 8 bits, the palette attached behind it;
// the folder's one image with a record chained behind it).
Bytes PortraitPack(int look);

// samples\pictures.viv: "team.fsh" holds a 64 x 64 red jersey "home" in DXT1
// (mipmaps as the jerseys') and a 32 x 32 puck "puck" in DXT5 (mipmaps as the
// faces'); "logo.fsh" a 32 x 32 badge "logo" in 32 bits with alpha.
Bytes SampleTeamPack();
Bytes SampleLogoPack();

}  // namespace gamefolder::pictures
