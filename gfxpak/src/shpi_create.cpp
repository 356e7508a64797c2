#include "gfxpak/shpi_create.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "formats/picture/dds_file.h"
#include "formats/picture/quantiser.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_lock.h"
#include "gfxpak/pack_path.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_layout.h"
#include "gfxpak/shpi_pixel_types.h"
#include "gfxpak/shpi_remap.h"
#include "gfxpak/shpi_writer.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace gfxpak {

namespace fp = formats::picture;

namespace {

// The run's table of named files has room for this many; the written file's
// directory for the other number of entries.
constexpr std::size_t kMaxItems = 255;
constexpr std::size_t kMaxOutputItems = 9999;
constexpr std::size_t kMaxShpiName = kShpiNameSize;

// The progress line of copied names: this many columns, five a name, the
// continuation lines indented by eight.
constexpr int kCopyLineWidth = 74;
constexpr int kCopyNameWidth = 5;
constexpr int kCopyIndent = 8;

struct ImageItem {
  bool picture = false;
  std::vector<uint8_t> data;  // a data file's bytes
  fp::Picture image;          // a picture as read
  fp::Picture reduced;        // a true-colour picture's reduction, for the records of indices
  // A DDS file's levels as stored: a record of its size takes its mipmaps, and
  // its very blocks when they are of the record's type.
  std::optional<fp::DdsTexture> stored;
  std::string name;           // as it goes into the new file
  std::string original;       // the entry it replaces or is modelled on
  std::string file;
};

bool IsPictureName(const std::string& file) {
  if (file.size() < 4) return false;
  static const char* const kExtensions[] = {".png", ".pcx", ".bmp", ".gif", ".jpg", ".iff", ".lbm", "jpeg", ".dds"};
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char* e) { return platform::EndsWithIgnoreCaseAscii(file, e); });
}

// Records of indices take a true-colour picture reduced to 255 colours above a
// transparent entry 0, made once as the picture is read.
fp::Picture Reduced(const fp::Picture& picture) {
  std::optional<fp::QuantisedPicture> reduced = fp::dl1quant(picture.pixels, picture.width, picture.height, 255, true);
  if (!reduced) Fatal("dl1quant failed");
  fp::Picture result;
  result.width = picture.width;
  result.height = picture.height;
  result.pixels = std::move(reduced->indices);
  for (uint8_t& index : result.pixels) ++index;
  result.palette.assign(256, fp::Colour{0, 0, 0, 0});
  for (std::size_t i = 0; i < 255; ++i) {
    result.palette[i + 1] = fp::Colour{reduced->red[i], reduced->green[i], reduced->blue[i], 255};
  }
  return result;
}

// The picture a record of `record`'s type is built from: the true-colour types
// take the colours as read, the others indices.
const fp::Picture& PictureFor(const ImageItem& item, std::span<const uint8_t> record) {
  const uint8_t type = record.empty() ? 0 : record[0];
  return item.image.Palettised() || !IsPalettisedType(type) ? item.image : item.reduced;
}

// Names compared without regard to letter case.
using NameIndex = std::unordered_map<std::string, std::vector<std::size_t>>;

std::string Key(const std::string& name) { return platform::ToLowerAscii(name); }

// The groups after the SHPI path (and the output name for "-c"): a file, its
// name, and the model entry's name when the name is new.
std::vector<ImageItem> ReadItems(const std::vector<std::string>& args, std::size_t first, const NameIndex& entries,
                                 Reporter& report) {
  std::vector<ImageItem> items;
  if (first + 1 >= args.size()) Fatal("no datafiles or images found");
  for (std::size_t at = first; at + 1 < args.size();) {
    if (items.size() == kMaxItems) {
      Fatal("too many images or data files (more than %d)", static_cast<int>(kMaxItems));
    }
    ImageItem item;
    item.file = args[at];
    item.name = args[at + 1];
    if (item.name.size() > kMaxShpiName) Fatal("SHPI-name '%s' too long (>4)", item.name.c_str());
    item.picture = IsPictureName(item.file);
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(item.file, bytes)) {
      Fatal("couldn't open %s '%s'\n", item.picture ? "image" : "data", item.file.c_str());
    }
    if (item.picture) {
      if (!loadpicture(bytes, item.image, report)) Fatal("unsupported or corrupt image '%s'", item.file.c_str());
      if (RecognisePicture(bytes) == kPictureDds) {
        std::string ignored;  // loadpicture has read it already
        item.stored = fp::ParseDds(bytes, ignored);
      }
      bytes = {};
      if (!item.image.Palettised()) item.reduced = Reduced(item.image);
    } else {
      item.data = std::move(bytes);
    }

    if (entries.count(Key(item.name))) {
      item.original = item.name;
      at += 2;
    } else {
      if (at + 2 >= args.size()) Fatal("expected original SHPI-name because '%s' not found", item.name.c_str());
      item.original = args[at + 2];
      if (item.original.size() > kMaxShpiName) Fatal("original SHPI name too long ('%s')\n", item.original.c_str());
      if (!entries.count(Key(item.original))) {
        Fatal("original SHPI name '%s' not in pack file\n", item.original.c_str());
      }
      at += 3;
    }

    if (item.picture) {
      const bool palettised = item.image.Palettised();
      const long area = long{item.image.width} * long{item.image.height};
      report.Progress("Image:'%s' Size:%ld W:%ld H:%ld BPP:%ld SHPI:'%s' OSHPI:'%s'\n", item.file.c_str(),
                   palettised ? area : 3 * area, static_cast<long>(item.image.width),
                   static_cast<long>(item.image.height), palettised ? 8L : 24L, item.name.c_str(),
                   item.original.c_str());
    } else {
      report.Progress("Data:'%s' Size:%ld SHPI:'%s' OSHPI:'%s'\n", item.file.c_str(),
                   static_cast<long>(item.data.size()), item.name.c_str(), item.original.c_str());
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The names of copied entries, run together on lines of a fixed width.
class CopyLine {
 public:
  explicit CopyLine(Reporter& report) : report_(report) {}
  void Add(const std::string& name) {
    if (!open_) {
      report_.Progress("copying ");
      column_ = kCopyIndent;
      open_ = true;
    } else if (kCopyLineWidth - column_ < kCopyNameWidth) {
      report_.Progress("\n%*s", kCopyIndent, "");
      column_ = kCopyIndent;
    }
    report_.Progress("%s ", name.c_str());
    column_ += kCopyNameWidth;
  }
  void End() {
    if (open_) report_.Progress("\n");
    open_ = false;
  }

 private:
  Reporter& report_;
  bool open_ = false;
  int column_ = 0;
};

struct Counts {
  int copied = 0;
  int replaced = 0;
  int added = 0;
};

// The entries in directory order, each replaced, taken as a model or copied.
std::vector<ShpiItem> Merge(const OpenedPack& pack, const std::vector<ImageItem>& items, const CreateRequest& request,
                            Reporter& report) {
  NameIndex by_original;
  for (std::size_t i = 0; i < items.size(); ++i) by_original[Key(items[i].original)].push_back(i);

  std::vector<ShpiItem> list;
  auto append = [&](std::vector<uint8_t> data, const std::string& name) {
    if (list.size() == kMaxOutputItems) {
      Fatal("too many entries for one SHPI file (more than %d)", static_cast<int>(kMaxOutputItems));
    }
    list.push_back(ShpiItem{std::move(data), name});
  };

  Counts counts;
  CopyLine copying(report);
  for (const PackEntry& entry : pack.entries) {
    const auto found = by_original.find(Key(entry.name));
    if (found == by_original.end()) {
      append(LoadEntry(pack, entry), entry.name);
      copying.Add(entry.name);
      ++counts.copied;
      continue;
    }
    for (const std::size_t index : found->second) {
      const ImageItem& item = items[index];
      copying.End();
      const bool replacing = platform::EqualsIgnoreCaseAscii(item.name, item.original);
      const std::string& name = replacing ? entry.name : item.name;
      if (item.picture) {
        if (replacing) {
          report.Progress("replacing image '%s' with '%s' (%ldx%ld)\n", name.c_str(), item.file.c_str(),
                       static_cast<long>(item.image.width), static_cast<long>(item.image.height));
        } else {
          report.Progress("adding '%s' (%ldx%ld)\n", name.c_str(), static_cast<long>(item.image.width),
                       static_cast<long>(item.image.height));
        }
      } else if (replacing) {
        report.Progress("replacing '%s' with '%s'\n", name.c_str(), item.file.c_str());
      } else {
        report.Progress("adding '%s'\n", name.c_str());
      }

      if (item.picture) {
        const std::vector<uint8_t> original = LoadEntry(pack, entry);
        BuiltRecord built =
            buildrecord(original, PictureFor(item, original), report, item.stored ? &*item.stored : nullptr);
        if (IsPalettisedType(built.bytes[kShpiTypeField])) {
          PaletteStepInput input;
          input.shpi = pack.source.Whole();
          input.entries = &pack.entries;
          input.entry = &entry;
          input.original_record = original;
          input.external_palette = request.external_palette;
          input.new_palette = (request.flags & kCreateNewPalette) != 0;
          input.transparency = (request.flags & kCreateTransparency) != 0;
          fp::Picture picture = PictureFor(item, original);
          PaletteStep(built, picture, input, report);
        }
        append(std::move(built.bytes), name);
      } else {
        append(item.data, name);
      }
      ++(replacing ? counts.replaced : counts.added);
    }
  }
  copying.End();
  report.Progress("copied %d, replaced %d and added %d\n", counts.copied, counts.replaced, counts.added);
  return list;
}

}  // namespace

bool createshpi(const CreateRequest& request, Reporter& report) {
  const std::vector<std::string>& args = request.args;
  std::string path = request.base;
  if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
  if (!args.empty()) path += args[0];
  if (path.empty()) Fatal("corrupt pack-file name\n");
  // "-c" names the file to write after the SHPI path.
  const bool create = !request.output.has_value();
  const std::string output = create ? (args.size() > 1 ? args[1] : std::string()) : *request.output;
  // An SHPI file written over, perhaps the very one read here, is locked
  // before it is read and until the new file has its name.
  const PackLock lock(output);
  report.Progress("scanning original pack file\n");

  std::optional<OpenedPack> pack = OpenPackPath(path, /*sorted=*/false, report);
  if (!pack) return false;
  // Entries of another kind of pack would be cut to SHPI names and lose their
  // container: the file written could overwrite that pack with something else.
  // An SHPI file is worked on as a whole.
  const std::span<const uint8_t> shpi = pack->source.Whole();
  if (!LooksLikeShpi(shpi) || shpi.size() < kShpiHeaderSize) {
    Fatal("'%s' is not an SHPI file", path.c_str());
  }

  NameIndex entries;
  for (std::size_t i = 0; i < pack->entries.size(); ++i) entries[Key(pack->entries[i].name)].push_back(i);

  report.Progress("reading data/image files..\n");
  const std::vector<ImageItem> items = ReadItems(args, create ? 2 : 1, entries, report);
  report.Progress("creating new SHPI file '%s'\n", output.c_str());
  const std::vector<ShpiItem> list = Merge(*pack, items, request, report);

  int flags = request.flags;
  if (pack->packed) flags |= kCreatePackWhole;
  report.Progress("original was %s\n", pack->packed ? "compressed" : "not compressed");
  const std::string directory_id(shpi.begin() + kShpiDirectoryIdField,
                                  shpi.begin() + kShpiDirectoryIdField + kShpiDirectoryIdSize);
  writeshpi(list, directory_id, output, flags, request.real_packing, report);
  return true;
}

}  // namespace gfxpak
