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

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/path.h"

namespace platform {

File::~File() { Close(); }

File::File(File&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    stream_ = std::exchange(other.stream_, nullptr);
  }
  return *this;
}

namespace {

bool WritesTo(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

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
  if (WritesTo(mode) && ReadOnlyAt(resolved)) return false;
  stream_ = std::fopen(resolved.c_str(), mode);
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
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return false;
  }
  stream_ = _fdopen(fd, "w+b");
  if (stream_ == nullptr) _close(fd);
#else
  // O_EXCL never follows a link: a planted one counts as taken.
  const int fd = ::open(resolved.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (taken != nullptr) *taken = errno == EEXIST;
    return false;
  }
  stream_ = ::fdopen(fd, "w+b");
  if (stream_ == nullptr) ::close(fd);
#endif
  return stream_ != nullptr;
}

std::size_t File::Read(void* data, std::size_t size) {
  if (stream_ == nullptr || size == 0) return 0;
  return std::fread(data, 1, size, stream_);
}

bool File::Write(const void* data, std::size_t size) {
  if (stream_ == nullptr) return false;
  if (size == 0) return true;
  return std::fwrite(data, 1, size, stream_) == size;
}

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

int64_t File::Size() {
  int64_t here = Tell();
  if (here < 0 || !Seek(0, SEEK_END)) return -1;
  int64_t end = Tell();
  if (!Seek(here, SEEK_SET)) return -1;
  return end;
}

bool File::Flush() { return stream_ != nullptr && std::fflush(stream_) == 0; }

bool File::Truncate(int64_t length) {
  if (stream_ == nullptr || length < 0 || std::fflush(stream_) != 0) return false;
#ifdef _WIN32
  return _chsize_s(_fileno(stream_), length) == 0;
#else
  return ::ftruncate(fileno(stream_), static_cast<off_t>(length)) == 0;
#endif
}

bool File::Close() {
  if (stream_ == nullptr) return true;
  bool ok = std::fclose(stream_) == 0;
  stream_ = nullptr;
  return ok;
}

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out) {
  File file;
  if (!file.Open(path, "rb")) return false;
  int64_t size = file.Size();
  if (size < 0 || static_cast<uint64_t>(size) > SIZE_MAX) return false;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  if (!file.ReadExact(bytes.data(), bytes.size())) return false;
  out = std::move(bytes);
  return true;
}

bool WriteWholeFile(std::string_view path, std::span<const uint8_t> bytes) {
  File file;
  if (!file.Open(path, "wb")) return false;
  bool ok = file.Write(bytes);
  return file.Close() && ok;
}

bool RemoveFile(std::string_view path) {
  const std::string resolved = ResolvePath(path);
  if (ReadOnlyAt(resolved)) return false;
  return std::remove(resolved.c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
  std::string source = ResolvePath(from);
  std::string target = ResolvePath(to);
  if (ReadOnlyAt(target)) return false;
#ifdef _WIN32
  return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(source.c_str(), target.c_str()) == 0;
#endif
}

bool IsReadOnly(std::string_view path) { return ReadOnlyAt(ResolvePath(path)); }

namespace {
bool SetWritable(std::string_view path, bool writable) {
  std::string resolved = ResolvePath(path);
#ifdef _WIN32
  DWORD attributes = GetFileAttributesA(resolved.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  attributes = writable ? (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) : (attributes | FILE_ATTRIBUTE_READONLY);
  return SetFileAttributesA(resolved.c_str(), attributes) != 0;
#else
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode = writable ? (mode | S_IWUSR) : (mode & ~mode_t{0222});
  return ::chmod(resolved.c_str(), mode) == 0;
#endif
}
}  // namespace

bool ClearReadOnly(std::string_view path) { return SetWritable(path, true); }
bool SetReadOnly(std::string_view path) { return SetWritable(path, false); }

}  // namespace platform
