#pragma once
// "-face": player faces put into an installed copy of one of the older games.
// Each face number brings up to three pictures from the current directory (a
// game face, a large photo and a small photo); each becomes an SHPI file made
// from the game's own first face of that kind and is then put into the game's
// archive for it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gfxpak/reporter.h"
#include "gfxpak/run_settings.h"
#include "gfxpak/shpi_layout.h"

namespace gfxpak {

// The four editions the face archives tell apart.
enum class FaceEdition { k98, k99, k2000, k2001 };

struct FaceGame {
  FaceEdition edition = FaceEdition::k98;
  const char* folder = "";   // below the base directory: "required" or "gamedata"
  const char* archive = "";  // the game-face archive in that folder
};

enum class FaceKind { kGame, kLarge, kSmall };

// The file an SHPI of `kind` for face `number` is written under, and the name of
// its image entry ("FAC1" for the game faces of the later editions; their 8-bit
// variant is "FAC8").
struct FaceNames {
  std::string file;
  std::string entry;
};

// The base directory as the archives are named below it: "\" appended when it
// is longer than one character and does not end in one.
std::string FaceBaseDirectory(const std::string& base);

// The edition whose game-face archive is found first below `base` (already
// completed by FaceBaseDirectory); nullopt when there is none.
std::optional<FaceGame> FindFaceGame(const std::string& base);

FaceNames FaceFileNames(FaceEdition edition, FaceKind kind, long number);

// The picture "<stem>" plus the first of ".png", ".pcx", ".jpg", ".gif", ".bmp"
// that names an existing file in the current directory; nullopt for none.
std::optional<std::string> FindFacePicture(const std::string& stem);

// Width and height of the small photos of an edition.
std::pair<int, int> SmallPhotoSize(FaceEdition edition);

// The "RGB8" palette record (16-byte header, 256 colours of three bytes) that
// the 8-bit game faces of edition 99 are made with.
inline constexpr std::size_t kBuiltInPaletteSize = kShpiRecordHeaderSize + 256 * 3;
const std::array<uint8_t, kBuiltInPaletteSize>& BuiltInFacePalette();

// "-face <base> <number> ...". Fatal errors as the command has them; the archives
// that could not be updated stay as they were.
void ImportFaces(const std::string& base, const std::vector<std::string>& numbers, const RunSettings& settings,
                 Reporter& report);

}  // namespace gfxpak
