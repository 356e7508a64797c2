// Import, export and rebuild: the operations that put data into an archive or
// take it out.

#include <algorithm>
#include <cstring>

#include "archive_layout.h"
#include "codec/packed_stream.h"
#include "impbig/eabig.h"
#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/file.h"

namespace impbig {

namespace {

constexpr int64_t kAlign = 16;

unsigned char SortKey(char c) { return static_cast<unsigned char>(platform::ToLowerAscii(c)); }

// Byte by byte after turning A-Z into a-z: '_' sorts before every letter, '.'
// and digits before '_'.
int CompareNames(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = SortKey(a[i]);
    const unsigned char y = SortKey(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The archive's order: a selection sort that takes a later name only when it is
// strictly smaller and swaps it into place. Where all names differ any sort gives
// that order, so the quadratic pass runs only when two names are equal, where
// the swaps decide the order of the equal ones.
void SortByName(std::vector<BigEntry>& entries) {
  auto less = [](const BigEntry& a, const BigEntry& b) { return CompareNames(a.name, b.name) < 0; };
  std::vector<BigEntry> sorted = entries;
  std::sort(sorted.begin(), sorted.end(), less);
  bool ties = false;
  for (std::size_t i = 1; i < sorted.size() && !ties; ++i) ties = CompareNames(sorted[i - 1].name, sorted[i].name) == 0;
  if (!ties) {
    entries = std::move(sorted);
    return;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t smallest = i;
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      if (less(entries[j], entries[smallest])) smallest = j;
    }
    if (smallest != i) std::swap(entries[i], entries[smallest]);
  }
}

}  // namespace

bool EABig::Import(std::string_view name, std::string_view source, bool pack) {
  if (!IsOpen()) return false;
  if (readOnly_) {
    messages_.Post(kLevelError, "%s is readonly and can't be modified", path_.c_str());
    return false;
  }
  if (name.empty() || source.empty()) {
    messages_.Post(kLevelError, "Nullpointer error or no name specified");
    return false;
  }
  const std::string source_path(source);
  std::vector<uint8_t> data;
  if (!platform::ReadWholeFile(source_path, data) || data.size() > static_cast<std::size_t>(INT32_MAX)) {
    messages_.Post(kLevelError, "Can't open %s for reading", source_path.c_str());
    return false;
  }

  int index = GetEntry(name);
  const bool added = index < 0;
  if (pack) {
    if (static_cast<int64_t>(data.size()) >= kPackLimit) {
      messages_.Post(kLevelWarning, "Can't compress files which are greater than 15 MB (%s)", source_path.c_str());
    } else {
      messages_.Post(kLevelInfo, "Compressing %s", source_path.c_str());
      if (!codec::Pack(data)) {
        messages_.Post(kLevelError, "Error while compressing %s", source_path.c_str());
        return false;
      }
    }
  }

  // Cut to the longest name that an archive can be read back with; a 259th
  // character would make the whole archive unreadable.
  const std::string entry_name(name.substr(0, kMaxStoredName));
  if (added) {
    BigEntry entry;
    entry.name = entry_name;
    entries_.push_back(std::move(entry));
    index = EntryCount() - 1;
  }
  const bool ok = WriteEntryData(index, data);
  if (!ok) {
    messages_.Post(kLevelError, "Error while importing %s to %s", source_path.c_str(), std::string(name).c_str());
    // A new entry whose data never reached the file must not reach the table.
    if (added && file_.IsOpen() && !entries_.empty() && entries_.back().tableOffset == 0) entries_.pop_back();
  }
  return ok;
}

bool EABig::WriteEntryData(int index, std::span<const uint8_t> data) {
  if (!IsValidIndex(index)) return false;
  const std::size_t k = static_cast<std::size_t>(index);
  const bool is_new = entries_[k].offset == 0 && entries_[k].tableOffset == 0;
  const int32_t length = static_cast<int32_t>(data.size());
  entries_[k].size = length;

  std::size_t last = 0;
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].offset > entries_[last].offset) last = i;
  }

  if (k != last || is_new) {
    const int64_t end = file_.Size();
    if (end < 0 || end > INT32_MAX) return false;
    entries_[k].offset = static_cast<int32_t>(end);
    fileLength_ = static_cast<int32_t>(end);

    // The first row (not the last row, not the entry itself) after whose data the
    // gap up to the next data of any other entry can hold the new data. Offsets
    // sorted once make each gap a binary search.
    std::vector<int64_t> starts;
    starts.reserve(entries_.size());
    for (std::size_t j = 0; j < entries_.size(); ++j) {
      if (j != k) starts.push_back(entries_[j].offset);
    }
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i) {
      if (i == k) continue;
      const int64_t row_end = int64_t{entries_[i].offset} + entries_[i].size;
      auto next = std::lower_bound(starts.begin(), starts.end(), row_end);
      if (next != starts.end() && *next - row_end >= length) {
        entries_[k].offset = static_cast<int32_t>(row_end);
        break;
      }
    }
  }

  BigEntry& entry = entries_[k];
  if (!file_.Seek(entry.offset) || !file_.Write(data) || !file_.Flush()) return false;
  const int64_t measured = file_.Size();
  fileLength_ = measured > INT32_MAX ? INT32_MAX : static_cast<int32_t>(measured);
  entry.unpackedSize = data.size() >= 8 ? static_cast<int32_t>(codec::GetUnpackedSize(data)) : 0;
  modified_ = true;

  if (!is_new) {
    uint8_t record[8];
    platform::StoreBE32(record, static_cast<uint32_t>(entry.offset));
    platform::StoreBE32(record + 4, static_cast<uint32_t>(entry.size));
    return file_.Seek(entry.tableOffset) && file_.Write(record, 8) && file_.Flush();
  }
  return UpdateFileHeader();
}

bool EABig::Export(std::string_view name, std::string_view destination) {
  const int index = LookupEntry(name, "export");
  if (index < 0) return false;
  return ExportEntry(index, destination);
}

bool EABig::ExportEntry(int index, std::string_view destination) {
  if (destination.empty()) {
    messages_.Post(kLevelError, "Nullpointer error or no name specified");
    return false;
  }
  if (!IsValidIndex(index)) return false;
  const BigEntry& entry = entries_[static_cast<std::size_t>(index)];
  const std::string target(destination);
  platform::File out;
  if (!out.Open(target, "wb")) {
    messages_.Post(kLevelError, "Can't open %s for writing", target.c_str());
    return false;
  }
  if (entry.size <= 0) {
    messages_.Post(kLevelWarning, "%s is an empty file", entry.name.c_str());
    return out.Close();
  }
  std::vector<uint8_t> data(static_cast<std::size_t>(entry.size));
  if (!file_.Seek(entry.offset) || !file_.ReadExact(data.data(), data.size())) {
    messages_.Post(kLevelError, "Can't read %s from %s", entry.name.c_str(), path_.c_str());
    return false;
  }
  if (entry.unpackedSize > 0) {
    messages_.Post(kLevelInfo, "%s was compressed and will be written uncompressed", entry.name.c_str());
    if (!codec::Unpack(data)) {
      messages_.Post(kLevelError, "Error while decompressing %s", entry.name.c_str());
      return false;
    }
  }
  const bool written = out.Write(data);
  if (!out.Close() || !written) {
    messages_.Post(kLevelError, "Can't open %s for writing", target.c_str());
    return false;
  }
  return true;
}

bool EABig::Rebuild() {
  if (!IsOpen()) return false;
  const int header_length = HeaderLength();
  const int64_t area = RoundUp16(header_length);

  std::string temp = path_.substr(0, kMaxName);
  if (!MakeSiblingTempName(temp)) {
    messages_.Post(kLevelError, "Error while creating a temporary filename");
    return false;
  }
  platform::File out;
  if (!out.Open(temp, "wb")) {
    messages_.Post(kLevelError, "Error while opening temporary file %s", temp.c_str());
    return false;
  }
  auto abandon = [&](const std::string& text) {
    out.Close();
    platform::RemoveFile(temp);
    messages_.Post(kLevelError, "%s", text.c_str());
    return false;
  };

  std::vector<BigEntry> sorted = entries_;
  SortByName(sorted);

  // Header area, then each entry's data at the next multiple of 16.
  std::vector<uint8_t> block(static_cast<std::size_t>(area), 0);
  if (!out.Write(block)) return abandon("Error while writing temporary file " + temp);
  int64_t position = area;
  static const uint8_t kZeros[kAlign] = {};
  for (BigEntry& entry : sorted) {
    block.resize(static_cast<std::size_t>(entry.size));
    if (!file_.Seek(entry.offset) || !file_.ReadExact(block.data(), block.size())) {
      return abandon("Can't read " + entry.name + " from " + path_);
    }
    const int64_t aligned = RoundUp16(position);
    if (aligned > INT32_MAX || !out.Write(kZeros, static_cast<std::size_t>(aligned - position)) || !out.Write(block)) {
      return abandon("Error while writing temporary file " + temp);
    }
    entry.offset = static_cast<int32_t>(aligned);
    position = aligned + entry.size;
  }

  const std::vector<uint8_t> table = EncodeTable(sorted, static_cast<uint32_t>(position), header_length);
  if (static_cast<int64_t>(table.size()) > area) {
    return abandon("Something when wrong while writing new header");
  }
  if (!out.Seek(0) || !out.Write(table)) return abandon("Error while writing temporary file " + temp);
  if (!out.Close()) {
    platform::RemoveFile(temp);
    messages_.Post(kLevelError, "Error while writing temporary file %s", temp.c_str());
    return false;
  }

  // The new archive takes the old one's place in one step, so that there is no
  // moment when only the temporary file holds it.
  file_.Close();
  const std::string archive = path_;
  if (platform::IsReadOnly(archive)) {
    platform::RemoveFile(temp);
    messages_.Post(kLevelCritical, "Can't delete working file %s", archive.c_str());
    Close();
    return false;
  }
  if (!platform::RenameFile(temp, archive)) {
    messages_.Post(kLevelCritical, "Can't rename temporary file %s to %s", temp.c_str(), archive.c_str());
    Close();
    return false;
  }
  if (!Reopen()) {
    messages_.Post(kLevelCritical, "Can't reopen %s for working", archive.c_str());
    Close();
    return false;
  }
  entries_ = std::move(sorted);
  fileLength_ = static_cast<int32_t>(position);
  // A packed archive's working copy now holds the rebuilt archive: pack it back.
  if (!packedPath_.empty()) rebuilt_ = true;
  return true;
}

}  // namespace impbig
