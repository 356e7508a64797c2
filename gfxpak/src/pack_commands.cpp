#include "gfxpak/pack_commands.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "gfxpak/cli.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_path.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_image.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "platform/path.h"

namespace gfxpak {

namespace {

constexpr const char kGapName[] = "----";

// The gap pseudo-entry holds whatever lies between an SHPI directory and its
// first record: never pixels, whatever its bytes look like.
bool IsImageEntry(const PackEntry& entry) { return (entry.classes & kEntryImage) != 0 && entry.name != kGapName; }

void PrintEntryLine(const PackEntry& entry, std::size_t length, std::FILE* out) {
  if (IsImageEntry(entry)) {
    std::fprintf(out, "%8d %s %d*%d (%s)\n", static_cast<int>(length), entry.name.c_str(), entry.width, entry.height,
                 entry.label.c_str());
  } else {
    std::fprintf(out, "%8d %s\n", static_cast<int>(length), entry.name.c_str());
  }
}

std::optional<OpenedPack> Open(const std::string& path, std::FILE* out) {
  std::optional<OpenedPack> pack = OpenPackPath(path, true, out);
  if (!pack) {
    std::fprintf(out, "Couldn't load directory '%s'\n", path.c_str());
    NoteFailure();
  }
  return pack;
}

bool Wanted(const PackEntry& entry, const std::vector<std::string>& names) {
  if (names.empty()) return true;
  for (const std::string& name : names) {
    if (platform::EqualsIgnoreCaseAscii(entry.name, name)) return true;
  }
  return false;
}

// A name the user gave that no entry has: nothing was written for it, so the run
// fails, with the text a delete prints for the same mistake (here the other names
// are still written).
void ReportMissing(const OpenedPack& pack, const std::vector<std::string>& names, std::FILE* out) {
  for (const std::string& name : names) {
    const bool found = std::any_of(pack.entries.begin(), pack.entries.end(), [&](const PackEntry& entry) {
      return platform::EqualsIgnoreCaseAscii(entry.name, name);
    });
    if (found) continue;
    std::fprintf(out, "can't find '%s'\n", name.c_str());
    NoteFailure();
  }
}

// Windows opens a device for these base names whatever extension follows, and
// ignores trailing dots and spaces before deciding.
bool IsDeviceName(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
  for (const char* device : {"CON", "NUL", "AUX", "PRN"}) {
    if (platform::EqualsIgnoreCaseAscii(base, device)) return true;
  }
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
      (platform::EqualsIgnoreCaseAscii(base.substr(0, 3), "COM") ||
       platform::EqualsIgnoreCaseAscii(base.substr(0, 3), "LPT"))) {
    return true;
  }
  return false;
}

// Windows drops trailing dots and spaces from a component, so ". ." and "..."
// can reach the parent folder just as ".." does.
bool IsParentReference(std::string_view component) {
  if (component.find("..") == std::string_view::npos && component.find(". ") == std::string_view::npos) return false;
  return component.find_first_not_of(". ") == std::string_view::npos;
}

// Creates the folders of `file` below the current one, the way archive
// extractors lay out entries such as "data\ini\x.ini".
void CreateFolders(const std::string& file) {
  std::string folder;
  std::size_t start = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (!platform::IsSeparator(file[i])) continue;
    if (i > start) {
      folder = platform::JoinPath(folder, std::string_view(file).substr(start, i - start));
      // A failure shows when the file itself cannot be created.
      if (!platform::DirectoryExists(folder)) platform::MakeDirectory(folder);
    }
    start = i + 1;
  }
}

// One spelling for every name Windows takes for the same file: either
// separator, no empty or "." components, no trailing dots or blanks on a
// component, letter case folded.
std::string SameFileKey(const std::string& name) {
  std::string key;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !platform::IsSeparator(name[end])) ++end;
    std::string_view component = std::string_view(name).substr(start, end - start);
    while (!component.empty() && (component.back() == '.' || component.back() == ' ')) component.remove_suffix(1);
    if (!component.empty()) {
      if (!key.empty()) key += '\\';
      key += platform::ToLowerAscii(component);
    }
    start = end + 1;
  }
  return key;
}

// Says where an entry went when its own name was taken earlier in the run.
std::string OutputName(RunOutputNames& outputs, const std::string& entry, const std::string& wanted, std::FILE* out) {
  const std::string chosen = outputs.Claim(wanted);
  if (chosen != wanted) {
    std::fprintf(out, "'%s' written as '%s': an earlier entry of this run was written as '%s'\n", entry.c_str(),
                 chosen.c_str(), wanted.c_str());
  }
  return chosen;
}

// The listing line, then true when the entry may be written under its name.
bool Announce(const PackEntry& entry, std::size_t length, std::FILE* out) {
  PrintEntryLine(entry, length, out);
  const std::string why = UnsafeOutputName(entry.name);
  if (why.empty()) return true;
  std::fprintf(out, "skipped '%s': %s\n", entry.name.c_str(), why.c_str());
  NoteFailure();
  return false;
}

}  // namespace

std::string RunOutputNames::Claim(const std::string& wanted) {
  if (written_.insert(SameFileKey(wanted)).second) return wanted;
  std::size_t component = wanted.size();
  while (component > 0 && !platform::IsSeparator(wanted[component - 1])) --component;
  std::size_t dot = wanted.rfind('.');
  if (dot == std::string::npos || dot <= component) dot = wanted.size();
  const std::string stem = wanted.substr(0, dot);
  const std::string extension = wanted.substr(dot);
  for (unsigned n = 2;; ++n) {
    std::string candidate = stem + "_" + std::to_string(n) + extension;
    if (written_.insert(SameFileKey(candidate)).second) return candidate;
  }
}

std::string UnsafeOutputName(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (platform::IsSeparator(name[0])) return "the name starts at a root folder";
  if (name.find(':') != std::string::npos) return "the name has a drive or stream prefix";
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !platform::IsSeparator(name[end])) ++end;
    const std::string_view component = std::string_view(name).substr(start, end - start);
    if (IsParentReference(component)) return "the name leads out of the current folder";
    if (IsDeviceName(component)) return "the name is a device";
    if (end == name.size() && component.empty()) return "the name is a folder";
    start = end + 1;
  }
  return "";
}

void ListPack(const std::string& path, std::FILE* out) {
  const std::optional<OpenedPack> pack = Open(path, out);
  if (!pack) return;
  std::fprintf(out, "Directory '%s'\n", pack->path.c_str());
  for (const PackEntry& entry : pack->entries) PrintEntryLine(entry, static_cast<std::size_t>(EntryLength(*pack, entry)), out);
}

void UnpackEntries(const std::string& path, const std::vector<std::string>& names, std::FILE* out) {
  const std::optional<OpenedPack> pack = Open(path, out);
  if (!pack) return;
  RunOutputNames outputs;
  for (const PackEntry& entry : pack->entries) {
    if (!Wanted(entry, names)) continue;
    const std::vector<uint8_t> bytes = LoadEntry(*pack, entry);
    if (!Announce(entry, bytes.size(), out)) continue;
    const std::string file = OutputName(outputs, entry.name, entry.name, out);
    CreateFolders(file);
    if (!WriteOutputFile(file, bytes, out, false)) Fatal("couldn't open '%s' for writing", file.c_str());
  }
  ReportMissing(*pack, names, out);
}

void ExtractImages(const std::string& path, const std::vector<std::string>& names, int format, std::FILE* out) {
  const std::optional<OpenedPack> pack = Open(path, out);
  if (!pack) return;
  RememberedPalette remembered;
  RunOutputNames outputs;
  for (const PackEntry& entry : pack->entries) {
    if (!Wanted(entry, names)) continue;
    if (!Announce(entry, static_cast<std::size_t>(EntryLength(*pack, entry)), out)) continue;
    if (!IsImageEntry(entry)) {
      std::fprintf(out, "Not an image file!\n");
      // Passing over it is a failure only when the user asked for that entry.
      if (!names.empty()) NoteFailure();
      continue;
    }
    if (format == kPictureJpeg) Fatal("No JPEG write support");
    DecodedImage image;
    if (!decodeshpi(pack->bytes, pack->entries, entry, image, remembered)) {
      Fatal("'%s' is corrupt or not an image or has unknown format", entry.name.c_str());
    }
    LoadedPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.indices = std::move(image.indices);
    picture.rgb = std::move(image.rgb);
    picture.rgb.resize(3 * static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    picture.alpha = std::move(image.alpha);
    picture.palette = image.palette;
    picture.format = picture.indices.empty() ? 2 : 1;
    const std::string file = OutputName(outputs, entry.name, PictureFileName(format, entry.name), out);
    CreateFolders(file);
    if (!SavePictureAs(format, file, picture, out)) Fatal("image '%s' write failed", entry.name.c_str());
  }
  ReportMissing(*pack, names, out);
}

}  // namespace gfxpak
