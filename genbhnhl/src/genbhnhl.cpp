#include "genbhnhl/genbhnhl.h"

#include <cstdint>
#include <vector>

#include "formats/big/big_reader.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "platform/path.h"

namespace genbhnhl {

namespace {

char Fold(char c) { return c == '/' ? '\\' : platform::ToLowerAscii(c); }

// Windows drops trailing blanks and full stops from a file name ("x.bh " opens
// x.bh), so two spellings that differ only there name one file.
std::string_view WithoutTrailingBlanksAndDots(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
  return name;
}

// Whether two spellings name the same file the way Windows sees names.
bool SameName(std::string_view a, std::string_view b) {
  a = WithoutTrailingBlanksAndDots(a);
  b = WithoutTrailingBlanksAndDots(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string HeaderFileName(std::string_view archive) {
  std::string name(archive);
  for (std::size_t i = name.size(); i-- > 1;) {
    if (name[i] == '.') {
      name.resize(i);
      break;
    }
  }
  // Without a full stop the name would be the archive's own: never write over it.
  name += ".bh";
  return name;
}

int Run(int argc, const char* const* argv, std::FILE* out) {
  std::fprintf(out, "genbhnhl - header file generator for NHL 09 BIG archives\n");
  if (argc < 2) {
    std::fprintf(out, "Usage: genbhnhl <vivfile.viv>\n");
    return 0;
  }
  const std::string archive = argv[1];
  const std::string header_name = HeaderFileName(archive);

  platform::File in;
  if (!in.Open(archive, "rb")) {
    std::fprintf(out, "No such file: %s\n", archive.c_str());
    return 1;
  }
  // The header length is trusted as the game trusts it, but never beyond the
  // bytes that are really there.
  const int64_t file_length = in.Size();
  uint8_t fields[formats::big::kHeaderSize];
  if (file_length < static_cast<int64_t>(sizeof fields) || !in.Seek(0) || !in.ReadExact(fields, sizeof fields)) {
    std::fprintf(out, "Not a BIG archive (shorter than its header): %s\n", archive.c_str());
    return 1;
  }
  const int32_t header_length = formats::big::DecodeHeader(fields).header_length;
  if (header_length < 0 || header_length > file_length) {
    std::fprintf(out, "Invalid header length %d in %s\n", header_length, archive.c_str());
    return 1;
  }
  std::vector<uint8_t> header(static_cast<std::size_t>(header_length));
  if (!in.Seek(0) || !in.ReadExact(header.data(), header.size())) {
    std::fprintf(out, "No such file: %s\n", archive.c_str());
    return 1;
  }
  in.Close();

  // The spelling catches what the system would fold together; the file identity
  // catches every other way (links, "./", case) of reaching the archive.
  if (SameName(header_name, archive) || platform::SameFile(header_name, archive)) {
    std::fprintf(out, "Will not write the header over the archive itself: %s\n", archive.c_str());
    return 1;
  }
  platform::File bh;
  if (!bh.Open(header_name, "wb")) {
    std::fprintf(out, "Failed to open for writing: %s\n", header_name.c_str());
    return 1;
  }
  const bool written = bh.Write(header);
  if (!bh.Close() || !written) {
    platform::RemoveFile(header_name);
    std::fprintf(out, "Failed to write: %s\n", header_name.c_str());
    return 1;
  }
  std::fprintf(out, "Successfully created header file: %s\n", header_name.c_str());
  return 0;
}

}  // namespace genbhnhl
