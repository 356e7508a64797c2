#include "impbig/eabig.h"

#include <algorithm>
#include <cstring>

#include "codec/packed_stream.h"
#include "formats/big/big_layout.h"
#include "formats/big/big_reader.h"
#include "formats/big/big_writer.h"
#include "platform/bytes.h"
#include "platform/ascii.h"
#include "platform/staging_name.h"

namespace impbig {

namespace {

namespace big = formats::big;

constexpr int32_t kHeaderSize = static_cast<int32_t>(big::kHeaderSize);
// The working copies and staged files are named within the object's paths.
static_assert(static_cast<std::size_t>(EABig::kMaxName) == platform::kMaxStagingPath);

bool WriteZeros(platform::File& file, int64_t count) {
  static const uint8_t kZeros[4096] = {};
  while (count > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<int64_t>(count, sizeof kZeros));
    if (!file.Write(kZeros, chunk)) return false;
    count -= static_cast<int64_t>(chunk);
  }
  return true;
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) { return platform::EqualsIgnoreCaseAscii(a, b); }

EABig::~EABig() { Close(); }

bool EABig::Open(std::string_view path, Access access) {
  Close();
  if (path.empty()) {
    messages_.Post(kLevelError, "Nullpointer error or no name specified");
    return false;
  }
  const std::string given(path);
  const platform::FileLock::Result locked = lock_.Lock(given, lockWaitMs_);
  if (locked == platform::FileLock::Result::kBusy) {
    messages_.Post(kLevelError, "%s is being changed by another program - try again later", given.c_str());
    return false;
  }
  target_ = platform::LinkTarget(given);
  // Only the lock's holder can tell what no run is writing any more.
  if (locked == platform::FileLock::Result::kLocked) RemoveLeftovers(target_);
  if (access == Access::kChange) {
    // Asked before this run opens the file, which would count as a holder, and
    // before a working copy exists that could never be packed back.
    const platform::ChangeAccess allowed = platform::CheckChangeAccess(target_, platform::kHeldFileWaitMs);
    if (allowed != platform::ChangeAccess::kAllowed) {
      ReportUnchangeable(allowed, given);
      Close();
      return false;
    }
  }
  platform::File in;
  if (!in.Open(given, "rb")) {
    messages_.Post(kLevelError, "Can't open %s for reading", given.c_str());
    Close();
    return false;
  }
  int64_t length = in.Size();
  uint8_t header[kHeaderSize];
  if (length < kHeaderSize || !in.ReadExact(header, kHeaderSize)) {
    messages_.Post(kLevelError, "%s is an invalid BIG file", given.c_str());
    in.Close();
    Close();
    return false;
  }

  if (codec::IsPacked(header)) {
    in.Close();
    std::vector<uint8_t> data;
    if (!UnpackWorkingCopy(given, in, data)) {
      Close();
      return false;
    }
    std::memcpy(header, data.data(), kHeaderSize);
    length = static_cast<int64_t>(data.size());
  } else {
    path_ = given;
  }
  file_ = std::move(in);

  big::Header fields;
  if (!big::ReadHeader(std::span<const uint8_t>(header, kHeaderSize), length, fields).ok()) {
    messages_.Post(kLevelError, "%s has a invalid header", path_.c_str());
    DiscardWorkingCopy();
    return false;
  }

  const int32_t file_length = big::ClampedLength(length);
  // Bytes past the recorded length: the table must lie within it, or the header
  // is refused as before.
  fileLength_ = fields.past_recorded_length ? fields.archive_length : file_length;
  if (!ReadTable(fields.entry_count, fields.past_recorded_length)) {
    DiscardWorkingCopy();
    if (!fields.past_recorded_length) {
      Close();
      return false;
    }
    entries_.clear();
    messages_.Post(kLevelError, "%s has a invalid header", path_.c_str());
    return false;
  }
  file_.Close();

  if (!Reopen()) {
    messages_.Post(kLevelError, "Can't reopen %s for reading", path_.c_str());
    Close();
    return false;
  }
  // The working copy is ours and writable; what counts is whether changes can
  // go back into the packed file.
  if (!packedPath_.empty() && !readOnly_ && platform::IsReadOnly(target_)) {
    readOnly_ = true;
    readOnlyReason_ = platform::ChangeAccess::kReadOnly;
  }
  fileLength_ = file_length;
  return true;
}

// Unpacks the archive `given` into a working copy beside it (or, where that cannot
// be made, in the system's temporary folder), open in `work` and also left in
// `data`. On success the object works on the copy; on failure nothing is left
// behind but a message.
bool EABig::UnpackWorkingCopy(const std::string& given, platform::File& work, std::vector<uint8_t>& data) {
  std::string working = target_.substr(0, kMaxName);
  const bool sibling = platform::CreateSiblingTempFile(working, work);
  if (!sibling && !platform::StagingNameFits(target_)) {
    // Changes could never be packed back; better say so than unpack for nothing.
    messages_.Post(kLevelError, "The path of %s is too long to work on it", given.c_str());
    return false;
  }
  const bool read = platform::ReadWholeFile(given, data);
  if (!sibling) {
    if (platform::MakeSystemTempName("big", working)) work.Open(working, "w+b");
  }
  if (!work.IsOpen()) {
    messages_.Post(kLevelError, "Could not create temporary file %s", working.c_str());
    return false;
  }
  const bool unpacked = read && codec::Unpack(data) && data.size() >= static_cast<std::size_t>(kHeaderSize);
  if (!unpacked || !work.Write(data) || !work.Flush()) {
    // A working copy that holds nothing of value is not left behind.
    work.Close();
    platform::RemoveFile(working);
    messages_.Post(kLevelError, unpacked ? "Could not create temporary file %s" : "Error while decompressing %s",
                   working.c_str());
    return false;
  }
  messages_.Post(kLevelInfo, "%s is packed and will be unpacked to %s", given.c_str(), working.c_str());
  packedPath_ = given;
  path_ = working;
  return true;
}

bool EABig::ReadTable(int32_t entry_count, bool quiet) {
  big::FileSource source(file_, kHeaderSize);
  big::TableReader reader(source, fileLength_);
  // The count is the file's word: room only for as many records as could fit.
  const int64_t room = fileLength_ / big::RecordSize(0);
  entries_.reserve(static_cast<std::size_t>(std::clamp<int64_t>(entry_count, 0, room)));
  big::Record record;
  for (int32_t i = 0; i < entry_count; ++i) {
    const big::Problem problem = reader.Next(record);
    if (!problem.ok()) {
      if (quiet) return false;
      const bool name = problem.error == big::Error::kNameTooLong || problem.error == big::Error::kNameCut;
      messages_.Post(kLevelError,
                     name ? "Entry %d has a too long filename - can't process file %s"
                          : "Entry %d has a invalid offset/length description in %s",
                     problem.entry, path_.c_str());
      return false;
    }
    BigEntry entry;
    entry.tableOffset = static_cast<int32_t>(record.position);
    entry.offset = record.offset;
    entry.size = record.size;
    entry.name = std::move(record.name);
    entries_.push_back(std::move(entry));
  }

  for (BigEntry& entry : entries_) {
    entry.unpackedSize = 0;
    if (entry.size < 8) continue;
    uint8_t first[8];
    if (file_.Seek(entry.offset) && file_.ReadExact(first, 8)) {
      entry.unpackedSize = static_cast<int32_t>(codec::GetUnpackedSize(first));
    }
  }
  return true;
}

bool EABig::Reopen() {
  if (file_.Open(path_, "r+b")) {
    readOnly_ = false;
    return true;
  }
  readOnly_ = true;
  // Asked while this run's own handle is closed, which would count as a holder.
  readOnlyReason_ = platform::CheckChangeAccess(path_) == platform::ChangeAccess::kHeld
                        ? platform::ChangeAccess::kHeld
                        : platform::ChangeAccess::kReadOnly;
  return file_.Open(path_, "rb");
}

void EABig::ReportUnchangeable(platform::ChangeAccess why, const std::string& name) {
  if (why == platform::ChangeAccess::kHeld) {
    messages_.Post(kLevelError, "%s is open in another program and can't be modified", name.c_str());
  } else {
    messages_.Post(kLevelError, "%s is readonly and can't be modified", name.c_str());
  }
}

// After a failed open: the file closes, and a working copy goes with it, being
// our own and of no use to anybody.
void EABig::DiscardWorkingCopy() {
  file_.Close();
  lock_.Unlock();
  if (packedPath_.empty()) return;
  platform::RemoveFile(path_);
  packedPath_.clear();
}

void EABig::Close() {
  if (modified_) UpdateFileHeader();

  if (file_.IsOpen() && !packedPath_.empty() && !modified_ && !rebuilt_) {
    file_.Close();
    if (!platform::RemoveFile(path_)) messages_.Post(kLevelError, "Can't delete working file %s", path_.c_str());
    packedPath_.clear();
  }
  if (!packedPath_.empty() && file_.IsOpen()) PackBack();

  file_.Close();
  readOnly_ = true;
  readOnlyReason_ = platform::ChangeAccess::kReadOnly;
  entries_.clear();
  path_.clear();
  packedPath_.clear();
  target_.clear();
  fileLength_ = 0;
  modified_ = false;
  rebuilt_ = false;
  lock_.Unlock();
}

// Packs the changed working copy back into the archive. The archive is replaced
// only once its new content is complete on disk; on any failure the working copy
// stays, named in the message.
bool EABig::PackBack() {
  const int64_t length = file_.Size();
  fileLength_ = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
  if (length >= kPackLimit) {
    messages_.Post(kLevelError,
                   "Can't compress files which are greater than 15 MB. Leaving uncompresseddata in file %s",
                   path_.c_str());
    return false;
  }
  std::vector<uint8_t> data(static_cast<std::size_t>(length));
  messages_.Post(kLevelInfo, "Compressing...");
  if (!file_.Seek(0) || !file_.ReadExact(data.data(), data.size()) || !codec::Pack(data)) {
    messages_.Post(kLevelError, "Error while compressing file. Uncompressed file will remain in %s", path_.c_str());
    return false;
  }
  // Made beside the file the archive's path leads to, and renamed over that.
  std::string staged = target_;
  platform::File out;
  bool written = !platform::IsReadOnly(packedPath_) && platform::CreateStagingFile(staged, out);
  if (written) {
    written = out.Write(data);
    written = out.Close() && written;
    // The archive's lock goes to the file that takes its name: a run waiting
    // for it would otherwise lock the new file at once and, as the holder,
    // take this run's working copy for a leftover and remove it.
    if (written) {
      lock_.KeepAcross(staged);
      written = platform::RenameFile(staged, target_);
    }
    if (!written) platform::RemoveFile(staged);
  }
  if (!written) {
    messages_.Post(kLevelError, "Can't open file %s for writing. Uncompressed datas will still remain in %s",
                   packedPath_.c_str(), path_.c_str());
    return false;
  }
  messages_.Post(kLevelInfo, "Compressed file %s to %s", path_.c_str(), packedPath_.c_str());
  file_.Close();
  if (!platform::RemoveFile(path_)) messages_.Post(kLevelError, "Can't delete working file %s", path_.c_str());
  return true;
}

// Beside an archive, "~name.ext" and "~name00.ext" to "~name98.ext" are names
// of ours: working copies of a packed archive, rebuilt copies and packed copies
// on their way to the archive's name are made under them only while the
// archive's lock is held, and this run holds it. So no run is writing one now;
// one that is there was left by a run that ended before it could remove it.
// Removed is only what is recognisably such a copy, an archive or a packed
// stream, and holds nothing that the archive lacks: one cut short (it does not
// read as an archive), or one with the archive's own content. Kept:
// - anything else (empty, text, zero bytes): it may be somebody else's file;
// - a readable archive that differs from this one: it may hold changes that
//   could not be packed back, which the run that left it told the user;
// - a folder, a link, a read-only file;
// - a file a running program holds: locked as an archive by a run of ours, or
//   open on Windows, where it then cannot be removed.
void EABig::RemoveLeftovers(const std::string& target) {
  bool have_content = false;
  std::vector<uint8_t> content;  // the archive's, unpacked
  auto archive_content = [&]() -> const std::vector<uint8_t>& {
    if (!have_content) {
      have_content = true;
      if (!platform::ReadWholeFile(target, content) ||
          (codec::IsPacked(content) && !codec::Unpack(content))) {
        content.clear();
      }
    }
    return content;
  };
  for (int number = -1; number <= 98; ++number) {
    const std::string candidate = platform::SiblingTempCandidate(target, number);
    if (candidate.empty()) return;
    if (!platform::IsRegularFile(candidate) || platform::IsSymbolicLink(candidate) ||
        platform::IsReadOnly(candidate)) {
      continue;
    }
    platform::FileLock held;
    if (held.Lock(candidate, 0) == platform::FileLock::Result::kBusy) continue;
    std::vector<uint8_t> copy;
    if (!platform::ReadWholeFile(candidate, copy)) continue;
    const bool packed = codec::IsPacked(copy);
    if (!packed && (copy.size() < big::kMagicSize || std::memcmp(copy.data(), big::kMagic, big::kMagicSize) != 0))
      continue;
    if (packed && !codec::Unpack(copy)) copy.clear();
    // Cut short, its table points past its end (or it has none).
    big::Archive read;
    const bool readable = !copy.empty() && big::ReadArchive(copy, read).ok();
    if (readable && copy != archive_content()) continue;
    if (platform::RemoveFile(candidate)) {
      messages_.Post(kLevelInfo, "Removed %s, left behind by an earlier run", candidate.c_str());
    }
  }
}

bool EABig::IsOpen() {
  if (file_.IsOpen()) return true;
  messages_.Post(kLevelError, "Bigfile not open");
  return false;
}

bool EABig::IsValidIndex(int index) {
  if (!IsOpen()) {
    messages_.Post(kLevelError, "No bigfile is open");
    return false;
  }
  if (index < 0 || index >= EntryCount()) {
    messages_.Post(kLevelError, "%i is an illegal index. File has %i entries", index, EntryCount());
    return false;
  }
  return true;
}

const BigEntry& EABig::EntryAt(int index) {
  static const BigEntry kNone;
  return IsValidIndex(index) ? entries_[static_cast<std::size_t>(index)] : kNone;
}

int EABig::GetEntry(std::string_view name) {
  if (!IsOpen()) return -1;
  if (name.empty()) {
    messages_.Post(kLevelError, "Invalid name for GetEntry specified");
    return -1;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (NamesEqual(entries_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

int EABig::LookupEntry(std::string_view name, const char* verb) {
  if (!IsOpen()) return -1;
  if (name.empty()) {
    messages_.Post(kLevelError, "Can't %s - invalid name specified", verb);
    return -1;
  }
  const int index = GetEntry(name);
  if (index < 0) {
    const std::string wanted(name);
    messages_.Post(kLevelError, "Can't %s file, %s is not in %s", verb, wanted.c_str(), path_.c_str());
  }
  return index;
}

int EABig::HeaderLength() const {
  int64_t length = big::kEmptyTableLength;
  for (const BigEntry& entry : entries_) length += big::RecordSize(entry.name.size());
  return static_cast<int>(length);
}

bool EABig::FailCritically() {
  messages_.Post(kLevelCritical, "Fatal error while updating the fileheader of %s", path_.c_str());
  modified_ = false;  // Close must not try to write the table again
  Close();
  return false;
}

bool EABig::UpdateFileHeader() {
  if (!file_.IsOpen() || readOnly_) return false;
  return WriteTable(file_.Size());
}

bool EABig::GuardLengthField() {
  const int64_t size = file_.Size();
  uint8_t field[4];
  if (size < 0 || size > INT32_MAX || !file_.Seek(static_cast<int64_t>(big::kArchiveLengthOffset)) ||
      !file_.ReadExact(field, sizeof field)) {
    return false;
  }
  if (platform::LoadLE32(field) != static_cast<uint32_t>(size)) return true;
  platform::StoreBE32(field, static_cast<uint32_t>(size));
  return file_.Seek(static_cast<int64_t>(big::kArchiveLengthOffset)) && file_.Write(field, sizeof field) &&
         file_.Flush();
}

void EABig::RollBack(int64_t length) {
  if (length >= 0) file_.Truncate(length);
}

// What WriteTable's phases find out, each for the next.
struct EABig::TableLayout {
  struct Block {
    int64_t from;
    int64_t size;
  };
  int64_t area = 0;   // the new table's length, aligned
  int64_t end = 0;    // the file's end, where moved data goes
  int64_t limit = 0;  // only data below this was there before; moved data lies beyond
  int64_t lowest = -1;              // the lowest data that stays in place; -1: none
  std::vector<std::size_t> moving;  // the entries whose data moves, by place
  // The table's records that exist on disk now: every entry but those appended
  // since the table was last written.
  std::size_t on_disk = 0;
  std::vector<Block> blocks;   // the old places of the data moved
  std::vector<uint8_t> table;  // header, records and trailer, as written
  int64_t padded = 0;          // the table's length, aligned
};

// The header is the commit point. Until it is written, the file keeps its old
// table: data that the longer table will cover is first copied to the end (its
// old place left as it is), then the old records are pointed at the copies, then
// the new records go past the old table's end, where no old record looks; the
// header with the new count comes last, in one write. Only then are the old
// places cleared. A failure while copying cuts the file back to `rollback_length`.
bool EABig::WriteTable(int64_t rollback_length) {
  if (entries_.empty()) return WriteEmptyTable();
  TableLayout layout;
  if (!PlanTable(layout)) return FailCritically();
  if (!layout.moving.empty() || layout.end < layout.area) {
    if (!GuardLengthField()) return FailCritically();
    if (!MoveOutOfTableArea(layout)) return AbandonTable(rollback_length);
  }
  if (!EncodeNewTable(layout)) return AbandonTable(rollback_length);
  if (!WriteTableParts(layout)) return FailCritically();
  modified_ = true;
  ClearOldPlaces(layout);
  return true;
}

bool EABig::AbandonTable(int64_t rollback_length) {
  RollBack(rollback_length);
  return FailCritically();
}

// Just the header, stating no table at all; what follows it stays as it is.
bool EABig::WriteEmptyTable() {
  const auto header = big::EncodeHeader(file_.Size(), 0, kHeaderSize);
  return file_.Seek(0) && file_.Write(header) && file_.Flush();
}

// Which data lies in the new table's area and which bounds it; false when the
// file's length is unknown.
bool EABig::PlanTable(TableLayout& layout) {
  layout.area = big::AlignUp(HeaderLength());
  layout.end = file_.Size();
  if (layout.end < 0) return false;
  layout.limit = std::min<int64_t>(fileLength_, layout.end);

  // Everything that begins within the new table's area moves, an entry that
  // begins exactly at its end too. The rest bounds the area.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const int64_t offset = entries_[i].offset;
    if (offset >= layout.limit) continue;
    if (offset <= layout.area) {
      layout.moving.push_back(i);
    } else if (layout.lowest < 0 || offset < layout.lowest) {
      layout.lowest = offset;
    }
  }
  // By place, so that rows sharing one block are neighbours and the block moves once.
  std::stable_sort(layout.moving.begin(), layout.moving.end(),
                   [&](std::size_t a, std::size_t b) { return entries_[a].offset < entries_[b].offset; });

  while (layout.on_disk < entries_.size() && entries_[layout.on_disk].tableOffset != 0) ++layout.on_disk;
  return true;
}

// Copies the data in the table's way to the end of the file, each block once,
// and points its entries at the copy; the old places stay as they are.
bool EABig::MoveOutOfTableArea(TableLayout& layout) {
  // Moved data must land beyond the area, or the table would cover it again.
  if (layout.end < layout.area) {
    if (!file_.Seek(layout.end) || !WriteZeros(file_, layout.area - layout.end)) return false;
    layout.end = layout.area;
  }
  const std::vector<std::size_t>& moving = layout.moving;
  std::vector<uint8_t> data;
  for (std::size_t first = 0; first < moving.size();) {
    const int32_t from = entries_[moving[first]].offset;
    std::size_t last = first;
    int64_t size = 0;
    for (; last < moving.size() && entries_[moving[last]].offset == from; ++last) {
      size = std::max<int64_t>(size, entries_[moving[last]].size);
    }
    if (layout.end > INT32_MAX) return false;
    if (size > 0) {
      data.resize(static_cast<std::size_t>(size));
      if (!file_.Seek(from) || !file_.ReadExact(data.data(), data.size()) || !file_.Seek(layout.end) ||
          !file_.Write(data)) {
        return false;
      }
    }
    for (std::size_t i = first; i < last; ++i) entries_[moving[i]].offset = static_cast<int32_t>(layout.end);
    layout.blocks.push_back({from, size});
    layout.end += size;
    first = last;
  }
  return file_.Flush();
}

// The new table, for the file's length now; false when it would not fit before
// the data that stays. Records whose place changes are no longer counted on disk.
bool EABig::EncodeNewTable(TableLayout& layout) {
  const int64_t measured = file_.Size();
  fileLength_ = measured > INT32_MAX ? INT32_MAX : static_cast<int32_t>(measured);

  std::vector<int32_t> old_positions(layout.on_disk);
  for (std::size_t i = 0; i < layout.on_disk; ++i) old_positions[i] = entries_[i].tableOffset;
  const int header_length = HeaderLength();
  layout.table = EncodeTable(entries_, fileLength_, header_length);
  layout.padded = big::AlignUp(static_cast<int64_t>(layout.table.size()));
  if (static_cast<int64_t>(layout.table.size()) > header_length ||
      (layout.lowest >= 0 && layout.padded > layout.lowest)) {
    return false;
  }
  for (std::size_t i = 0; i < layout.on_disk; ++i) {
    if (old_positions[i] != entries_[i].tableOffset) layout.on_disk = i;  // the records on disk lie elsewhere
  }
  return true;
}

// The old records that now point elsewhere, in one write (the bytes between
// them are the same as before), then the records appended, then the header.
bool EABig::WriteTableParts(const TableLayout& layout) {
  const std::vector<uint8_t>& table = layout.table;
  int64_t changed_from = -1;
  int64_t changed_to = -1;
  for (std::size_t i : layout.moving) {
    if (i >= layout.on_disk) continue;
    const int64_t at = entries_[i].tableOffset;
    if (changed_from < 0 || at < changed_from) changed_from = at;
    changed_to = std::max<int64_t>(changed_to, at + static_cast<int64_t>(big::kRecordFixedSize));
  }
  const int64_t appended = layout.on_disk < entries_.size()
                               ? entries_[layout.on_disk].tableOffset
                               : static_cast<int64_t>(table.size() - big::kTableTrailerSize);
  auto write_part = [&](int64_t from, int64_t to) {
    return file_.Seek(from) && file_.Write(table.data() + from, static_cast<std::size_t>(to - from)) && file_.Flush();
  };
  return (changed_from < 0 || write_part(changed_from, changed_to)) &&
         write_part(appended, static_cast<int64_t>(table.size())) && write_part(0, kHeaderSize);
}

// Committed. The padding and the old places are no longer referenced; clearing
// them is tidiness, so a failure here changes nothing that a reader sees.
void EABig::ClearOldPlaces(const TableLayout& layout) {
  const int64_t table_size = static_cast<int64_t>(layout.table.size());
  const int64_t keep_below = layout.lowest >= 0 ? std::min(layout.lowest, layout.limit) : layout.limit;
  if (file_.Seek(table_size)) WriteZeros(file_, layout.padded - table_size);
  for (const TableLayout::Block& block : layout.blocks) {
    const int64_t from = std::max(block.from, layout.padded);
    const int64_t to = std::min(block.from + block.size, keep_below);
    if (to > from && file_.Seek(from)) WriteZeros(file_, to - from);
  }
  file_.Flush();
}

std::vector<uint8_t> EABig::EncodeTable(std::vector<BigEntry>& entries, int64_t archive_length,
                                        int64_t header_length) {
  std::size_t name_bytes = 0;
  for (const BigEntry& entry : entries) name_bytes += entry.name.size();
  big::TableWriter writer(entries.size(), name_bytes);
  for (BigEntry& entry : entries) {
    entry.tableOffset = static_cast<int32_t>(writer.Add(entry.name, entry.offset, entry.size));
  }
  big::TableOptions options;
  options.header_length = header_length;
  return writer.Finish(archive_length, options);
}

}  // namespace impbig
