#pragma once
// Byte-stream files, never with line-end translation, opened through the path
// rules of path.h.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // `mode` is one of the stream modes "rb", "r+b", "wb", "w+b" (also "ab", "a+b").
  // Returns false, with the file closed, when it cannot be opened; a read-only
  // file (see IsReadOnly) cannot be opened for writing.
  bool Open(std::string_view path, const char* mode);
  // Creates `path` for reading and writing, only if nothing at all has that name:
  // an existing file, folder or link (even one leading nowhere) makes it fail, and
  // `taken` (when given) tells that case from other failures.
  bool CreateNew(std::string_view path, bool* taken = nullptr);
  bool IsOpen() const { return stream_ != nullptr; }

  // Reads up to `size` bytes; returns how many arrived.
  std::size_t Read(void* data, std::size_t size);
  // True only when every byte was read.
  bool ReadExact(void* data, std::size_t size) { return Read(data, size) == size; }
  // True only when every byte was written.
  bool Write(const void* data, std::size_t size);
  bool Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }

  bool Seek(int64_t offset, int origin = SEEK_SET);
  int64_t Tell();
  // The file's length in bytes, -1 on error; the position is kept.
  int64_t Size();
  bool Flush();
  // Flushes, then cuts or extends the file to `length` bytes; the position is kept.
  bool Truncate(int64_t length);
  // Closes the file; false when buffered data could not be written.
  bool Close();

  std::FILE* stream() const { return stream_; }

 private:
  std::FILE* stream_ = nullptr;
};

// Copies `length` bytes of `from`, from `offset` on, to `to` at its position,
// which moves on past them; `from`'s position is left undefined. False when
// `from` ends first or a read or write fails. Where the system can, it copies
// between the files itself, the bytes never passing through this process.
bool CopyRange(File& from, int64_t offset, File& to, int64_t length);

// The whole file into `out` (replaced only on success). Only a regular file is
// read: a folder or a device has no length to trust. A file longer than
// `max_size` bytes, or too long for memory, is refused before anything is read.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, std::size_t max_size = SIZE_MAX);

// Whether the path names an existing regular file (not a folder, device or pipe).
bool IsRegularFile(std::string_view path);
// Creates or truncates `path` and writes the bytes; false on any error.
bool WriteWholeFile(std::string_view path, std::span<const uint8_t> bytes);

// How AtomicWriteFile ended. On every failure the destination is as it was before and
// nothing is left beside it.
enum class AtomicWriteResult {
  kDone,
  kCannotCreate,  // no new file could be made beside the destination, or it is read-only
  kCannotWrite,   // the bytes could not all be written (a full disk)
  kCannotRename,  // the new file could not take the destination's name
};

// Writes the bytes to a new file beside `path`, created exclusively, and gives it
// `path`'s name only once every byte is written, so that a failed write never
// leaves a partial file or spoils an existing one.
AtomicWriteResult AtomicWriteFile(std::string_view path, std::span<const uint8_t> bytes);

// An output file a tool writes where the player may keep a read-only copy: its
// read-only attribute is cleared first (the tools have always replaced such
// files, saying so), then the bytes are written as AtomicWriteFile writes them.
struct OutputWrite {
  bool cleared_read_only = false;
  AtomicWriteResult result = AtomicWriteResult::kDone;
};
OutputWrite WriteOutputFile(std::string_view path, std::span<const uint8_t> bytes);

// Whether two paths name the same existing file, however they are spelled (letter
// case, separators, "./", links, names that Windows shortens): the same device and
// inode on Linux, the same volume and file index on Windows. False when either
// does not exist.
bool SameFile(std::string_view a, std::string_view b);

// Read-only files are neither removed nor replaced, on both platforms.
bool RemoveFile(std::string_view path);
// Renames `from` to `to`, replacing `to` if it exists, on both platforms.
bool RenameFile(std::string_view from, std::string_view to);
// Creates the folder `path` in a folder that exists; false when it cannot be
// created (one that exists already included).
bool MakeDirectory(std::string_view path);

// The read-only attribute: on Windows the file attribute, on Linux the absence
// of every write permission bit.
bool IsReadOnly(std::string_view path);
bool ClearReadOnly(std::string_view path);
bool SetReadOnly(std::string_view path);

// Whether a tool may change the file at `path` as the tools change files:
// written in place, or replaced by a new file renamed over it.
enum class ChangeAccess {
  kAllowed,   // it may, or no regular file has that name (opening it says why)
  kReadOnly,  // its read-only attribute (IsReadOnly), or the system refuses writing it
  // Another program has it open and lets nobody write to it or replace it
  // meanwhile (the game holds its archives so). Only on Windows: on Linux a file
  // that others have open can still be written and replaced, they keep reading
  // what they opened, so no file is ever held there.
  kHeld,
};

// How long a held file is asked about again before it counts as held: the
// patience of RenameFile with a file that some program opens for a moment.
inline constexpr int kHeldFileWaitMs = 2000;

// Changes nothing. A held file is asked about again for up to `wait_ms`
// milliseconds. A file that this process itself has open counts as held on
// Windows, so ask before opening it.
ChangeAccess CheckChangeAccess(std::string_view path, int wait_ms = 0);

// Whether anything at all has the name `path`: a file, a folder, or a symbolic
// link, even one that leads nowhere. What a new name must not be.
bool NameExists(std::string_view path);

// Whether `path` itself (its last component) is a symbolic link.
bool IsSymbolicLink(std::string_view path);

// The file that `path` finally leads to when its last component is a symbolic
// link, link after link, a relative target taken from its link's folder; `path`
// itself when it is no link (also when a link cannot be followed). A file
// replaced by renaming a new one over it is replaced at this name, so that a link
// to it stays a link and its target gets the new content.
std::string LinkTarget(std::string_view path);

}  // namespace platform
