// gamefolder [--loose] FOLDER: writes a synthetic game folder for trying the scripts.

#include <cstdio>
#include <cstring>
#include <string>

#include "gamefolder/gamefolder.h"

// Turns the command line into Options and a folder, hands both to Generate, and reports the
// outcome as exit code 0, 1 for a failed write or 2 for bad usage.
int main(int argc, char** argv) {
  gamefolder::Options options;
  const char* folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--loose") == 0) {
      options.loose_files = true;
    } else if (folder == nullptr && argv[i][0] != '-') {
      folder = argv[i];
    } else {
      // Forgetting the folder sends a second folder or an unknown option to the usage check below:
      // "A B" sets A, then clears it at B, so nothing is written.
      folder = nullptr;
      break;
    }
  }
  if (folder == nullptr) {
    std::printf("Usage: gamefolder [--loose] FOLDER\n"
                "Writes a game folder with the archives and audio files that BHimport23.bat and\n"
                "addon_installer23.bat work on; --loose adds loose add-on files of every kind.\n");
    return 2;
  }
  std::string error;
  if (!gamefolder::Generate(folder, options, error)) {
    std::printf("gamefolder: %s\n", error.c_str());
    return 1;
  }
  std::printf("Game folder written to %s%s\n", folder, options.loose_files ? ", with loose add-on files" : "");
  return 0;
}
