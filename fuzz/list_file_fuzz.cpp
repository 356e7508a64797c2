// Arbitrary bytes as a list file, cut into lines as the program reads them, each
// split into words. The words must respect the limits, whatever the line holds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "impbig/impbig_cli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    if (end > 2046) end = 2046;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end);

    const auto words = impbig::SplitListLine(line);
    FUZZ_CHECK(words.size() <= 8);
    for (const std::string& word : words) {
      FUZZ_CHECK(word.size() <= 259);
      FUZZ_CHECK(word.find_first_of("\r\n") == std::string::npos);
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && (line[first] == '#' || line.substr(first, 2) == "//")) {
      FUZZ_CHECK(words.empty());
    }
  }
  return 0;
}
