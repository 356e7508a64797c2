#include "folder_names.h"

#ifndef _WIN32

#include <dirent.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ascii.h"

namespace platform::detail {

namespace {

bool StampOf(const std::string& folder, Stamp& stamp) {
  struct stat st;
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  stamp = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
  return true;
}

// Every name of a folder, by its lower-case spelling, in the order read (a
// folder on Linux may hold several spellings of one name).
using Names = std::unordered_map<std::string, std::vector<std::string>>;

struct Kept {
  Stamp stamp;
  Names names;
  unsigned long long last_use = 0;
};

constexpr std::size_t kFoldersKept = 8;

std::mutex guard;
std::vector<Kept> kept;
unsigned long long uses = 0;

// Folders are told apart by what they are, not by how they were named: "",
// "./" and "sub/../" may be one folder, and "" another after a change of the
// current folder.
Kept* KeptFor(const Stamp& folder) {
  for (Kept& k : kept) {
    if (k.stamp.device == folder.device && k.stamp.inode == folder.inode) return &k;
  }
  return nullptr;
}

bool ReadNames(const std::string& folder, Names& names) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) return false;
  while (const dirent* e = ::readdir(d)) {
    names[ToLowerAscii(e->d_name)].emplace_back(e->d_name);
  }
  ::closedir(d);
  return true;
}

std::string FirstSpelling(const Names& names, std::string_view name) {
  const auto found = names.find(ToLowerAscii(name));
  return found == names.end() || found->second.empty() ? std::string() : found->second.front();
}

}  // namespace

std::string FindIgnoringCase(const std::string& folder, std::string_view name) {
  std::lock_guard<std::mutex> lock(guard);
  Stamp before;
  if (!StampOf(folder, before)) return {};
  Kept* k = KeptFor(before);
  if (k != nullptr && k->stamp == before) {
    k->last_use = ++uses;
    return FirstSpelling(k->names, name);
  }

  Names names;
  if (!ReadNames(folder, names)) return {};
  Stamp after;
  // A folder that changed while it was read is answered from this reading only.
  if (!StampOf(folder, after) || !(after == before)) return FirstSpelling(names, name);
  if (k == nullptr) {
    if (kept.size() < kFoldersKept) {
      k = &kept.emplace_back();
    } else {
      k = &*std::min_element(kept.begin(), kept.end(),
                             [](const Kept& a, const Kept& b) { return a.last_use < b.last_use; });
    }
  }
  k->stamp = after;
  k->names = std::move(names);
  k->last_use = ++uses;
  return FirstSpelling(k->names, name);
}

FolderChange::FolderChange(const std::string& resolved) {
  const std::size_t slash = resolved.rfind('/');
  folder_ = slash == std::string::npos ? std::string() : resolved.substr(0, slash + 1);
  name_ = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") return;
  std::lock_guard<std::mutex> lock(guard);
  known_ = !kept.empty() && StampOf(folder_, before_);
}

void FolderChange::Finish(bool added) {
  if (!known_) return;
  std::lock_guard<std::mutex> lock(guard);
  Kept* k = KeptFor(before_);
  if (k == nullptr) return;
  Stamp now;
  if (!StampOf(folder_, now) || now.device != before_.device || now.inode != before_.inode) {
    kept.erase(kept.begin() + (k - kept.data()));
    return;
  }
  // Names read before the change get it; names read after it (or already told
  // of it, as the two halves of a rename in one folder are) hold it already,
  // and telling them again changes nothing. Names older than either are left
  // to be read again.
  if (!(k->stamp == before_) && !(k->stamp == now)) return;
  std::vector<std::string>& spellings = k->names[ToLowerAscii(name_)];
  const auto same = std::find(spellings.begin(), spellings.end(), name_);
  if (added && same == spellings.end()) spellings.push_back(name_);
  if (!added && same != spellings.end()) spellings.erase(same);
  k->stamp = now;
}

}  // namespace platform::detail

#endif
