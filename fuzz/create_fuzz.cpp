// Arbitrary bytes as the SHPI file of a createshpi run, written to a file in a
// folder of this process's own: its first entry replaced by a small fixed
// picture, a new entry modelled on its last one and a data file added in the
// place of its first, with or without "p", transparency and an external palette
// as the last input byte says.
//
// A fatal error is an answer (and then nothing is written); a run that says it
// wrote the file leaves one that reads back as an SHPI directory holding the
// new names. Anything else thrown is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_check.h"
#include "null_sink.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_entry.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_create.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/streams.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "process_folder.h"

namespace {

namespace fs = std::filesystem;
using gfxpak::PackEntry;

// The scratch folder with the picture, the data file and the palette, made once
// and removed when the process ends.
class Scratch {
 public:
  Scratch() : path_(ProcessFolder("create-fuzz")) {
    std::error_code ec;
    fs::remove_all(path_, ec);
    fs::create_directories(path_);
    formats::picture::Picture picture;
    picture.width = 5;
    picture.height = 4;
    picture.palette.resize(256);
    picture.pixels = {3, 3, 3, 3, 3, 3, 1, 2, 9, 3, 3, 7, 0, 5, 3, 3, 3, 3, 3, 3};
    for (int i = 0; i < 256; ++i) {
      picture.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3),
                            static_cast<uint8_t>(i == 3 ? 0 : 255)};
    }
    FUZZ_CHECK(gfxpak::savepicture(gfxpak::kPicturePng, File("pic.png"), picture, NullSink()));
    FUZZ_CHECK(platform::WriteWholeFile(File("data.bin"), std::vector<uint8_t>{1, 2, 3, 4, 5}));
    palette_.assign(16 + 3 * 256, 0);
    palette_[0] = 0x24;
    palette_[5] = 1;  // 256 colours
    for (std::size_t i = 16; i < palette_.size(); ++i) palette_[i] = static_cast<uint8_t>(i * 7);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }
  const std::vector<uint8_t>& palette() const { return palette_; }

 private:
  fs::path path_;
  std::vector<uint8_t> palette_;
};

// The directory of the bytes as createshpi will see them: unpacked first when
// they are a packed stream.
std::optional<std::vector<PackEntry>> Directory(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> unpacked;
  if (gfxpak::IsRecognisedStream(bytes)) {
    try {
      unpacked = gfxpak::unpackstream(bytes, "in.fsh");
    } catch (const gfxpak::FatalError&) {
      return std::nullopt;
    }
    bytes = unpacked;
  }
  return gfxpak::readshpidir(bytes, "in.fsh");
}

bool Usable(const std::string& name) { return !name.empty() && name.size() <= 4; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const std::span<const uint8_t> bytes(data, size);
  const std::string in = scratch.File("in.fsh");
  const std::string out = scratch.File("out.fsh");
  std::error_code ec;
  fs::remove(out, ec);
  FUZZ_CHECK(platform::WriteWholeFile(in, bytes));

  gfxpak::CreateRequest request;
  request.args = {in};
  request.output = out;
  std::vector<std::string> new_names;
  const std::optional<std::vector<PackEntry>> entries = Directory(bytes);
  if (entries && !entries->empty() && Usable(entries->front().name) && Usable(entries->back().name)) {
    const std::string& first = entries->front().name;
    request.args.insert(request.args.end(), {scratch.File("pic.png"), first});
    // New names that no entry has: each needs its model.
    for (const char* name : {"zz9", "zz8"}) {
      bool taken = false;
      for (const PackEntry& e : *entries) taken = taken || platform::EqualsIgnoreCaseAscii(e.name, name);
      if (taken) continue;
      const bool picture = name[2] == '9';
      request.args.insert(request.args.end(), {scratch.File(picture ? "pic.png" : "data.bin"), name,
                                               picture ? entries->back().name : first});
      new_names.push_back(name);
    }
  } else {
    request.args.insert(request.args.end(), {scratch.File("pic.png"), "img"});
  }
  const uint8_t choice = size ? data[size - 1] : 0;
  request.flags = choice & (gfxpak::kCreateNewPalette | gfxpak::kCreateTransparency);
  if (choice & 0x10) request.external_palette = scratch.palette();

  bool written = false;
  try {
    written = gfxpak::createshpi(request, NullSink());
  } catch (const gfxpak::FatalError& e) {
    FUZZ_CHECK(e.what()[0] != '\0');
    FUZZ_CHECK(!fs::exists(out));
    return 0;
  }
  FUZZ_CHECK(written == fs::exists(out));
  if (!written) return 0;

  std::vector<uint8_t> result;
  FUZZ_CHECK(platform::ReadWholeFile(out, result));
  if (gfxpak::IsRecognisedStream(result)) result = gfxpak::unpackstream(result, "out.fsh");
  const std::optional<std::vector<PackEntry>> again = gfxpak::readshpidir(result, "out.fsh");
  FUZZ_CHECK(again.has_value());
  for (const std::string& name : new_names) {
    bool found = false;
    for (const PackEntry& e : *again) found = found || e.name == name;
    FUZZ_CHECK(found);
  }
  return 0;
}
