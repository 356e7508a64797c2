#include "gfxpak/shpi_replace.h"

#include "gfxpak/fatal.h"
#include "gfxpak/pack_leftovers.h"
#include "gfxpak/pack_lock.h"
#include "gfxpak/pack_update.h"
#include "gfxpak/shpi_create.h"
#include "platform/file.h"
#include "platform/path.h"

namespace gfxpak {

namespace {

// The longest leading part of `head` that is a file: the pack the SHPI file
// lives in. Empty when no part is.
std::string PackOf(std::string head) {
  while (!head.empty()) {
    if (platform::IsRegularFile(head)) return head;
    const std::size_t last = platform::FileNamePart(head).size();
    if (last == head.size()) break;
    head.resize(head.size() - last - 1);
  }
  return {};
}

// A name in the current folder that nothing has yet: `name` itself, else the
// temporary name a pack rewrite uses, then with a counter. A link, even one
// leading nowhere, counts as taken: the file is removed again afterwards.
std::string FreeName(const std::string& name) {
  if (!platform::NameExists(name)) return name;
  const std::string base = PackTemporaryName(name);
  std::string candidate = base;
  for (int n = 1; platform::NameExists(candidate); ++n) {
    if (n > 999) Fatal("couldn't open '%s' for writing", candidate.c_str());
    candidate = base + std::to_string(n);
  }
  return candidate;
}

// Removes the file it names when it goes, also when a fatal error passes.
class RemovedAfterwards {
 public:
  explicit RemovedAfterwards(std::string path) : path_(std::move(path)) {}
  ~RemovedAfterwards() { platform::RemoveFile(path_); }
  RemovedAfterwards(const RemovedAfterwards&) = delete;
  RemovedAfterwards& operator=(const RemovedAfterwards&) = delete;

 private:
  std::string path_;
};

}  // namespace

void ReplaceImages(const std::vector<std::string>& args, int flags, const std::vector<uint8_t>& external_palette,
                   bool real_packing, Reporter& report) {
  const std::string path = args.empty() ? std::string() : args[0];
  // "\x.fsh" has no pack before it: its folder part is empty, not the root.
  const std::string tail(platform::FileNamePart(path));
  const std::string head = tail.size() == path.size() ? std::string() : path.substr(0, path.size() - tail.size() - 1);
  const std::string pack = PackOf(head);

  CreateRequest request;
  request.args = args;
  request.flags = flags;
  request.external_palette = external_palette;
  request.real_packing = real_packing;

  if (pack.empty()) {
    // A stand-alone file is written over in place: the new bytes go beside it
    // and take its name only once complete.
    request.output = path;
    if (!createshpi(request, report)) return;
    if (!head.empty()) report.Result("%s updated\n", path.c_str());
    return;
  }

  // Inside a pack: the new file is made in the current folder, under the
  // entry's name unless a file of that name is there already, put into the
  // pack under the entry's name, and removed again. The pack stays locked from
  // the reading of the SHPI file to the rewrite, so that no change another run
  // makes in between is written over with the old content.
  const PackLock lock(pack);
  const std::string made = FreeName(tail);
  request.output = made;
  if (!createshpi(request, report)) return;
  RemovedAfterwards remove(made);
  std::vector<uint8_t> bytes;
  if (!platform::ReadWholeFile(made, bytes)) Fatal("couldn't open '%s' for reading", made.c_str());
  // The packs between the pack file and the SHPI file ("b.viv" in
  // "a.viv\b.viv\c.fsh") take the new file in turn.
  std::vector<std::string> inner;
  std::size_t at = pack.size();
  while (at < head.size()) {
    const std::size_t next = head.find_first_of("\\/", at + 1);
    const std::string name = head.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (!name.empty()) inner.push_back(name);
    at = next == std::string::npos ? head.size() : next;
  }
  UpdatePackWith(pack, inner, {PackFileData{tail, std::move(bytes)}}, real_packing, report);
}

}  // namespace gfxpak
