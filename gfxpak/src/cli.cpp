#include "gfxpak/cli.h"

#include <cstring>
#include <new>
#include <string_view>

#include "gfxpak/face_import.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_commands.h"
#include "gfxpak/pack_update.h"
#include "gfxpak/packers.h"
#include "gfxpak/patch_file.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_create.h"
#include "gfxpak/shpi_replace.h"
#include "gfxpak/streams.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace gfxpak {

namespace {

// The program's own marker texts; the usage text takes its version and date from them.
constexpr const char kVersionMarker[] = "$VER:1:0.59";
[[maybe_unused]] constexpr const char kTimeMarker[] = "2:21:02:07";
constexpr const char kDateMarker[] = "3:Oct 12 2002";

constexpr std::size_t kMaxPalette = 2000;

bool SameWord(std::string_view a, std::string_view b) { return platform::EqualsIgnoreCaseAscii(a, b); }

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "\n");
  std::fprintf(out, " GFXPAK %s (%s) BMP/GIF/JPG/PCX/PNG<->EA-SHPI converter by\n", Version().c_str(),
               BuildDate().c_str());
  std::fprintf(out, " the NHL 09 roster tools project, for Windows and Linux\n");
  static const char* const kLines[] = {
      "",
      "*replace images:",
      "  -r(p) (-real) (-pal <palfile>) <path> <img1> <SHPI1> <img2> <SHPI2> ...",
      "*create new SHPI-file and replace images:",
      "  -c(p) (-real) (-pal <palfile>) <path> <SHPI-file> <img1> <SHPI1> ...",
      "*update pack file:",
      "  -p (-real) <pack file> <file1> <file2> ...",
      "*delete file(s) inside pack file:",
      "  -d <path> name1 name2...",
      "*list pack file contents:",
      "  -l <pack-file path>",
      "*extract and decompress images from pack file:",
      "  -e(gif/bmp/jpeg/pcx/png) <pack file path> (<name1> <name2> ...)",
      "*extract and decompress data from pack file:",
      "  -u <pack-file path> (<name1> <name2> ...)",
      "*compress/decompress file:",
      "  -de/compress (-real) <source file> <destination file>",
      "*add new NHL'98/'99 face(s):",
      "  -face <game basedir> <face number> <another face number> ...",
  };
  for (const char* line : kLines) std::fprintf(out, "%s\n", line);
}

void PrintFatal(const char* message, std::FILE* out) {
  std::fprintf(out, "***********\n");
  std::fprintf(out, "Fatal Error\n");
  std::fprintf(out, "***********\n");
  std::fprintf(out, "-- %s\n", message);
}

void PrintUnknown(std::FILE* out) {
  std::fprintf(out, "\nunknown command or not enough parameters\n");
  NoteFailure();
}

bool ReadSource(const std::string& path, std::vector<uint8_t>& data, std::FILE* out) {
  platform::File in;
  if (!in.Open(path, "rb")) {
    std::fprintf(out, "couldn't open '%s' for reading\n", path.c_str());
    NoteFailure();
    return false;
  }
  const int64_t size = in.Size();
  if (size < 0) {
    std::fprintf(out, "couldn't open '%s' for reading\n", path.c_str());
    NoteFailure();
    return false;
  }
  try {
    data.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    Fatal("couldn't allocate %d bytes", static_cast<int>(size));
  }
  if (!in.ReadExact(data.data(), data.size())) {
    std::fprintf(out, "couldn't open '%s' for reading\n", path.c_str());
    NoteFailure();
    return false;
  }
  return true;
}

void Compress(const std::string& source, const std::string& destination, const RunSettings& settings,
              std::FILE* out) {
  std::vector<uint8_t> data;
  if (!ReadSource(source, data, out)) return;
  const std::vector<uint8_t> packed = packstream(data, settings.real_packing, out);
  WriteOutputFile(destination, packed, out);
}

void Decompress(const std::string& source, const std::string& destination, std::FILE* out) {
  std::vector<uint8_t> data;
  if (!ReadSource(source, data, out)) return;
  if (!IsRecognisedStream(data)) Fatal("file '%s' is not compressed", source.c_str());
  const std::vector<uint8_t> unpacked = unpackstream(data, source);
  WriteOutputFile(destination, unpacked, out);
}

// "-pal <file>" as the first operand of the replace and create commands: reads up
// to 2,000 bytes of palette record and removes the two words.
void TakePalette(std::vector<std::string>& operands, RunSettings& settings, std::FILE* out, bool& ended) {
  if (operands.size() < 2 || !SameWord(operands[0], "-pal")) return;
  const std::string file = operands[1];
  operands.erase(operands.begin(), operands.begin() + 2);
  platform::File in;
  if (!in.Open(file, "rb")) {
    std::fprintf(out, "couldn't open palette file '%s'\n", file.c_str());
    NoteFailure();
    ended = true;
    return;
  }
  settings.palette.assign(kMaxPalette, 0);
  settings.palette.resize(in.Read(settings.palette.data(), kMaxPalette));
}

void Dispatch(const std::string& command, std::vector<std::string> operands, RunSettings& settings, std::FILE* out) {
  auto is = [&](std::initializer_list<const char*> words) {
    for (const char* w : words) {
      if (SameWord(command, w)) return true;
    }
    return false;
  };
  // The "-c" family: the first two characters "-c" or "-C", then "1" for flag 1 and
  // "p" for flag 2, in any number and order.
  const bool create = command.size() >= 2 && command[0] == '-' && (command[1] == 'c' || command[1] == 'C') &&
                      !is({"-compress"});

  // Patch files come with their own part of the program.
  if (is({"-makepatch"})) {
    if (operands.size() < 3) return PrintUnknown(out);
    return MakePatch(operands[0], operands[1], operands[2], out);
  }
  if (is({"-patch"})) {
    if (operands.empty()) return PrintUnknown(out);
    // Nothing of what was asked is done.
    std::fprintf(out, "not implemented yet\n");
    return NoteFailure();
  }
  if (is({"-compress"})) {
    if (operands.size() < 2) return PrintUnknown(out);
    return Compress(operands[0], operands[1], settings, out);
  }
  if (is({"-decompress"})) {
    if (operands.size() < 2) return PrintUnknown(out);
    return Decompress(operands[0], operands[1], out);
  }
  if (is({"-r", "-rp"}) || create) {
    bool ended = false;
    TakePalette(operands, settings, out, ended);
    if (ended) return;
    const int transparency = settings.transparency ? kCreateTransparency : 0;
    if (!create) {
      if (operands.size() < 3) return PrintUnknown(out);
      return ReplaceImages(operands, (is({"-rp"}) ? kCreateNewPalette : 0) | transparency, settings.palette,
                           settings.real_packing, out);
    }
    if (operands.size() < 4) return PrintUnknown(out);
    CreateRequest request;
    request.args = std::move(operands);
    request.flags = transparency;
    for (char c : command.substr(2)) {
      if (c == '1') request.flags |= kCreatePackWhole;
      if (c == 'p' || c == 'P') request.flags |= kCreateNewPalette;
    }
    request.external_palette = settings.palette;
    request.real_packing = settings.real_packing;
    createshpi(request, out);
    return;
  }
  if (is({"-p", "-p1"})) {
    if (operands.size() < 2) return PrintUnknown(out);
    const std::vector<std::string> files(operands.begin() + 1, operands.end());
    return UpdatePack(operands[0], files, is({"-p1"}), settings.real_packing, out);
  }
  if (is({"-d"})) {
    if (operands.empty()) return PrintUnknown(out);
    const std::vector<std::string> names(operands.begin() + 1, operands.end());
    return DeleteFromPack(operands[0], names, settings.real_packing, out);
  }
  if (is({"-list", "-l"})) return ListPack(operands[0], out);
  const std::vector<std::string> names(operands.begin() + 1, operands.end());
  if (is({"-unpack", "-u"})) return UnpackEntries(operands[0], names, out);
  static const struct {
    const char* long_word;
    const char* short_word;
    int format;
  } kExtractions[] = {
      {"-extract", "-e", kPicturePng},       {"-extractbmp", "-ebmp", kPictureBmp},
      {"-extractgif", "-egif", kPictureGif}, {"-extractjpg", "-ejpg", kPictureJpeg},
      {"-extractpcx", "-epcx", kPicturePcx}, {"-extractpng", "-epng", kPicturePng},
  };
  for (const auto& extraction : kExtractions) {
    if (is({extraction.long_word, extraction.short_word}))
      return ExtractImages(operands[0], names, extraction.format, out);
  }
  if (is({"-face"}) && !names.empty()) return ImportFaces(operands[0], names, settings, out);
  return PrintUnknown(out);
}

}  // namespace

std::string Version() {
  std::string_view marker(kVersionMarker);
  return std::string(marker.substr(marker.rfind(':') + 1));
}

std::string BuildDate() {
  // "3:Oct 12 2002": the month by its English name, compared without regard to case.
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string_view text = std::string_view(kDateMarker).substr(2);
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    if (SameWord(text.substr(0, 3), kMonths[m])) month = m + 1;
  }
  int day = 0;
  int year = 0;
  std::sscanf(std::string(text.substr(4)).c_str(), "%d %d", &day, &year);
  char date[40];
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", day, month, year);
  return date;
}

bool WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes, std::FILE* out, bool print_failure) {
  if (platform::IsReadOnly(path) && platform::ClearReadOnly(path)) {
    std::fprintf(out, "'%s': removed read-only flag\n", path.c_str());
  }
  // Written beside the destination and renamed into place when complete: a full
  // disk leaves no partial file, and an existing destination keeps its bytes.
  const platform::AtomicWriteResult result = platform::AtomicWriteFile(path, bytes);
  if (result == platform::AtomicWriteResult::kDone) return true;
  // Noted here also for a caller that prints the failure itself.
  NoteFailure();
  switch (result) {
    case platform::AtomicWriteResult::kDone:
      return true;
    case platform::AtomicWriteResult::kCannotCreate:
      if (print_failure) std::fprintf(out, "couldn't open '%s' for writing\n", path.c_str());
      return false;
    case platform::AtomicWriteResult::kCannotWrite:
      if (print_failure) std::fprintf(out, "couldn't write '%s'\n", path.c_str());
      return false;
    case platform::AtomicWriteResult::kCannotRename:
      if (print_failure) std::fprintf(out, "couldn't replace '%s'\n", path.c_str());
      return false;
  }
  return false;
}

int Run(int argc, const char* const* argv, std::FILE* out) {
  ClearFailures();
  RunSettings settings;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (SameWord(word, "-real")) {
      settings.real_packing = true;
    } else if (SameWord(word, "-notrans")) {
      settings.transparency = false;
    } else if (SameWord(word, "-tp")) {
      ++i;  // and its argument, which has no effect
    } else {
      args.push_back(word);
    }
  }
  if (args.size() < 2) {
    PrintUsage(out);
    return 0;
  }
  try {
    Dispatch(args[0], std::vector<std::string>(args.begin() + 1, args.end()), settings, out);
  } catch (const FatalError& error) {
    PrintFatal(error.what(), out);
    return 1;
  } catch (const std::bad_alloc&) {
    PrintFatal("couldn't allocate memory", out);
    return 1;
  }
  return FailureNoted() ? 1 : 0;
}

}  // namespace gfxpak
