/*
 * Wraps a C stream in an owning object and builds the whole-file, attribute and link operations on
 * it, each with a Windows and a Linux branch. Public functions resolve the path they are given,
 * then hand the resolved string to the small helpers and system calls. The read-only rule is
 * checked here before a name is opened for writing, removed or replaced, because Linux by itself
 * decides some of these by other permissions. On Linux, code that adds or removes a name makes a
 * FolderChange before the system call and reports Added or Removed only after success; keep that
 * order in new code.
 */
#include "platform/file.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "folder_names.h"
#include "platform/path.h"
#include "platform/temp_name.h"

namespace platform {

// The result of Close is lost here, so a writer that must know whether its buffered data reached
// the file calls Close itself, as WriteWholeFile does.
File::~File() { Close(); }

File::File(File&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}

// The stream held before is closed first, its result dropped. Without the self check, assigning a
// file to itself would close it.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    stream_ = std::exchange(other.stream_, nullptr);
  }
  return *this;
}

namespace {

// "rb" has none of the three letters; "r+b" is caught by its plus sign, "wb" and "ab" by their
// first letter.
bool WritesTo(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

// Takes a path already resolved. A name that does not exist is not read-only, so creating a new
// file passes this test. On Linux mode 0444 is read-only (0444 & 0222 is 0) and 0644 is not (0200
// remains); stat follows links, so a link answers for its target.
bool ReadOnlyAt(const std::string& resolved) {
#ifdef _WIN32
  DWORD attributes = GetFileAttributesA(resolved.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
  struct stat st;
  return ::stat(resolved.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
#endif
}

}  // namespace

bool File::Open(std::string_view path, const char* mode) {
  Close();
  const std::string resolved = ResolvePath(path);
  // A read-only file refuses writers, as on Windows, even for a superuser.
  if (!WritesTo(mode)) {
    stream_ = std::fopen(resolved.c_str(), mode);
    return stream_ != nullptr;
  }
  if (ReadOnlyAt(resolved)) return false;
#ifndef _WIN32
  detail::FolderChange change(resolved);
#endif
  stream_ = std::fopen(resolved.c_str(), mode);
#ifndef _WIN32
  if (stream_ != nullptr) change.Added();
#endif
  return stream_ != nullptr;
}

bool File::CreateNew(std::string_view path, bool* taken) {
  Close();
  if (taken != nullptr) *taken = false;
  const std::string resolved = ResolvePath(path);
#ifdef _WIN32
  HANDLE h = CreateFileA(resolved.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (taken != nullptr) *taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return false;
  }
  // On success the descriptor owns the handle, and later the stream owns the descriptor. Each
  // failure therefore closes just the outermost owner: CloseHandle here, _close below.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return false;
  }
  stream_ = _fdopen(fd, "w+b");
  if (stream_ == nullptr) _close(fd);
#else
  // O_EXCL never follows a link: a planted one counts as taken.
  detail::FolderChange change(resolved);
  // The existence test and the creation are one step, so two processes cannot both create the
  // name. O_CLOEXEC keeps the descriptor from programs this process starts, and the umask narrows
  // 0666.
  const int fd = ::open(resolved.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (taken != nullptr) *taken = errno == EEXIST;
    return false;
  }
  change.Added();
  stream_ = ::fdopen(fd, "w+b");
  if (stream_ == nullptr) ::close(fd);
#endif
  return stream_ != nullptr;
}

// A short count means end of file or an error, without telling which. Asking for 0 bytes gives 0,
// so ReadExact of an empty range succeeds.
std::size_t File::Read(void* data, std::size_t size) {
  if (stream_ == nullptr || size == 0) return 0;
  return std::fread(data, 1, size, stream_);
}

// True means the stream accepted the bytes, which may still sit in its buffer; Flush or Close
// reports whether they went out. Zero bytes succeed without touching the pointer, so an empty span
// is fine.
bool File::Write(const void* data, std::size_t size) {
  if (stream_ == nullptr) return false;
  if (size == 0) return true;
  return std::fwrite(data, 1, size, stream_) == size;
}

bool CopyRange(File& from, int64_t offset, File& to, int64_t length) {
  if (!from.IsOpen() || !to.IsOpen() || offset < 0 || length < 0) return false;
#ifdef __linux__
  // What `to` buffered goes first; the system then writes at the descriptor's
  // position, which the stream is told of afterwards.
  if (std::fflush(to.stream()) == 0) {
    const int in = ::fileno(from.stream());
    const int out = ::fileno(to.stream());
    loff_t at = offset;
    int64_t left = length;
    while (left > 0) {
      // The source is read at `at`, which the call advances, and its own descriptor position is
      // not used. The null output offset makes the call write at the descriptor's position and
      // move it. One call may copy less than asked, hence the loop.
      const ssize_t n = ::copy_file_range(in, &at, out, nullptr, static_cast<std::size_t>(left), 0);
      // Zero or an error leaves the rest to the loop below, where a source that really ended makes
      // ReadExact fail.
      if (n <= 0) break;
      left -= n;
    }
    if (!to.Seek(0, SEEK_CUR)) return false;
    if (left == 0) return true;
    // Not between these files (another file system, an old kernel): the rest
    // goes the ordinary way.
    offset = at;
    // With 3 MiB asked from offset 0 and 1 MiB already copied, the block loop goes on from offset
    // 1 MiB with 2 MiB left, and nothing is copied twice.
    length = left;
  }
#endif
  constexpr int64_t kBlock = int64_t{1} << 20;
  std::vector<uint8_t> block(static_cast<std::size_t>(std::min(length, kBlock)));
  if (!from.Seek(offset)) return false;
  while (length > 0) {
    // The last block is the remainder: 2.5 MiB goes as 1, 1 and 0.5 MiB.
    const auto n = static_cast<std::size_t>(std::min<int64_t>(length, kBlock));
    if (!from.ReadExact(block.data(), n) || !to.Write(block.data(), n)) return false;
    length -= static_cast<int64_t>(n);
  }
  return true;
}

// The 64-bit calls are needed for large files, since plain fseek takes a long, which has 32 bits
// on Windows.
bool File::Seek(int64_t offset, int origin) {
  if (stream_ == nullptr) return false;
#ifdef _WIN32
  return _fseeki64(stream_, offset, origin) == 0;
#else
  return fseeko(stream_, static_cast<off_t>(offset), origin) == 0;
#endif
}

int64_t File::Tell() {
  if (stream_ == nullptr) return -1;
#ifdef _WIN32
  return _ftelli64(stream_);
#else
  return ftello(stream_);
#endif
}

// Measures by seeking to the end and back. If the way back fails the result is -1, and the
// position is then no longer the old one.
int64_t File::Size() {
  int64_t here = Tell();
  if (here < 0 || !Seek(0, SEEK_END)) return -1;
  int64_t end = Tell();
  if (!Seek(here, SEEK_SET)) return -1;
  return end;
}

bool File::Flush() { return stream_ != nullptr && std::fflush(stream_) == 0; }

// The length is changed beneath the stream, so buffered bytes must go out first; written later,
// they could make the file grow again.
bool File::Truncate(int64_t length) {
  if (stream_ == nullptr || length < 0 || std::fflush(stream_) != 0) return false;
#ifdef _WIN32
  return _chsize_s(_fileno(stream_), length) == 0;
#else
  return ::ftruncate(fileno(stream_), static_cast<off_t>(length)) == 0;
#endif
}

// Closing a closed file succeeds, so Open, CreateNew and the destructor can call this freely. The
// pointer is cleared even when fclose fails, because the stream is gone either way and must not be
// closed twice.
bool File::Close() {
  if (stream_ == nullptr) return true;
  bool ok = std::fclose(stream_) == 0;
  stream_ = nullptr;
  return ok;
}

namespace {

bool IsRegularAt(const std::string& resolved) {
#ifdef _WIN32
  DWORD attributes = GetFileAttributesA(resolved.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
  struct stat st;
  return ::stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

}  // namespace

bool IsRegularFile(std::string_view path) { return IsRegularAt(ResolvePath(path)); }

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, std::size_t max_size) {
  File file;
  if (!file.Open(path, "rb")) return false;
#ifndef _WIN32
  // A folder opens for reading on Linux and claims an enormous length.
  struct stat st;
  // Asks the open descriptor rather than the path, so the answer holds for the very file being
  // read even if the name has since been given to another.
  if (::fstat(::fileno(file.stream()), &st) != 0 || !S_ISREG(st.st_mode)) return false;
#endif
  int64_t size = file.Size();
  // The sign is tested first: -1 cast to unsigned would become a huge length.
  if (size < 0 || static_cast<uint64_t>(size) > max_size) return false;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A file that shrank after it was measured fails here, with `out` still untouched.
  if (!file.ReadExact(bytes.data(), bytes.size())) return false;
  out = std::move(bytes);
  return true;
}

bool WriteWholeFile(std::string_view path, std::span<const uint8_t> bytes) {
  File file;
  if (!file.Open(path, "wb")) return false;
  bool ok = file.Write(bytes);
  // Close stands first so that it runs even after a failed write.
  return file.Close() && ok;
}

AtomicWriteResult AtomicWriteFile(std::string_view path, std::span<const uint8_t> bytes) {
  const std::string target = ResolvePath(path);
  // RenameFile would refuse a read-only target too, but only after all the bytes were written, and
  // with another result.
  if (ReadOnlyAt(target)) return AtomicWriteResult::kCannotCreate;
  const std::string_view part = DirectoryPart(target);
  // Staging in the target's own folder lets the rename stay within one file system. A bare name
  // such as "out.bin" has no folder part and stages in ".".
  const std::string folder = part.empty() ? std::string(".") : std::string(part);
  std::string staged;
  if (!CreateTempFile(folder, "~wr", staged)) return AtomicWriteResult::kCannotCreate;
  File file;
  if (!file.Open(staged, "wb")) {
    RemoveFile(staged);
    return AtomicWriteResult::kCannotCreate;
  }
  const bool written = file.Write(bytes);
  // Closing comes before the rename because buffered bytes may fail only now, and because Windows
  // does not rename a file held open this way.
  if (!file.Close() || !written) {
    RemoveFile(staged);
    return AtomicWriteResult::kCannotWrite;
  }
  if (!RenameFile(staged, target)) {
    RemoveFile(staged);
    return AtomicWriteResult::kCannotRename;
  }
  return AtomicWriteResult::kDone;
}

OutputWrite WriteOutputFile(std::string_view path, std::span<const uint8_t> bytes) {
  OutputWrite write;
  // True only when the attribute was set and could be cleared. It is not set again if the write
  // then fails.
  write.cleared_read_only = IsReadOnly(path) && ClearReadOnly(path);
  write.result = AtomicWriteFile(path, bytes);
  return write;
}

bool SameFile(std::string_view a, std::string_view b) {
  const std::string first = ResolvePath(a);
  const std::string second = ResolvePath(b);
#ifdef _WIN32
  struct Identity {
    bool found = false;
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
  };
  auto identify = [](const std::string& name) {
    Identity id;
    // No access asked for: only the file's identity is wanted, and a file that
    // another program holds open still answers. Folders need the backup flag.
    HANDLE handle = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return id;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
      // `found` is set only here, so two missing files, whose other fields are all zero, do not
      // compare as the same.
      id = {true, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    }
    CloseHandle(handle);
    return id;
  };
  const Identity x = identify(first);
  const Identity y = identify(second);
  return x.found && y.found && x.volume == y.volume && x.high == y.high && x.low == y.low;
#else
  struct stat x;
  struct stat y;
  // Inode numbers repeat between file systems, so the device must match as well.
  return ::stat(first.c_str(), &x) == 0 && ::stat(second.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
#endif
}

bool RemoveFile(std::string_view path) {
  const std::string resolved = ResolvePath(path);
  // Linux lets the folder's permissions decide a removal, not the file's; this test brings in the
  // Windows rule.
  if (ReadOnlyAt(resolved)) return false;
#ifdef _WIN32
  return std::remove(resolved.c_str()) == 0;
#else
  detail::FolderChange change(resolved);
  if (std::remove(resolved.c_str()) != 0) return false;
  change.Removed();
  return true;
#endif
}

#ifdef _WIN32
namespace {
// 100 pauses of 20 ms make 2000 ms, the same patience as kHeldFileWaitMs; changing one calls for
// changing the other.
constexpr int kRenameAttempts = 100;
constexpr DWORD kRenamePauseMs = 20;
}  // namespace
#endif

bool RenameFile(std::string_view from, std::string_view to) {
  std::string source = ResolvePath(from);
  std::string target = ResolvePath(to);
  if (ReadOnlyAt(target)) return false;
#ifdef _WIN32
  // A file that some program opens for a moment (a virus scanner looking at what
  // was just written, another run of ours finding out which lock it needs)
  // cannot be replaced until it lets go, which takes moments; the read-only
  // case, which would not pass, is turned away above.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = GetLastError();
    const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    // Other errors, such as a missing source, fail at once, since waiting would not cure them.
    if (!held || attempt == kRenameAttempts) return false;
    Sleep(kRenamePauseMs);
  }
#else
  // The source name vanishes and the target name appears, possibly in two different folders, so
  // each has its own change.
  detail::FolderChange leaving(source);
  detail::FolderChange arriving(target);
  if (std::rename(source.c_str(), target.c_str()) != 0) return false;
  leaving.Removed();
  arriving.Added();
  return true;
#endif
}

bool MakeDirectory(std::string_view path) {
  // On Linux trailing slashes are dropped below, "a/b//" becoming "a/b", while a lone "/" stays.
  std::string resolved = ResolvePath(path);
#ifdef _WIN32
  return CreateDirectoryA(resolved.c_str(), nullptr) != 0;
#else
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  detail::FolderChange change(resolved);
  if (::mkdir(resolved.c_str(), 0777) != 0) return false;
  change.Added();
  return true;
#endif
}

bool IsReadOnly(std::string_view path) { return ReadOnlyAt(ResolvePath(path)); }

ChangeAccess CheckChangeAccess(std::string_view path, int wait_ms) {
  const std::string resolved = ResolvePath(path);
  if (!IsRegularAt(resolved)) return ChangeAccess::kAllowed;
  if (ReadOnlyAt(resolved)) return ChangeAccess::kReadOnly;
#ifdef _WIN32
  // Asked for everything a change needs: reading, writing, and the deletion
  // access that renaming a new file over it takes. A holder that does not share
  // all three makes this a sharing violation; the file's own rights refuse it
  // as access denied.
  const DWORD pause_ms = 20;
  // With `wait_ms` 0 the file is tried once. With 50 it is tried at 0, 20, 40 and 60 ms, and the
  // last of these counts as held, so the wait is rounded up to whole pauses.
  for (int waited = 0;; waited += static_cast<int>(pause_ms)) {
    HANDLE h = CreateFileA(resolved.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return ChangeAccess::kAllowed;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return ChangeAccess::kReadOnly;
    // Any other error is left for the caller's own opening to report.
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return ChangeAccess::kAllowed;
    if (waited >= wait_ms) return ChangeAccess::kHeld;
    Sleep(pause_ms);
  }
#else
  (void)wait_ms;
  // Write permission that the mode bits grant but the owner or the file system
  // does not (somebody else's file, a medium mounted read-only).
  if (::access(resolved.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    return ChangeAccess::kReadOnly;
  }
  return ChangeAccess::kAllowed;
#endif
}

namespace {
bool SetWritable(std::string_view path, bool writable) {
  std::string resolved = ResolvePath(path);
#ifdef _WIN32
  DWORD attributes = GetFileAttributesA(resolved.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // Only the one bit changes; hidden, archive and other attributes are written back as they were.
  attributes = writable ? (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) : (attributes | FILE_ATTRIBUTE_READONLY);
  return SetFileAttributesA(resolved.c_str(), attributes) != 0;
#else
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  // Clearing gives write permission to the owner alone, so the two directions are not exact
  // opposites: 0666 made read-only is 0444, and made writable again is 0644.
  mode = writable ? (mode | S_IWUSR) : (mode & ~mode_t{0222});
  return ::chmod(resolved.c_str(), mode) == 0;
#endif
}
}  // namespace

bool ClearReadOnly(std::string_view path) { return SetWritable(path, true); }
bool SetReadOnly(std::string_view path) { return SetWritable(path, false); }

bool NameExists(std::string_view path) {
  const std::string resolved = ResolvePath(path);
#ifdef _WIN32
  return GetFileAttributesA(resolved.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat st;
  // lstat looks at the link itself; stat would report a link that leads nowhere as absent.
  return ::lstat(resolved.c_str(), &st) == 0;
#endif
}

bool IsSymbolicLink(std::string_view path) {
  const std::string resolved = ResolvePath(path);
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(resolved.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  struct stat st;
  return ::lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
#endif
}

std::string LinkTarget(std::string_view path) {
  const std::string given(path);
  if (!IsSymbolicLink(given)) return given;
#ifdef _WIN32
  // The system follows the whole chain when it opens the file; its final name
  // is the target, given back in the long form ("\\?\C:\...", "\\?\UNC\...").
  HANDLE h = CreateFileA(given.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return given;
  char buffer[4096];
  const DWORD length = GetFinalPathNameByHandleA(h, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  // A buffer that is too small is reported by a length at least its size, not by 0, so both are
  // checked.
  if (length == 0 || length >= sizeof buffer) return given;
  std::string target(buffer, length);
  // This prefix is tested before the shorter one, which it also begins with.
  // "\\?\UNC\server\share\f" loses 8 characters and becomes "\\server\share\f"; cutting only 4
  // would leave "UNC\server\share\f".
  if (target.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + target.substr(8);
  if (target.rfind("\\\\?\\", 0) == 0) return target.substr(4);
  return target;
#else
  // A loop of links ends here, as the system ends it.
  constexpr int kMaxLinks = 40;
  std::string current = ResolvePath(given);
  for (int followed = 0; followed < kMaxLinks; ++followed) {
    struct stat st;
    // A name that does not exist also ends the walk, so a link leading nowhere gives the name it
    // points to.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // readlink cuts a long text without saying so. One byte more than the stated size makes that
    // visible: for 10 characters the buffer has 11, and a read that fills all 11 is rejected
    // below. Where the size is given as 0, 256 bytes are tried.
    std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t read = ::readlink(current.c_str(), text.data(), text.size());
    if (read <= 0 || static_cast<std::size_t>(read) >= text.size()) return given;
    text.resize(static_cast<std::size_t>(read));
    if (text[0] != '/') {
      const std::string_view folder = DirectoryPart(current);
      // The link "/a/b/link" holding "../c" becomes "/a/b/../c", with the dots left for the system
      // to interpret. Without a folder part the text is already relative to the current folder.
      if (!folder.empty()) text = JoinPath(folder, text);
    }
    current = std::move(text);
  }
  return given;
#endif
}

}  // namespace platform
