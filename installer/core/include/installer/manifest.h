#pragma once
// The backup's manifest (see backup.h): the format of the file that records,
// for each file an installation changes, its state before and after and the
// name its original has in the backup folder.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/services.h"

namespace installer {

// CRC-32 as zip and PNG compute it (reflected polynomial 0xEDB88320).
uint32_t Crc32(std::span<const uint8_t> bytes);

// A damaged or unreadable manifest. It reaches the error report like any
// other failure of the system, so that nothing is installed or restored from
// a backup that cannot be trusted.
class BackupError : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

struct FileState {
  uint64_t size = 0;
  uint32_t crc = 0;
  bool operator==(const FileState&) const = default;
};

FileState StateOf(std::span<const uint8_t> bytes);

// One line of the manifest.
struct ManifestEntry {
  std::string path;                 // full path of the file in the game or documents folder
  std::optional<FileState> before;  // nullopt: there was no such file
  bool after_recorded = false;      // false until the installation has finished with the file
  std::optional<FileState> after;   // nullopt (when recorded): the file was missing afterwards
  std::string stored;               // the original's name in the backup folder, relative
  // With `after_recorded` false: the refresh script was started, and the
  // installation ended before it finished, so what it left is not known.
  // Without it, the installation has not yet finished with the file.
  bool after_unknown = false;
};

// The manifest's text: a header line with the format's version, then one line
// per file with tab-separated fields: path, "yes"/"no" (existed before), size
// and CRC-32 before, size and CRC-32 after, the original's name in the backup.
// A size is decimal, a CRC eight hexadecimal digits; "-" stands for both of a
// file that was missing, "?" for an "after" not recorded yet, "unknown" for an
// "after" that the installation could not wait for (the refresh script still
// ran when it ended). Lines end CR LF. Version 1 of the format, which knows no
// "unknown", is still read.
std::string FormatManifest(const std::vector<ManifestEntry>& entries);

// Reads a manifest's text; `where` names it in the errors. Throws BackupError
// saying which line is wrong and how.
std::vector<ManifestEntry> ParseManifest(std::string_view text, const std::string& where);

}  // namespace installer
