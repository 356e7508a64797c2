#pragma once
// The stand-in content of the installer: the game database archive, the two
// roster files, the logo, the icon and the release notes. Made up by this
// project so that the repository builds a complete installer without the
// add-on maker's files; a real build replaces them all.

#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct ContentFile {
  std::string name;  // the file name the installer's build expects
  std::vector<uint8_t> bytes;
};

// All six files, in a fixed order. Every run gives the same bytes: all
// randomness comes from fixed seeds and the pictures are drawn with integer
// arithmetic only. False, with `error` set, when a picture library fails.
bool MakeContent(std::vector<ContentFile>& files, std::string& error);

}  // namespace content
