#pragma once
// A scratch folder of this process's own in the system's temporary folder, for
// targets that run the tools on real files: libFuzzer's workers run side by side
// and must not share one.

#include <filesystem>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

inline std::filesystem::path ProcessFolder(std::string_view prefix) {
#ifdef _WIN32
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(getpid());
#endif
  return std::filesystem::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(pid));
}
