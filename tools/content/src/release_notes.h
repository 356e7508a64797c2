#pragma once
// The release notes shown by the installer's "About" window: an RTF document for
// the Windows rich-edit control, in code page 1250.

#include <cstdint>
#include <string>
#include <vector>

namespace content {

// The side length in pixels of the two pictures under the leagues' heading, and
// the size they are shown at (1.3 inches, in twips).
inline constexpr int kLeaguePictureSize = 125;
inline constexpr int kLeaguePictureTwips = 1872;

// The document, with the two PNG pictures embedded side by side.
std::string MakeReleaseNotes(const std::vector<uint8_t>& left_png, const std::vector<uint8_t>& right_png);

}  // namespace content
