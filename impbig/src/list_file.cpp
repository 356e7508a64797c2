#include <algorithm>
#include <cstring>

#include "impbig/impbig_cli.h"
#include "platform/file.h"

namespace impbig {

namespace {

constexpr std::size_t kMaxLine = 2046;
constexpr std::size_t kMaxWord = 259;
constexpr std::size_t kMaxWords = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line as the C runtime's line reader gives it: up to and including the line
// feed, at most 2,046 characters (the rest of a longer line comes next time).
bool ReadLine(std::FILE* in, std::string& line) {
  line.clear();
  int c;
  while (line.size() < kMaxLine && (c = std::fgetc(in)) != EOF) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

}  // namespace

std::vector<std::string> SplitListLine(std::string_view line) {
  const std::size_t end = line.find_first_of("\r\n");
  if (end != std::string_view::npos) line = line.substr(0, end);

  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (line.substr(i, 2) == "//" || line.substr(i, 1) == "#") return words;

  while (i < line.size() && words.size() < kMaxWords) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"' && word.size() < kMaxWord) word += line[i++];
      if (i < line.size() && line[i] == '"') ++i;
    } else {
      // A tab inside a word belongs to it; only a space ends it.
      while (i < line.size() && line[i] != ' ' && word.size() < kMaxWord) word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

ListResult RunListFile(EABig& archive, std::string_view list_path, ListMode mode, std::FILE* out) {
  const std::string path(list_path);
  platform::File list;
  if (!list.Open(path, "rb")) {
    std::fprintf(out, "Error opening listfile %s", path.c_str());
    return ListResult::kCannotOpenList;
  }
  int line_number = 0;
  int processed = 0;
  int successful = 0;
  bool too_short = false;  // a one-word line is counted in neither figure
  std::string line;
  while (ReadLine(list.stream(), line)) {
    ++line_number;
    const std::vector<std::string> words = SplitListLine(line);
    if (words.empty()) continue;
    if (words.size() == 1) {
      std::fprintf(out, "Error in line %i: Not enought arguments\n", line_number);
      too_short = true;
      continue;
    }
    ++processed;
    // A zero byte would silently end a name or a path early, so that another entry or
    // file than the one written is used: the whole line is refused.
    const bool zero_byte = std::any_of(words.begin(), words.end(),
                                       [](const std::string& word) { return word.find('\0') != std::string::npos; });
    if (zero_byte) {
      std::fprintf(out, "Error in line %i: zero byte in the line\n", line_number);
      continue;
    }
    if (mode == ListMode::kImport) {
      if (const char* problem = ImportNameProblem(words[0])) {
        std::fprintf(out, "Error in line %i: the entry name %s\n", line_number, problem);
        continue;
      }
      const bool pack = words.size() > 2 && words[2] == "/c";
      if (archive.Import(words[0], words[1], pack)) {
        std::fprintf(out, "Successfully imported %s to %s\n", words[0].c_str(), words[1].c_str());
        ++successful;
      }
    } else if (archive.Export(words[0], words[1])) {
      std::fprintf(out, "Successfully exported %s to %s\n", words[0].c_str(), words[1].c_str());
      ++successful;
    }
  }
  std::fprintf(out, "Processed %i files (%i sucessful, %i failed)\n", processed, successful, processed - successful);
  return too_short || successful != processed ? ListResult::kSomeFailed : ListResult::kAllSucceeded;
}

}  // namespace impbig
