#include "content/content.h"

#include "game_data.h"
#include "picture_files.h"
#include "pictures.h"
#include "release_notes.h"

namespace content {

namespace {

// Logo and icon show the same 400 x 400 emblem.
constexpr int kLogoSize = 400;
constexpr int kIconSize = kLogoSize;
constexpr int kLogoQuality = 90;
constexpr Rgb kPaper{255, 255, 255};

}  // namespace

bool MakeContent(std::vector<ContentFile>& files, std::string& error) {
  std::vector<ContentFile> made;

  ContentFile db{"db.viv", {}};
  if (!MakeDatabaseArchive(db.bytes)) {
    error = "packing the database tables failed";
    return false;
  }
  made.push_back(std::move(db));
  made.push_back({"exhibition.exh", MakeExhibition()});
  made.push_back({"exhibition.exha.tdb", MakeExhibitionCompanion()});

  // The logo is a JPEG, so the badge sits on white; the icon keeps transparency.
  const Picture emblem = DrawEmblem(kLogoSize);
  ContentFile logo{"logo.jpg", {}};
  if (!EncodeJpeg(Flatten(emblem, kPaper), kLogoSize, kLogoSize, kLogoQuality, logo.bytes, error)) return false;
  made.push_back(std::move(logo));

  std::vector<uint8_t> icon_png;
  if (!EncodePngRgba(emblem, icon_png, error)) return false;
  made.push_back({"icon.ico", WrapPngAsIcon(icon_png, kIconSize, kIconSize)});

  // Rich-edit controls draw PNG transparency unevenly, so the league pictures are
  // laid over white like the page behind them.
  std::vector<uint8_t> badge, rink;
  if (!EncodePngRgb(Flatten(DrawEmblem(kLeaguePictureSize), kPaper), kLeaguePictureSize, kLeaguePictureSize, badge,
                    error) ||
      !EncodePngRgb(Flatten(DrawRink(kLeaguePictureSize), kPaper), kLeaguePictureSize, kLeaguePictureSize, rink,
                    error)) {
    return false;
  }
  const std::string notes = MakeReleaseNotes(badge, rink);
  made.push_back({"release_notes.rtf", std::vector<uint8_t>(notes.begin(), notes.end())});

  files = std::move(made);
  return true;
}

}  // namespace content
