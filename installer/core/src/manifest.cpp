/*
 * Writes and reads the backup manifest: a header line, then one line of seven tab-separated fields
 * per file with its state before and after the installation and its name in the backup.
 * FormatManifest and LineReader have to agree on field order, marks and number formats, so a
 * change to one needs the same change in the other. LineReader throws plain strings, which
 * ParseManifest turns into a BackupError naming the manifest and the line. The first bad line ends
 * the reading, so a caller gets the whole list or none of it.
 */
#include "installer/manifest.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "backup_paths.h"

namespace installer {
namespace {

using backup_paths::PathKey;

// Version 2 added the "unknown" state after the installation; a manifest
// of version 1 reads the same without it.
constexpr std::string_view kManifestHeader = "Morvu Roster backup manifest\t2";
// Accepted when reading; FormatManifest writes the newer header even for entries that came from a
// version 1 manifest.
constexpr std::string_view kManifestHeaderV1 = "Morvu Roster backup manifest\t1";
// Has to fill both fields of the state after; in only one of them it is refused as a malformed
// size or checksum.
constexpr std::string_view kUnknown = "unknown";

// Filled from the last digit backwards and padded with zeros, because the reader insists on eight
// digits: 0x1A2B gives "00001a2b".
std::string Hex8(uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return out;
}

// Empty parts are kept and there is at least one part: "a\t\tb" gives three, an empty text gives
// one empty part. The parts point into the text, which has to outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// Reads one manifest line's fields; throws a text that says what is wrong.
class LineReader {
 public:
  // The fields are views, so the line's text has to stay alive until Read has returned.
  explicit LineReader(std::string_view line) : fields_(Split(line, '\t')) {
    if (fields_.size() != 7) throw std::string("7 fields expected, " + std::to_string(fields_.size()) + " found");
  }

  ManifestEntry Read() const {
    ManifestEntry entry;
    entry.path = std::string(fields_[0]);
    if (entry.path.empty()) throw std::string("the path is empty");
    if (fields_[1] != "yes" && fields_[1] != "no") throw std::string("\"yes\" or \"no\" expected for the file before");
    const std::optional<std::optional<FileState>> before = State(fields_[2], fields_[3], "before");
    if (!before) throw std::string("the state before is not recorded");
    // Catches contradictions such as "yes" beside "-", which would claim a file that existed and
    // yet had no state.
    if (before->has_value() != (fields_[1] == "yes"))
      throw std::string("the state before does not agree with whether the file existed");
    entry.before = *before;
    if (fields_[4] == kUnknown && fields_[5] == kUnknown) {
      entry.after_unknown = true;
    } else {
      const std::optional<std::optional<FileState>> after = State(fields_[4], fields_[5], "after");
      // "?" leaves this false. "-" makes it true with an empty state, meaning it is known that no
      // file was there afterwards.
      entry.after_recorded = after.has_value();
      if (after) entry.after = *after;
    }
    entry.stored = std::string(fields_[6]);
    CheckStoredName(entry.stored);
    return entry;
  }

 private:
  // nullopt: "?" (not recorded); a nullopt state: "-" (no file).
  static std::optional<std::optional<FileState>> State(std::string_view size, std::string_view crc,
                                                       const std::string& which) {
    // The marks count only in pairs; a "?" beside a "-" falls through to the number parsing and is
    // refused.
    if (size == "?" && crc == "?") return std::nullopt;
    if (size == "-" && crc == "-") return std::optional<FileState>();
    FileState state;
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // pointer is compared too; otherwise "12x" would pass as 12.
    const auto [size_end, size_error] = std::from_chars(size.data(), size.data() + size.size(), state.size);
    if (size.empty() || size_error != std::errc() || size_end != size.data() + size.size())
      throw std::string("the size " + which + " is not a number");
    const auto [crc_end, crc_error] = std::from_chars(crc.data(), crc.data() + crc.size(), state.crc, 16);
    if (crc.size() != 8 || crc_error != std::errc() || crc_end != crc.data() + crc.size())
      throw std::string("the checksum " + which + " is not eight hexadecimal digits");
    return std::optional<FileState>(state);
  }

  // The name is joined to the backup folder: it must stay inside it, and out
  // of the folder the rollback copies use.
  static void CheckStoredName(const std::string& stored) {
    const std::vector<std::string_view> parts = Split(stored, '\\');
    // At least a folder and a name are required. A colon could bring in a drive, and a slash would
    // be a separator that Split does not see. "game\db.viv" passes, while "db.viv", "..\db.viv"
    // and "\db.viv" are refused, the last for its empty first part.
    bool fine = parts.size() >= 2 && PathKey(parts[0]) != "undo" && stored.find_first_of(":/") == std::string::npos;
    for (std::string_view part : parts) fine = fine && !part.empty() && part != "." && part != "..";
    if (!fine) throw std::string("the name in the backup \"" + stored + "\" is not a relative path inside it");
  }

  std::vector<std::string_view> fields_;
};

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
  // zlib's; its length is a uInt, so a larger span goes in pieces.
  constexpr std::size_t kPiece = 1u << 30;
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    // Each call continues from the previous checksum, so the pieces give the same result as one
    // pass: 2.5 GiB is read as 1, 1 and 0.5 GiB. An empty span skips the loop and gives 0.
    const std::size_t piece = std::min(bytes.size(), kPiece);
    crc = crc32(crc, bytes.data(), static_cast<uInt>(piece));
    bytes = bytes.subspan(piece);
  }
  return static_cast<uint32_t>(crc);
}

FileState StateOf(std::span<const uint8_t> bytes) { return {bytes.size(), Crc32(bytes)}; }

// Nothing is escaped, so paths and stored names must not contain tabs or line breaks.
std::string FormatManifest(const std::vector<ManifestEntry>& entries) {
  const auto state = [](const std::optional<FileState>& s) {
    return s ? std::to_string(s->size) + "\t" + Hex8(s->crc) : std::string("-\t-");
  };
  std::string text = std::string(kManifestHeader) + "\r\n";
  for (const ManifestEntry& e : entries) {
    // A recorded state takes precedence over the unknown mark. A new file whose result is not yet
    // recorded reads: path, no, -, -, ?, ?, stored name.
    text += e.path + "\t" + (e.before ? "yes" : "no") + "\t" + state(e.before) + "\t" +
            (e.after_recorded  ? state(e.after)
             : e.after_unknown ? std::string(kUnknown) + "\t" + std::string(kUnknown)
                               : std::string("?\t?")) +
            "\t" + e.stored + "\r\n";
  }
  return text;
}

std::vector<ManifestEntry> ParseManifest(std::string_view text, const std::string& where) {
  std::vector<std::string_view> lines = Split(text, '\n');
  // Only one empty part is dropped; a further blank line is reported as damage, having one field
  // instead of seven.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // after the last line's end
  std::vector<ManifestEntry> entries;
  // Both sets hold PathKey forms, so spellings that share a key count as the same file or backup
  // name.
  std::set<std::string> paths, names;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    try {
      if (n == 0) {
        if (line != kManifestHeader && line != kManifestHeaderV1) throw std::string("not a backup manifest of this installer, or of another version");
        continue;
      }
      ManifestEntry entry = LineReader(line).Read();
      if (!paths.insert(PathKey(entry.path)).second) throw std::string("the file is listed twice");
      if (!names.insert(PathKey(entry.stored)).second) throw std::string("the name in the backup is used twice");
      entries.push_back(std::move(entry));
    } catch (const std::string& what) {
      throw BackupError("The backup manifest \"" + where + "\" is damaged: line " + std::to_string(n + 1) + ": " +
                        what);
    }
  }
  // An empty text leaves no line for the loop to refuse, so it is caught here. A header alone is
  // valid and gives an empty list.
  if (lines.empty()) throw BackupError("The backup manifest \"" + where + "\" is damaged: it is empty");
  return entries;
}

}  // namespace installer
