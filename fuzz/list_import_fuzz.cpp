// Arbitrary bytes as an import list file, run for real: `impbig /il` on a small
// archive beside two source files and a folder. Whatever the list holds, the archive
// must open afterwards, keep its first entries, and hold only names that can be
// stored (no zero byte, at most 258 characters).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "formats/big/big_writer.h"
#include "fuzz_check.h"
#include "process_folder.h"
#include "impbig/eabig.h"
#include "impbig/impbig_cli.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;
namespace big = formats::big;

// Long enough for many lines, short enough that each run stays quick.
constexpr std::size_t kMaxList = 4096;

// One folder per process, removed when the process ends, and the working folder
// while it runs, so that the list's relative source names find the sources.
class WorkDir {
 public:
  WorkDir() {
    path_ = ProcessFolder("list-import-fuzz");
    fs::remove_all(path_);
    fs::create_directories(path_ / "folder");
    previous_ = fs::current_path();
    fs::current_path(path_);
    const std::vector<uint8_t> small = {'s', 'r', 'c', '\n'};
    std::vector<uint8_t> larger(3000);
    for (std::size_t i = 0; i < larger.size(); ++i) larger[i] = static_cast<uint8_t>(i % 7 == 0 ? i : 'a');
    FUZZ_CHECK(platform::WriteWholeFile("src", small));
    FUZZ_CHECK(platform::WriteWholeFile("big.bin", larger));
  }
  ~WorkDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
  }

 private:
  fs::path path_;
  fs::path previous_;
};

// Anything else that a run left in the folder goes (sources stay).
void Tidy() {
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(".", ec)) {
    const std::string name = item.path().filename().string();
    if (name != "src" && name != "big.bin" && name != "folder") fs::remove_all(item.path(), ec);
  }
}

const std::vector<uint8_t>& Archive() {
  static const std::vector<uint8_t> bytes = [] {
    const std::vector<uint8_t> first = {'f', 'i', 'r', 's', 't'};
    const std::vector<uint8_t> second(40, 'z');
    const big::Piece pieces[] = {{"first.bh", first, {}}, {"Second.bin", second, {}}};
    return big::BuildArchive(pieces);
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static WorkDir work;
  if (size > kMaxList) return 0;
  Tidy();
  FUZZ_CHECK(platform::WriteWholeFile("a.viv", Archive()));
  FUZZ_CHECK(platform::WriteWholeFile("list.txt", std::span<const uint8_t>(data, size)));
#ifdef _WIN32
  std::FILE* out = std::fopen("NUL", "w");
#else
  std::FILE* out = std::fopen("/dev/null", "w");
#endif
  FUZZ_CHECK(out != nullptr);
  {
    const char* const argv[] = {"impbig", "/il", "a.viv", "list.txt"};
    // The archive opens, so the run ends with success or a failed line, never with usage.
    const int status = impbig::Run(4, argv, out);
    FUZZ_CHECK(status == 0 || status == 1);
  }
  std::fclose(out);

  impbig::EABig archive;
  FUZZ_CHECK(archive.Open("a.viv"));
  FUZZ_CHECK(archive.EntryCount() >= 2);
  FUZZ_CHECK(archive.GetEntry("first.bh") >= 0 && archive.GetEntry("second.bin") >= 0);
  for (const impbig::BigEntry& entry : archive.entries()) {
    FUZZ_CHECK(!entry.name.empty());
    FUZZ_CHECK(entry.name.find('\0') == std::string::npos);
    FUZZ_CHECK(entry.name.size() <= big::kMaxNameLength);
  }
  archive.Close();
  return 0;
}
