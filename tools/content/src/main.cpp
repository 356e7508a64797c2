// make_content FOLDER: writes the stand-in content files into FOLDER (made if
// missing), replacing files of the same names. The repository keeps the output
// in payload/content/.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "content/content.h"
#include "platform/file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_content FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "make_content: cannot create the folder %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }

  std::vector<content::ContentFile> files;
  std::string error;
  if (!content::MakeContent(files, error)) {
    std::fprintf(stderr, "make_content: %s; nothing was written\n", error.c_str());
    return 1;
  }
  for (const content::ContentFile& file : files) {
    const std::string path = (folder / file.name).string();
    if (!platform::WriteWholeFile(path, file.bytes)) {
      std::fprintf(stderr, "make_content: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%-20s %8zu bytes\n", file.name.c_str(), file.bytes.size());
  }
  return 0;
}
