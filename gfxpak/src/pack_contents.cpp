#include "gfxpak/pack_contents.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "formats/picture/dds_file.h"
#include "gfxpak/output_file.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_path.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_image.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/path_checks.h"

namespace gfxpak {

namespace {

constexpr const char kGapName[] = "----";

// The gap pseudo-entry holds whatever lies between an SHPI directory and its
// first record: never pixels, whatever its bytes look like.
bool IsImageEntry(const PackEntry& entry) { return (entry.classes & kEntryImage) != 0 && entry.name != kGapName; }

void PrintEntryLine(const PackEntry& entry, std::size_t length, Reporter& report) {
  if (IsImageEntry(entry)) {
    report.Result("%8d %s %d*%d (%s)\n", static_cast<int>(length), entry.name.c_str(), entry.width, entry.height,
                 entry.label.c_str());
  } else {
    report.Result("%8d %s\n", static_cast<int>(length), entry.name.c_str());
  }
}

std::optional<OpenedPack> Open(const std::string& path, Reporter& report) {
  std::optional<OpenedPack> pack = OpenPackPath(path, true, report);
  if (!pack) {
    report.Fail(Failure::kCannotLoadDirectory, path);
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
void ReportMissing(const OpenedPack& pack, const std::vector<std::string>& names, Reporter& report) {
  for (const std::string& name : names) {
    const bool found = std::any_of(pack.entries.begin(), pack.entries.end(), [&](const PackEntry& entry) {
      return platform::EqualsIgnoreCaseAscii(entry.name, name);
    });
    if (found) continue;
    report.Fail(Failure::kEntryNotFound, name);
  }
}

// Windows opens a device for these base names whatever extension follows, and
// ignores trailing dots and spaces before deciding.
bool IsDeviceName(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
  for (const char* device : {"CON", "NUL", "AUX", "PRN", "CONIN$", "CONOUT$"}) {
    if (platform::EqualsIgnoreCaseAscii(base, device)) return true;
  }
  if (base.size() < 4 || (!platform::EqualsIgnoreCaseAscii(base.substr(0, 3), "COM") &&
                          !platform::EqualsIgnoreCaseAscii(base.substr(0, 3), "LPT"))) {
    return false;
  }
  // The port number: a digit, or a superscript one, two or three, in the ANSI
  // code page (one byte) or in UTF-8 (0xC2 and that byte).
  const std::string_view number = base.substr(3);
  auto superscript = [](char c) { return c == '\xB9' || c == '\xB2' || c == '\xB3'; };
  if (number.size() == 1) return (number[0] >= '0' && number[0] <= '9') || superscript(number[0]);
  return number.size() == 2 && number[0] == '\xC2' && superscript(number[1]);
}

// Windows drops trailing dots and spaces from a component, so ". ." and "..."
// can reach the parent folder just as ".." does.
bool IsParentReference(std::string_view component) {
  if (component.find("..") == std::string_view::npos && component.find(". ") == std::string_view::npos) return false;
  return component.find_first_not_of(". ") == std::string_view::npos;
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

// The pack file a path was opened from: its longest leading part that is a
// file, as OpenPackPath finds it. The containers inside it are not files, so
// this is the one file on disk that the run reads.
std::string PackFileOf(const std::string& path) {
  std::string file = path;
  while (!platform::IsRegularFile(file)) {
    const std::size_t cut = file.rfind('\\');
    if (cut == std::string::npos) return path;
    file.resize(cut);
  }
  return file;
}

// Why `file` (a name UnsafeOutputName let through) cannot be written, or ""
// once the folders on its way exist. Every folder on the way must be a real one
// below the current folder: a link (or on Windows a junction) would carry the
// file out of it. A link in the file's own place is harmless: the file is
// written beside it and renamed, which replaces the link, not its target.
std::string PrepareOutput(const std::string& file, const RunOutputNames& outputs, const std::string& pack_file) {
  if (platform::PathTooLong(file)) return "the name is too long";
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (!platform::IsSeparator(file[i]) || i == 0 || platform::IsSeparator(file[i - 1])) continue;
    const std::string folder = file.substr(0, i);
    if (!missing.empty()) {
      missing.push_back(folder);
      continue;
    }
    switch (platform::KindOfPath(folder)) {
      case platform::PathKind::kFolder:
        break;
      case platform::PathKind::kNothing:
        missing.push_back(folder);
        break;
      case platform::PathKind::kLink:
        return "the name leads through a link";
      case platform::PathKind::kOther:
        return outputs.Wrote(folder) ? "a file of this run has the name of a folder on its way"
                                     : "a file has the name of a folder on its way";
    }
  }
  if (missing.empty()) {
    if (platform::KindOfPath(file) == platform::PathKind::kFolder) return "a folder has this name";
    // Not the same name but the same file, as the archive tool tests an export:
    // letter case, links and short names all lead to it.
    if (platform::SameFile(file, pack_file)) return "the name is the pack being read";
  }
  for (const std::string& folder : missing) {
    // A failure shows when the file itself cannot be created.
    if (!platform::MakeDirectory(folder) && platform::KindOfPath(folder) == platform::PathKind::kNothing) break;
    // Whatever took the name between the look and the creation must be a real
    // folder too.
    const platform::PathKind made = platform::KindOfPath(folder);
    if (made == platform::PathKind::kLink) return "the name leads through a link";
    if (made != platform::PathKind::kFolder) break;
  }
  return "";
}

// The name an entry is written under, with its folders made, or "" (the
// "skipped" line printed) when it cannot be written. Says where an entry went
// when its own name was taken earlier in the run.
std::string OutputName(RunOutputNames& outputs, const std::string& entry, const std::string& wanted,
                       const std::string& pack_file, Reporter& report) {
  const std::string chosen = outputs.Choose(wanted);
  const std::string why = PrepareOutput(chosen, outputs, pack_file);
  if (!why.empty()) {
    report.Fail(Failure::kEntrySkipped, entry, why);
    return "";
  }
  outputs.Claim(chosen);
  if (chosen != wanted) {
    report.Warning("'%s' written as '%s': an earlier entry of this run was written as '%s'\n", entry.c_str(),
                 chosen.c_str(), wanted.c_str());
  }
  return chosen;
}

// The listing line, then true when the entry may be written under its name.
bool Announce(const PackEntry& entry, std::size_t length, Reporter& report) {
  PrintEntryLine(entry, length, report);
  const std::string why = UnsafeOutputName(entry.name);
  if (why.empty()) return true;
  report.Fail(Failure::kEntrySkipped, entry.name, why);
  return false;
}

// An image as a DDS file: a block type's blocks and mipmaps as they are, so
// that a texture goes out and back in without loss; the other types' levels as
// 32-bit colours.
void ExtractTexture(const OpenedPack& pack, const PackEntry& entry, RunOutputNames& outputs,
                    const std::string& pack_file, RememberedPalette& remembered, Reporter& report) {
  const std::optional<formats::picture::DdsTexture> texture =
      RecordTexture(pack.source.Whole(), pack.entries, entry, remembered);
  if (!texture) Fatal("'%s' is corrupt or not an image or has unknown format", entry.name.c_str());
  std::vector<uint8_t> bytes;
  std::string error;
  const std::string file = OutputName(outputs, entry.name, PictureFileName(kPictureDds, entry.name), pack_file, report);
  if (file.empty()) return;
  if (!formats::picture::EncodeDds(*texture, bytes, error)) {
    report.Fail(Failure::kCannotEncodePicture, file, error);
    Fatal("image '%s' write failed", entry.name.c_str());
  }
  if (!WriteOutputFile(file, bytes, report)) Fatal("image '%s' write failed", entry.name.c_str());
}

}  // namespace

std::string RunOutputNames::Claim(const std::string& wanted) {
  std::string chosen = Choose(wanted);
  written_.insert(SameFileKey(chosen));
  return chosen;
}

bool RunOutputNames::Wrote(const std::string& name) const { return written_.count(SameFileKey(name)) != 0; }

std::string RunOutputNames::Choose(const std::string& wanted) const {
  if (!Wrote(wanted)) return wanted;
  std::size_t component = wanted.size();
  while (component > 0 && !platform::IsSeparator(wanted[component - 1])) --component;
  std::size_t dot = wanted.rfind('.');
  if (dot == std::string::npos || dot <= component) dot = wanted.size();
  const std::string stem = wanted.substr(0, dot);
  const std::string extension = wanted.substr(dot);
  for (unsigned n = 2;; ++n) {
    std::string candidate = stem + "_" + std::to_string(n) + extension;
    if (!Wrote(candidate)) return candidate;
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
    // Windows drops trailing dots and blanks: nothing of such a name is left.
    if (end == name.size() && component.find_first_not_of(". ") == std::string_view::npos) {
      return "the name is only dots or blanks";
    }
    start = end + 1;
  }
  return "";
}

void ListPack(const std::string& path, Reporter& report) {
  const std::optional<OpenedPack> pack = Open(path, report);
  if (!pack) return;
  report.Result("Directory '%s'\n", pack->path.c_str());
  for (const PackEntry& entry : pack->entries) PrintEntryLine(entry, static_cast<std::size_t>(EntryLength(*pack, entry)), report);
}

void UnpackEntries(const std::string& path, const std::vector<std::string>& names, Reporter& report) {
  const std::optional<OpenedPack> pack = Open(path, report);
  if (!pack) return;
  const std::string pack_file = PackFileOf(path);
  RunOutputNames outputs;
  for (const PackEntry& entry : pack->entries) {
    if (!Wanted(entry, names)) continue;
    const std::vector<uint8_t> bytes = LoadEntry(*pack, entry);
    if (!Announce(entry, bytes.size(), report)) continue;
    const std::string file = OutputName(outputs, entry.name, entry.name, pack_file, report);
    if (file.empty()) continue;
    if (!WriteOutputFile(file, bytes, report, false)) Fatal("couldn't open '%s' for writing", file.c_str());
  }
  ReportMissing(*pack, names, report);
}

void ExtractImages(const std::string& path, const std::vector<std::string>& names, int format, Reporter& report) {
  const std::optional<OpenedPack> pack = Open(path, report);
  if (!pack) return;
  const std::string pack_file = PackFileOf(path);
  RememberedPalette remembered;
  RunOutputNames outputs;
  for (const PackEntry& entry : pack->entries) {
    if (!Wanted(entry, names)) continue;
    if (!Announce(entry, static_cast<std::size_t>(EntryLength(*pack, entry)), report)) continue;
    if (!IsImageEntry(entry)) {
      report.Warning("Not an image file!\n");
      // Passing over it is a failure only when the user asked for that entry.
      if (!names.empty()) report.NoteFailure();
      continue;
    }
    if (format == kPictureJpeg) Fatal("No JPEG write support");
    if (format == kPictureDds) {
      ExtractTexture(*pack, entry, outputs, pack_file, remembered, report);
      continue;
    }
    DecodedImage image;
    if (!decodeshpi(pack->source.Whole(), pack->entries, entry, image, remembered)) {
      Fatal("'%s' is corrupt or not an image or has unknown format", entry.name.c_str());
    }
    const std::string file = OutputName(outputs, entry.name, PictureFileName(format, entry.name), pack_file, report);
    if (file.empty()) continue;
    if (!SavePictureAs(format, file, image, report)) Fatal("image '%s' write failed", entry.name.c_str());
  }
  ReportMissing(*pack, names, report);
}

}  // namespace gfxpak
