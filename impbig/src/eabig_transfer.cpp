// Import, export and rebuild: the operations that put data into an archive or
// take it out.

#include <algorithm>
#include <cstring>

#include "codec/packed_stream.h"
#include "formats/big/big_writer.h"
#include "impbig/eabig.h"
#include "platform/file.h"
#include "platform/staging_name.h"

namespace impbig {

namespace big = formats::big;

bool EABig::Import(std::string_view name, std::string_view source, bool pack) {
  if (!IsOpen()) return false;
  if (readOnly_) {
    ReportUnchangeable(readOnlyReason_, ArchiveName());
    return false;
  }
  if (name.empty() || source.empty()) {
    messages_.Post(kLevelError, "Nullpointer error or no name specified");
    return false;
  }
  const std::string source_path(source);
  std::vector<uint8_t> data;
  // Only a regular file, and only one whose length an entry can record, is read:
  // a folder's length is no length at all.
  if (!platform::ReadWholeFile(source_path, data, static_cast<std::size_t>(INT32_MAX))) {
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
  const BigEntry before = entries_[k];
  const int64_t start = file_.Size();
  if (start < 0 || start > INT32_MAX) return false;
  const int32_t length = static_cast<int32_t>(data.size());
  entries_[k].size = length;

  std::size_t last = 0;
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].offset > entries_[last].offset) last = i;
  }

  if (k != last || is_new) {
    entries_[k].offset = static_cast<int32_t>(start);
    fileLength_ = static_cast<int32_t>(start);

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

  // Nothing is written over bytes that the table still points at. Where another
  // row's data lies in the chosen place (rows sharing a block), the data goes to
  // the end of the file instead. New data that would cover the entry's own old
  // bytes goes first to the end of the file and is recorded there, then to its
  // place, and is recorded again.
  int64_t place = entries_[k].offset;
  for (std::size_t j = 0; j < entries_.size() && length > 0; ++j) {
    if (j == k || entries_[j].size <= 0) continue;
    if (entries_[j].offset < place + length && place < int64_t{entries_[j].offset} + entries_[j].size) {
      place = start;
      entries_[k].offset = static_cast<int32_t>(start);
      break;
    }
  }
  const bool over_itself = !is_new && before.size > 0 && length > 0 && place < int64_t{before.offset} + before.size &&
                           before.offset < place + length;
  auto give_up = [&] {
    RollBack(start);
    entries_[k] = before;
    return false;
  };
  auto record = [&](int64_t offset) {
    const auto fields = big::EncodeRecordFields(offset, length);
    return file_.Seek(entries_[k].tableOffset + static_cast<int64_t>(big::kRecordDataOffsetField)) &&
           file_.Write(fields) && file_.Flush();
  };
  entries_[k].unpackedSize = data.size() >= 8 ? static_cast<int32_t>(codec::GetUnpackedSize(data)) : 0;
  if (!GuardLengthField()) return give_up();
  if (over_itself) {
    const int64_t staged = std::max(start, place + length);
    if (staged + length > INT32_MAX || !file_.Seek(staged) || !file_.Write(data) || !file_.Flush()) return give_up();
    modified_ = true;
    entries_[k].offset = static_cast<int32_t>(staged);
    // From the first record write on, the table points at complete new data.
    if (!record(staged)) return false;
    if (!file_.Seek(place) || !file_.Write(data) || !file_.Flush()) return false;
    entries_[k].offset = static_cast<int32_t>(place);
    if (!record(place)) return false;
    file_.Truncate(std::max(start, place + length));
  } else {
    if (!file_.Seek(place) || !file_.Write(data) || !file_.Flush()) return give_up();
  }
  BigEntry& entry = entries_[k];
  const int64_t measured = file_.Size();
  fileLength_ = measured > INT32_MAX ? INT32_MAX : static_cast<int32_t>(measured);
  modified_ = true;

  if (over_itself) return true;
  if (!is_new) return record(entry.offset);
  return WriteTable(start);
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
  // Whatever the spelling, writing onto the archive (or the packed file behind its
  // working copy) would destroy what is being read.
  if (platform::SameFile(target, path_) || (!packedPath_.empty() && platform::SameFile(target, packedPath_))) {
    messages_.Post(kLevelError, "Can't export %s onto the archive itself (%s)", entry.name.c_str(), target.c_str());
    return false;
  }
  std::vector<uint8_t> data;
  if (entry.size > 0) {
    data.resize(static_cast<std::size_t>(entry.size));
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
  }
  // The destination changes only when the whole content has been written.
  switch (platform::AtomicWriteFile(target, data)) {
    case platform::AtomicWriteResult::kDone:
      break;
    case platform::AtomicWriteResult::kCannotCreate:
    case platform::AtomicWriteResult::kCannotRename:
      // A destination that cannot take the new file's place (a folder, a file
      // the system keeps from being replaced) cannot be opened for writing either.
      messages_.Post(kLevelError, "Can't open %s for writing", target.c_str());
      return false;
    case platform::AtomicWriteResult::kCannotWrite:
      messages_.Post(kLevelError, "Error while writing %s", target.c_str());
      return false;
  }
  if (entry.size <= 0) messages_.Post(kLevelWarning, "%s is an empty file", entry.name.c_str());
  return true;
}

bool EABig::Rebuild() {
  if (!IsOpen()) return false;
  // Refused before the rebuilt copy is made: it could never take the archive's place.
  if (readOnly_) {
    ReportUnchangeable(readOnlyReason_, ArchiveName());
    return false;
  }
  std::vector<big::TidyEntry> tidy;
  tidy.reserve(entries_.size());
  for (const BigEntry& entry : entries_) tidy.push_back({entry.name, entry.size});
  const big::TidyLayout plan = big::PlanTidy(tidy);
  const int64_t area = plan.data_start;

  // The file renamed over: a packed archive's working copy, else the file the
  // archive's path leads to, so that a link to the archive stays a link.
  const std::string replaced = packedPath_.empty() ? target_ : path_;
  std::string temp = replaced.substr(0, kMaxName);
  platform::File out;
  bool taken = false;
  if (!platform::CreateSiblingTempFile(temp, out, &taken)) {
    if (taken) messages_.Post(kLevelError, "Error while creating a temporary filename");
    else messages_.Post(kLevelError, "Error while opening temporary file %s", temp.c_str());
    return false;
  }
  auto abandon = [&](const std::string& text) {
    out.Close();
    platform::RemoveFile(temp);
    messages_.Post(kLevelError, "%s", text.c_str());
    return false;
  };

  std::vector<BigEntry> sorted;
  sorted.reserve(entries_.size());
  for (std::size_t index : plan.order) sorted.push_back(entries_[index]);

  // Header area, then each entry's data at the next multiple of 16.
  std::vector<uint8_t> block(static_cast<std::size_t>(area), 0);
  if (!out.Write(block)) return abandon("Error while writing temporary file " + temp);
  int64_t position = area;
  static const uint8_t kZeros[big::kAlignment] = {};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    BigEntry& entry = sorted[i];
    block.resize(static_cast<std::size_t>(entry.size));
    if (!file_.Seek(entry.offset) || !file_.ReadExact(block.data(), block.size())) {
      return abandon("Can't read " + entry.name + " from " + path_);
    }
    const int64_t aligned = plan.offsets[i];
    if (aligned > INT32_MAX || !out.Write(kZeros, static_cast<std::size_t>(aligned - position)) || !out.Write(block)) {
      return abandon("Error while writing temporary file " + temp);
    }
    entry.offset = static_cast<int32_t>(aligned);
    position = aligned + entry.size;
  }

  const std::vector<uint8_t> table = EncodeTable(sorted, position, plan.header_length);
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
  // Made read-only, or opened by another program, since the archive was opened:
  // the rebuilt copy goes, and the archive stays open as it is.
  const platform::ChangeAccess allowed = platform::CheckChangeAccess(replaced, platform::kHeldFileWaitMs);
  if (allowed != platform::ChangeAccess::kAllowed) {
    platform::RemoveFile(temp);
    ReportUnchangeable(allowed, archive);
    if (!Reopen()) {
      messages_.Post(kLevelCritical, "Can't reopen %s for working", archive.c_str());
      Close();
    }
    return false;
  }
  // The archive's lock goes to the file that takes its name.
  if (packedPath_.empty()) lock_.KeepAcross(temp);
  if (!platform::RenameFile(temp, replaced)) {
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
