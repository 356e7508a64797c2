#pragma once
// What the checks before and after an installation find (preflight.h,
// refresh_check.h): each a thing the player can put right, with the words
// that say how. A text is one paragraph without line breaks, so that it is
// one line of the log as it stands and a paragraph of a message box.

#include <cstddef>
#include <string>
#include <vector>

namespace installer {

struct Problem {
  enum Kind {
    kNoFolder,       // a folder that must exist does not: the game folder, or one a file goes into
    kNotGameFolder,  // the folder lacks archives of the game
    kReadOnly,       // a file to be changed has the read-only attribute
    kHeld,           // another program (often the game) holds a file open and lets nobody write it
    kDenied,         // the system does not let the installer write the file or folder
    kUnreadable,     // a file that must be read (to be backed up, or compared) cannot be, or is damaged
    kNoRoom,         // a volume lacks the free space the installation needs
    kStaleCopy,      // a header copy in a preload archive is not the header of its archive
    kMissingCopy,    // a preload archive lacks a header copy that the refresh script imports
    kLeftover,       // a working copy of a preload archive, left by a run that did not finish
  };
  Kind kind;
  std::string path;  // the file or folder concerned, as a full path
  std::string text;  // for the player
  bool operator==(const Problem&) const = default;
};

// For a message box: the texts of the first `shown` problems, a paragraph
// each, then how many more there are. Empty for no problems.
std::string ProblemsText(const std::vector<Problem>& problems, std::size_t shown = 5);

}  // namespace installer
