#pragma once
// The check after the refresh script (BHimport23.bat) has ended: the game
// reads its archives through the copies of their headers in the preload
// archives, and a copy that no longer matches its archive (a preload archive
// the script could not rewrite, a header it could not write) breaks the game
// however the script ended.

#include <string>
#include <vector>

#include "installer/problem.h"
#include "installer/services.h"

namespace installer {

// For every header copy that the script imports (kRefreshImports), that the
// entry of that name in its preload archive, unpacked when stored packed,
// holds the first header-length bytes of the archive it describes as that is
// on disk now, as genbhnhl writes them; and that no working copy of a preload
// archive ("preload\~*.viv") is left. Reads, changes nothing.
//
// What it finds, in this order, preload archive by preload archive as the
// script first names them:
// - a preload archive that is missing, cannot be read or is damaged
//   (kUnreadable); its copies are not looked at;
// - an archive described by a copy that cannot be read or is damaged
//   (kUnreadable, once); an archive that is not there is passed over, as the
//   localization files' are in a game without them;
// - a copy that is missing (kMissingCopy), or that differs (kStaleCopy);
// - each working copy left in the preload folder (kLeftover).
std::vector<Problem> CheckAfterRefresh(InstallerServices& services, const std::string& game_folder);

}  // namespace installer
