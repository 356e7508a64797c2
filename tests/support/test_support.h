#pragma once
// Helpers shared by the test programs.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

inline Bytes B(std::initializer_list<int> values) {
  Bytes out;
  out.reserve(values.size());
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

inline Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// "10 FB 00 ..." for readable failure messages.
std::string Hex(std::span<const uint8_t> bytes, std::size_t limit = 64);

// Files written by other programs live outside the repository, in the folder named
// by the environment variable MORVU_REALDATA or else in realdata/ of the shared folder
// beside the checkout. Tests that read them skip, saying why, when it is absent:
//   MORVU_SKIP_WITHOUT_REAL_DATA();
// The names of the entries directly in `folder`, sorted: what a test compares
// to tell that nothing was left behind.
std::vector<std::string> NamesIn(const std::filesystem::path& folder);

std::string RealDataFolder();
bool HaveRealData();
std::string RealDataPath(std::string_view relative);
// Why a test that needs the real files did not run, naming the folder looked at.
std::string RealDataSkipReason();

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string Str() const { return path_.string(); }
  std::string File(std::string_view name) const { return (path_ / std::string(name)).string(); }

 private:
  std::filesystem::path path_;
};

// Makes `link` a symbolic link to `target` (a folder's link when `folder`), and
// returns "" or why the system refused: Windows grants links only to
// administrators or in developer mode, and Wine may not make them at all.
std::string MakeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder);

// A link made by MakeLink for the life of the object; declared after the
// TempDir it lies in, so that it goes first.
class PlantedLink {
 public:
  PlantedLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder);
  ~PlantedLink();
  PlantedLink(const PlantedLink&) = delete;
  PlantedLink& operator=(const PlantedLink&) = delete;
  // Why the system made none, "" when it did.
  const std::string& refused() const { return refused_; }

 private:
  std::filesystem::path link_;
  std::string refused_;
};

}  // namespace testing_support

#define MORVU_SKIP_WITHOUT_REAL_DATA()                                              \
  do {                                                                              \
    if (!testing_support::HaveRealData()) GTEST_SKIP() << testing_support::RealDataSkipReason(); \
  } while (0)
