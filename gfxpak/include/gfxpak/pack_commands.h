#pragma once
// Listing a pack file's entries and writing them out as files: "-l", "-u" and
// the "-e" family.

#include <cstdio>
#include <string>
#include <vector>

namespace gfxpak {

// Opens `path` (sorted) and prints "Directory '%s'\n", then one line an entry:
// its unpacked length and name, and for images width, height and type label.
void ListPack(const std::string& path, std::FILE* out);

// Writes each entry of `path` (only those named in `names`, letter case aside,
// when there are any) unpacked to a file of its name below the current folder.
void UnpackEntries(const std::string& path, const std::vector<std::string>& names, std::FILE* out);

// Decodes each image entry of `path` (only those named in `names` when there are
// any) and writes it as a picture file of `format` (a PictureFormat code).
void ExtractImages(const std::string& path, const std::vector<std::string>& names, int format, std::FILE* out);

// Why an entry name must not be written as a file below the current folder (it
// leaves the folder, has a root or drive prefix, or names a device), or empty
// when it may.
std::string UnsafeOutputName(const std::string& name);

}  // namespace gfxpak
