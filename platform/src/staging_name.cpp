#include "platform/staging_name.h"

#include <cstdio>

#include "platform/path.h"
#include "platform/temp_name.h"

namespace platform {

namespace {

// The short staging name's folder: the archive's own, for a rename in one step.
std::string StagingFolder(std::string_view path) {
  const std::string_view folder = DirectoryPart(path);
  return folder.empty() ? std::string(".") : std::string(folder);
}

// "~bg" and 4 hex digits with ".TMP", after the folder and a separator.
constexpr std::size_t kShortStagingName = 1 + 3 + 4 + 4;

}  // namespace

std::string SiblingTempCandidate(std::string_view path, int number) {
  // The folder part: after an optional drive prefix ("C:\"), up to the last
  // separator; "." when there is none. Not DirectoryPart's: a name right after
  // a root separator ("\name") has the folder "" here, and so "\~name".
  std::string_view whole(path);
  std::string_view drive;
  if (whole.size() >= 3 && whole[1] == ':' && IsSeparator(whole[2])) {
    drive = whole.substr(0, 3);
    whole.remove_prefix(3);
  }
  const std::string_view file = FileNamePart(whole);
  const std::size_t cut = whole.size() - file.size();
  std::string folder = std::string(drive.empty() ? "" : std::string(drive.substr(0, 2)) + "\\");
  folder += cut == 0 ? std::string(".") : std::string(whole.substr(0, cut - 1));
  const std::size_t dot = file.rfind('.');
  const std::string base(file.substr(0, dot));
  const std::string extension(dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1));

  std::string candidate = folder + "\\~" + base;
  if (number >= 0) {
    char digits[12];
    std::snprintf(digits, sizeof digits, "%.2i", number);
    candidate += digits;
  }
  candidate += "." + extension;
  if (candidate.size() > kMaxStagingPath) return {};
  return candidate;
}

bool MakeSiblingTempName(std::string& path) {
  if (path.empty()) return false;
  for (int number = -1; number <= 98; ++number) {
    const std::string candidate = SiblingTempCandidate(path, number);
    if (candidate.empty()) return false;
    File probe;
    if (!probe.Open(candidate, "rb")) {
      path = candidate;
      return true;
    }
  }
  return false;
}

bool CreateSiblingTempFile(std::string& path, File& file, bool* taken) {
  if (taken != nullptr) *taken = true;
  if (path.empty()) return false;
  for (int number = -1; number <= 98; ++number) {
    const std::string candidate = SiblingTempCandidate(path, number);
    if (candidate.empty()) return false;
    bool exists = false;
    if (file.CreateNew(candidate, &exists)) {
      path = candidate;
      return true;
    }
    if (!exists) {
      if (taken != nullptr) *taken = false;
      path = candidate;
      return false;
    }
  }
  return false;
}

bool StagingNameFits(std::string_view path) {
  return StagingFolder(path).size() + kShortStagingName <= kMaxStagingPath;
}

bool CreateStagingFile(std::string& path, File& file) {
  const std::string target = path;
  bool taken = false;
  if (CreateSiblingTempFile(path, file, &taken)) return true;
  // Where the sibling names are all taken or too long, a short one in the same folder.
  if (!taken || !StagingNameFits(target)) return false;
  if (!CreateTempFile(StagingFolder(target), "~bg", path)) return false;
  if (file.Open(path, "w+b")) return true;
  RemoveFile(path);
  return false;
}

bool MakeSystemTempName(std::string_view prefix, std::string& path) {
  const std::string folder = TempFolder();
  if (folder.empty() || folder.size() > kMaxStagingPath) return false;
  return CreateTempFile(folder, prefix.empty() ? std::string_view("tmp") : prefix, path);
}

}  // namespace platform
