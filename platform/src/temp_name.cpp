/*
 * Finds the system's folder for temporary files and creates a new, empty file under an unused name
 * in a given folder. On Windows both jobs go to system calls; elsewhere the code builds the names
 * itself and lets the file system decide which one is free. The output path is set only on
 * success.
 */
#include "platform/temp_name.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#endif

#include "folder_names.h"
#include "platform/path.h"

namespace platform {

#ifdef _WIN32

std::string TempFolder() {
  char buffer[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof buffer, buffer);
  if (length == 0 || length > MAX_PATH) return {};
  return std::string(buffer, length);
}

bool CreateTempFile(std::string_view dir, std::string_view prefix, std::string& path) {
  char buffer[MAX_PATH + 1];
  std::string folder(dir);
  std::string pre(prefix);
  // The 0 makes Windows pick an unused name and create the file; another number would only build a
  // name.
  if (GetTempFileNameA(folder.c_str(), pre.c_str(), 0, buffer) == 0) return false;
  path = buffer;
  return true;
}

#else

std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = (env != nullptr && *env != '\0') ? env : "/tmp";
  if (!IsSeparator(folder.back())) folder += '/';
  return folder;
}

bool CreateTempFile(std::string_view dir, std::string_view prefix, std::string& path) {
  std::string folder = ResolvePath(dir);
  if (!DirectoryExists(folder)) return false;
  std::string head = JoinPath(folder, prefix.substr(0, 3));
  // Like the Windows service: 65,535 four-digit names, starting from a value that
  // differs between processes, taking the first that can be created exclusively.
  unsigned start = static_cast<unsigned>(::getpid() ^ std::time(nullptr));
  for (unsigned attempt = 0; attempt < 0xFFFF; ++attempt) {
    // Stays within 1 to 0xFFFF: a sum of 65,534 gives FFFF and the next gives 1.
    unsigned unique = (start + attempt) % 0xFFFF + 1;
    char tail[16];
    std::snprintf(tail, sizeof tail, "%X.TMP", unique);
    std::string candidate = head + tail;
    detail::FolderChange change(candidate);
    int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (fd >= 0) {
      ::close(fd);
      change.Added();
      path = candidate;
      return true;
    }
    // Only a taken name is worth another try; other errors end the search.
    if (errno != EEXIST) return false;
  }
  return false;
}

#endif

}  // namespace platform
