#pragma once
// A BIG archive (its layout is formats/big's): a header, a table of (offset,
// length, name) records, then the entries' data. EABig opens one archive at a
// time, keeps its table in memory, and rewrites header and table after changes.
// An archive packed as a whole is worked on through an unpacked working copy
// beside it, packed back at Close when it was changed.
//
// Every operation reports through `messages()` and returns a flag or an index
// (-1 for none); nothing throws.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/big/big_layout.h"
#include "impbig/message_channel.h"
#include "platform/file.h"
#include "platform/file_lock.h"

namespace impbig {

struct BigEntry {
  int32_t offset = 0;        // data offset in the working file; 0 while only in memory
  int32_t size = 0;          // bytes stored
  std::string name;          // as stored; at most 258 characters
  int32_t unpackedSize = 0;  // from the packed-stream header of the data, 0 if not packed
  int32_t tableOffset = 0;   // where the record's offset field lies in the file; 0 if not yet written
};

class EABig {
 public:
  static constexpr double kVersion = 0.421;
  static constexpr int kMaxName = 259;        // paths handled by the object
  // Entry names in a readable archive.
  static constexpr int kMaxStoredName = static_cast<int>(formats::big::kMaxNameLength);
  // Neither whole packed archives nor imported entries are packed from this size on.
  static constexpr int64_t kPackLimit = 0xF00000;

  EABig() = default;
  virtual ~EABig();
  EABig(const EABig&) = delete;
  EABig& operator=(const EABig&) = delete;

  MessageChannel& messages() { return messages_; }

  // What an archive is opened for. For a change, an archive that cannot be
  // changed (read-only, or held by another program) is refused at once, before
  // anything is made beside it; opened for reading, it opens read-only.
  enum class Access { kRead, kChange };
  bool Open(std::string_view path, Access access = Access::kRead);
  void Close();
  bool IsOpen();
  int EntryCount() const { return static_cast<int>(entries_.size()); }
  bool IsValidIndex(int index);
  const BigEntry& EntryAt(int index);
  int GetEntry(std::string_view name);
  int LookupEntry(std::string_view name, const char* verb);
  int HeaderLength() const;
  bool UpdateFileHeader();

  bool Import(std::string_view name, std::string_view source, bool pack);
  bool WriteEntryData(int index, std::span<const uint8_t> data);
  bool Export(std::string_view name, std::string_view destination);
  bool ExportEntry(int index, std::string_view destination);
  bool Rebuild();

  bool readOnly() const { return readOnly_; }
  bool modified() const { return modified_; }
  const std::string& path() const { return path_; }
  const std::string& packedPath() const { return packedPath_; }
  int32_t fileLength() const { return fileLength_; }
  const std::vector<BigEntry>& entries() const { return entries_; }

 private:
  // Header, records (each entry's tableOffset set to where its record begins) and
  // the 3 zero bytes that end the table, in the entries' order.
  static std::vector<uint8_t> EncodeTable(std::vector<BigEntry>& entries, int64_t archive_length,
                                          int64_t header_length);
  bool UnpackWorkingCopy(const std::string& given, platform::File& work, std::vector<uint8_t>& data);
  // `quiet`: a failure posts nothing, the caller reports it.
  bool ReadTable(int32_t entry_count, bool quiet);
  // Opens `path` for reading and writing, else for reading only (readOnly).
  bool Reopen();
  // "... is readonly and can't be modified", or that another program holds it.
  void ReportUnchangeable(platform::ChangeAccess why, const std::string& name);
  // The file that changes would reach: a packed archive's, not its working copy.
  const std::string& ArchiveName() const { return packedPath_.empty() ? path_ : packedPath_; }
  void DiscardWorkingCopy();
  bool PackBack();
  // Removes the copies that runs killed before they could clean up left beside
  // the archive file `target` (see there for which and why they are known).
  void RemoveLeftovers(const std::string& target);
  bool FailCritically();
  // Writes header and table after moving data out of the table's way; see there
  // for the order that keeps the archive readable at every moment.
  bool WriteTable(int64_t rollback_length);
  // WriteTable's phases, in their order; see there.
  struct TableLayout;
  bool WriteEmptyTable();
  bool PlanTable(TableLayout& layout);
  bool MoveOutOfTableArea(TableLayout& layout);
  bool EncodeNewTable(TableLayout& layout);
  bool WriteTableParts(const TableLayout& layout);
  void ClearOldPlaces(const TableLayout& layout);
  // Its one way out of a change not yet committed: the file cut back to
  // `rollback_length`, then FailCritically.
  bool AbandonTable(int64_t rollback_length);
  // Before the file grows: a length field that states the file's length
  // little-endian is restated big-endian. A reader takes that for any longer file,
  // so an archive whose growth is cut short still opens.
  bool GuardLengthField();
  // Cuts the file back after a failed change that was not yet committed.
  void RollBack(int64_t length);

  bool readOnly_ = true;
  // Why readOnly_: told when a change is refused.
  platform::ChangeAccess readOnlyReason_ = platform::ChangeAccess::kReadOnly;
  platform::File file_;
  MessageChannel messages_;
  std::vector<BigEntry> entries_;
  std::string path_;
  std::string packedPath_;
  // The file the given archive path finally names, links followed once at Open:
  // whatever replaces the archive is made beside it and renamed over it, so that
  // a link to the archive stays a link.
  std::string target_;
  int32_t fileLength_ = 0;
  bool modified_ = false;
  // A packed archive that was rebuilt: its working copy must be packed back at
  // Close, without rewriting the table that the rebuild wrote.
  bool rebuilt_ = false;

 public:
  // How long Open waits for another run that is changing the same archive
  // (every tool's wait; shorter in tests).
  void set_lock_wait_ms(int ms) { lockWaitMs_ = ms; }

 private:
  // Held from Open to Close: every open may change the archive (a packed one gets
  // a working copy even for reading), and readers then never see a table half
  // written.
  platform::FileLock lock_;
  int lockWaitMs_ = platform::kFileLockWaitMs;
};

// Names compare equal when they differ only in the case of ASCII letters.
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace impbig
