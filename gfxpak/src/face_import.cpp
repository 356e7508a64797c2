#include "gfxpak/face_import.h"

#include <cstdlib>
#include <cstring>

#include "gfxpak/fatal.h"
#include "platform/file.h"

namespace gfxpak {

namespace {

std::string Printf(const char* format, long number) {
  char text[64];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

// The grey ramp the palette starts with, then a colour cube. Faces are mostly
// skin, hair and shadow: green is the channel the eye tells most levels of, so
// the cube has 6 levels of red and blue and 7 of green (6 x 7 x 6 = 252), which
// with 4 greys fills the 256 entries.
constexpr int kLeadingGreys = 4;
constexpr int kGreyStep = 8;
constexpr int kRedLevels = 6;
constexpr int kGreenLevels = 7;
constexpr int kBlueLevels = 6;
static_assert(kLeadingGreys + kRedLevels * kGreenLevels * kBlueLevels == 256);

constexpr uint8_t kRgb8PaletteType = 0x24;

uint8_t Level(int i, int levels) { return static_cast<uint8_t>((i * 255 + (levels - 1) / 2) / (levels - 1)); }

std::array<uint8_t, kBuiltInPaletteSize> MakeBuiltInPalette() {
  std::array<uint8_t, kBuiltInPaletteSize> record{};
  // Record header: type, no attachment, 256 colours wide, one high, from index 0.
  record[0] = kRgb8PaletteType;
  record[4] = 0x00;
  record[5] = 0x01;
  record[6] = 0x01;
  std::size_t at = 16;
  for (int i = 0; i < kLeadingGreys; ++i) {
    const uint8_t grey = static_cast<uint8_t>(i * kGreyStep);
    record[at++] = grey;
    record[at++] = grey;
    record[at++] = grey;
  }
  for (int r = 0; r < kRedLevels; ++r) {
    for (int g = 0; g < kGreenLevels; ++g) {
      for (int b = 0; b < kBlueLevels; ++b) {
        record[at++] = Level(r, kRedLevels);
        record[at++] = Level(g, kGreenLevels);
        record[at++] = Level(b, kBlueLevels);
      }
    }
  }
  return record;
}

}  // namespace

std::string FaceBaseDirectory(const std::string& base) {
  if (base.size() > 1 && base.back() != '\\') return base + "\\";
  return base;
}

std::optional<FaceGame> FindFaceGame(const std::string& base) {
  static const struct {
    const char* looked_for;
    FaceGame game;
  } kGames[] = {
      {"required\\FACES.viv", {FaceEdition::k98, "required", "FACES.VIV"}},
      {"gamedata\\FACES99.viv", {FaceEdition::k99, "gamedata", "FACES99.VIV"}},
      {"gamedata\\FACES00.viv", {FaceEdition::k2000, "gamedata", "FACES00.VIV"}},
      {"gamedata\\FACES01.viv", {FaceEdition::k2001, "gamedata", "FACES01.VIV"}},
  };
  for (const auto& game : kGames) {
    if (platform::IsRegularFile(base + game.looked_for)) return game.game;
  }
  return std::nullopt;
}

FaceNames FaceFileNames(FaceEdition edition, FaceKind kind, long number) {
  if (kind == FaceKind::kGame) {
    return {Printf("FAC%.5ld.FSH", number), edition == FaceEdition::k98 ? "face" : "FAC1"};
  }
  if (edition != FaceEdition::k98) return {Printf("%.4ld.fsh", number), Printf("%.4ld", number)};
  const bool large = kind == FaceKind::kLarge;
  if (number < 1000) {
    return {Printf(large ? "L%.3ld.FSH" : "S%.3ld.FSH", number), Printf(large ? "l%.3ld" : "s%.3ld", number)};
  }
  return {Printf(large ? "L%.4ld.FSH" : "S%.4ld.FSH", number), Printf("%.4ld", number)};
}

std::optional<std::string> FindFacePicture(const std::string& stem) {
  for (const char* extension : {".png", ".pcx", ".jpg", ".gif", ".bmp"}) {
    const std::string name = stem + extension;
    if (platform::IsRegularFile(name)) return name;
  }
  return std::nullopt;
}

std::pair<int, int> SmallPhotoSize(FaceEdition edition) {
  return edition == FaceEdition::k98 ? std::pair{52, 74} : std::pair{36, 43};
}

const std::array<uint8_t, kBuiltInPaletteSize>& BuiltInFacePalette() {
  static const std::array<uint8_t, kBuiltInPaletteSize> palette = MakeBuiltInPalette();
  return palette;
}

}  // namespace gfxpak
