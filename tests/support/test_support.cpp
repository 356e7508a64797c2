#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#endif

namespace testing_support {

std::string Hex(std::span<const uint8_t> bytes, std::size_t limit) {
  std::string out;
  char buffer[4];
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += buffer;
  }
  if (bytes.size() > limit) out += " ...";
  return out;
}

std::string RealDataFolder() {
  const char* chosen = std::getenv("MORVU_REALDATA");
  return chosen != nullptr && *chosen != '\0' ? chosen : MORVU_REALDATA_DIR;
}

bool HaveRealData() {
  std::error_code ec;
  return std::filesystem::is_directory(RealDataFolder(), ec);
}

std::string RealDataPath(std::string_view relative) {
  return (std::filesystem::path(RealDataFolder()) / std::string(relative)).string();
}

std::string RealDataSkipReason() {
  return "real files not found: no folder " + RealDataFolder() +
         " (set MORVU_REALDATA to the folder that holds them)";
}

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 rng(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "morvu-test-%012llx",
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary test folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string MakeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
#ifdef _WIN32
  // The C++ library of mingw makes no links on Windows; the system call does.
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (folder) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  if (CreateSymbolicLinkA(link.string().c_str(), target.string().c_str(), flags)) return "";
  return "the system made no symbolic link (CreateSymbolicLinkA error " + std::to_string(GetLastError()) + ")";
#else
  std::error_code ec;
  if (folder) {
    std::filesystem::create_directory_symlink(target, link, ec);
  } else {
    std::filesystem::create_symlink(target, link, ec);
  }
  return ec ? "the system made no symbolic link (" + ec.message() + ")" : "";
#endif
}

}  // namespace testing_support
