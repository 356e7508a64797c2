#pragma once
// The files the installer carries, in the order it writes them, and the two
// rules that place them: the resource that holds a file and where it goes.

#include <array>
#include <string>
#include <string_view>

namespace installer {

inline constexpr std::array<std::string_view, 8> kPayloadFiles = {
    "addon_installer23.bat", "BHimport23.bat", "db.viv",       "exhibition.exh",
    "exhibition.exha.tdb",   "genbhnhl.exe",   "gfxpak.exe",   "IMPBIG.EXE",
};

// The file name without its last four characters, a-z as A-Z ("exhibition.exha.tdb"
// gives "EXHIBITION.EXHA"). Names of four characters or fewer give an empty name.
std::string ResourceName(std::string_view file);

// The two roster saves go to the NHL09 folder under the user's documents; the
// comparison is exact, so another letter case goes to the game folder.
bool GoesToDocuments(std::string_view file);

}  // namespace installer
