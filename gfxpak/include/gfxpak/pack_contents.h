#pragma once
// Listing a pack file's entries and writing them out as files: "-l", "-u" and
// the "-e" family.

#include <string>
#include <unordered_set>
#include <vector>

#include "gfxpak/reporter.h"

namespace gfxpak {

// Opens `path` (sorted) and prints "Directory '%s'\n", then one line an entry:
// its unpacked length and name, and for images width, height and type label.
void ListPack(const std::string& path, Reporter& report);

// Writes each entry of `path` (only those named in `names`, letter case aside,
// when there are any) unpacked to a file of its name below the current folder.
// An entry that cannot be written there (see UnsafeOutputName; a link or a file
// on the way, a name too long, the pack being read) is skipped with a line
// saying why, and the run fails but goes on.
void UnpackEntries(const std::string& path, const std::vector<std::string>& names, Reporter& report);

// Decodes each image entry of `path` (only those named in `names` when there are
// any) and writes it as a picture file of `format` (a PictureFormat code),
// skipping what UnpackEntries skips.
void ExtractImages(const std::string& path, const std::vector<std::string>& names, int format, Reporter& report);

// Why an entry name must not be written as a file below the current folder (it
// leaves the folder, has a root or drive prefix, names a device, or is left
// with no name once Windows drops its trailing dots), or empty when it may. What
// lies on disk (links, files in the way, the pack itself) is checked when the
// file is written.
std::string UnsafeOutputName(const std::string& name);

// The files one extraction run has written. Windows keeps one file for "a.dat"
// and "A.DAT" (and for "x\\y" and "x/y", "a." and "a"), and our path layer finds
// an existing file the same way on Linux: without this, a later entry of such a
// name would silently replace an earlier one's output. Files that were there
// before the run are not its business; they are replaced as always.
class RunOutputNames {
 public:
  // `wanted` when no file of this run has that name, else the first of
  // "<stem>_2<extension>", "<stem>_3<extension>"... that none has, the
  // extension being the last component's from its last dot. The name returned
  // counts as written from then on.
  std::string Claim(const std::string& wanted);
  // What Claim would return, claiming nothing.
  std::string Choose(const std::string& wanted) const;
  // Whether a file of this run has the name `name` (as Windows compares names).
  bool Wrote(const std::string& name) const;

 private:
  std::unordered_set<std::string> written_;  // by SameFileKey
};

}  // namespace gfxpak
