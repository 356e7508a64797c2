#include "gfxpak/face_import.h"

#include <cstdlib>
#include <cstring>

#include "gfxpak/fatal.h"
#include "gfxpak/pack_update.h"
#include "gfxpak/shpi_create.h"
#include "gfxpak/shpi_layout.h"
#include "gfxpak/small_photo.h"
#include "platform/bytes.h"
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

uint8_t Level(int i, int levels) { return static_cast<uint8_t>((i * 255 + (levels - 1) / 2) / (levels - 1)); }

std::array<uint8_t, kBuiltInPaletteSize> MakeBuiltInPalette() {
  std::array<uint8_t, kBuiltInPaletteSize> record{};
  // Record header: type, no attachment, 256 colours wide, one high, from index 0.
  record[kShpiTypeField] = kShpiPaletteRgb8;
  platform::StoreLE16(record.data() + kShpiWidthField, 256);
  platform::StoreLE16(record.data() + kShpiHeightField, 1);
  std::size_t at = kShpiRecordHeaderSize;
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

// The pictures found for one face number.
struct FaceSources {
  long number = 0;
  std::optional<std::string> game;
  std::optional<std::string> large;
  std::optional<std::string> small;
};

constexpr const char kLargeArchive[] = "PHOTOS\\BPHOTO.VIV";
constexpr const char kSmallArchive[] = "PHOTOS\\SPHOTO.VIV";

std::string Stem(char letter, long number) {
  char text[32];
  std::snprintf(text, sizeof text, "%c%.4ld", letter, number);
  return text;
}

void Create(std::vector<std::string> args, const std::string& base, int flags, const std::string& output,
            const RunSettings& settings, Reporter& report, std::vector<uint8_t> external_palette = {}) {
  CreateRequest request;
  request.args = std::move(args);
  request.base = base;
  request.flags = flags;
  request.output = output;
  request.external_palette = std::move(external_palette);
  request.real_packing = settings.real_packing;
  if (!createshpi(request, report)) Fatal("createshpi failed");
}

void ImportGameFaces(const FaceGame& game, const std::string& base, const std::vector<FaceSources>& faces,
                     const RunSettings& settings, Reporter& report) {
  report.Progress("updating game faces... (%s\\%s)\n", game.folder, game.archive);
  const int flags = settings.transparency ? kCreateTransparency : 0;
  const std::string folder_archive = std::string(game.folder) + "\\" + game.archive;
  std::vector<std::string> written;
  for (const FaceSources& face : faces) {
    if (!face.game) continue;
    const FaceNames names = FaceFileNames(game.edition, FaceKind::kGame, face.number);
    // Face 1's file is the one every game-face archive has; as the model of a new
    // file its entries come out under this face's file name.
    Create({folder_archive + "\\FAC00001.FSH", *face.game, names.entry}, base, flags, names.file, settings, report);
    if (game.edition == FaceEdition::k99) {
      // The 8-bit variant goes into the file just written, so that both pictures
      // are kept and a face new to the archive gets one too.
      std::vector<uint8_t> first;
      if (!platform::ReadWholeFile(names.file, first) || first.empty()) Fatal("createshpi failed");
      const auto& palette = BuiltInFacePalette();
      Create({names.file, *face.game, "FAC8"}, "", flags, names.file, settings, report,
             std::vector<uint8_t>(palette.begin(), palette.end()));
    }
    written.push_back(names.file);
  }
  UpdatePack(base + folder_archive, written, false, settings.real_packing, report);
  report.Progress("\n");
}

// Large and small photos: face 1's photo inside the photo archive is the model
// of every new one, which brings its own palette.
void ImportPhotos(FaceEdition edition, FaceKind kind, const std::string& base, const std::vector<FaceSources>& faces,
                  const RunSettings& settings, Reporter& report) {
  const bool large = kind == FaceKind::kLarge;
  const char* archive = large ? kLargeArchive : kSmallArchive;
  report.Progress("updating %s faces... (%s)\n", large ? "large" : "small", archive);
  const int flags = kCreateNewPalette | (settings.transparency ? kCreateTransparency : 0);
  const FaceNames model = FaceFileNames(edition, kind, 1);
  const auto [small_width, small_height] = SmallPhotoSize(edition);
  std::vector<std::string> written;
  for (const FaceSources& face : faces) {
    std::string picture;
    if (large) {
      if (!face.large) continue;
      picture = *face.large;
    } else if (face.small) {
      picture = *face.small;
    } else if (face.large) {
      picture = MakeSmallPhoto(*face.large, face.number, small_width, small_height, report);
    } else {
      continue;
    }
    const FaceNames names = FaceFileNames(edition, kind, face.number);
    Create({std::string(archive) + "\\" + model.file, picture, names.entry, model.entry}, base, flags, names.file,
           settings, report);
    written.push_back(names.file);
  }
  UpdatePack(base + archive, written, false, settings.real_packing, report);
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

void ImportFaces(const std::string& base_directory, const std::vector<std::string>& numbers,
                 const RunSettings& settings, Reporter& report) {
  const std::string base = FaceBaseDirectory(base_directory);
  const std::optional<FaceGame> game = FindFaceGame(base);
  if (!game) Fatal("can't find face files, wrong directory?");
  // The later editions keep their game faces in another form; only their photos
  // are ours to change.
  const bool game_faces = game->edition == FaceEdition::k98 || game->edition == FaceEdition::k99;

  std::vector<FaceSources> faces;
  bool any_game = false;
  bool any_large = false;
  bool any_small = false;
  for (const std::string& number : numbers) {
    if (number.size() > 4) Fatal("too long filename ('%s')\n", number.c_str());
    FaceSources face;
    face.number = std::atol(number.c_str());
    const std::string large = Stem('L', face.number);
    face.large = FindFacePicture(large);
    if (face.large) {
      any_large = true;
    } else {
      report.Warning("WARNING: couldn't open large face (%s)\n", large.c_str());
    }
    // A small photo can be made from a large one: its absence is worth a word
    // only while no large photo has turned up.
    const std::string small = Stem('S', face.number);
    face.small = FindFacePicture(small);
    if (face.small) {
      any_small = true;
    } else if (!any_large) {
      report.Warning("WARNING: couldn't open small face (%s)\n", small.c_str());
    }
    if (game_faces) {
      const std::string game_face = Stem('G', face.number);
      face.game = FindFacePicture(game_face);
      if (face.game) {
        any_game = true;
      } else {
        report.Warning("WARNING: couldn't open game face (%s)\n", game_face.c_str());
      }
    }
    faces.push_back(face);
  }
  if (!any_game && !any_large && !any_small) {
    report.Fail(Failure::kNoFaceFiles);
    return;
  }
  if (any_game) ImportGameFaces(*game, base, faces, settings, report);
  if (any_large) ImportPhotos(game->edition, FaceKind::kLarge, base, faces, settings, report);
  if (any_large || any_small) ImportPhotos(game->edition, FaceKind::kSmall, base, faces, settings, report);
}

}  // namespace gfxpak
