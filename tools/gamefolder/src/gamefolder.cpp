#include "gamefolder/gamefolder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "codec/packed_stream.h"
#include "formats/big/big_writer.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_palette.h"
#include "gfxpak/shpi_writer.h"
#include "platform/file.h"
#include "platform/seeded_random.h"

namespace gamefolder {

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes with the mix of repeats and noise that game data has, so that packing
// finds matches but does not reduce everything to a few commands. The label picks
// the sequence: every file differs from every other.
Bytes Content(std::string_view label, std::size_t size) {
  static const char* const kWords[] = {"team ", "player ", "jersey ", "goalie ", "\0\0\0\0",
                                       "\x01\x02\x03\x04", "NHL09 ", "\xFF\xFF"};
  static const std::size_t kWordLengths[] = {5, 7, 7, 7, 4, 4, 6, 2};
  platform::SeededRandom rng(platform::SeedFromName(label));
  Bytes out;
  out.reserve(size + 8);
  while (out.size() < size) {
    const uint32_t state = static_cast<uint32_t>(rng.Next() >> 32);
    if ((state >> 28) < 9) {
      const std::size_t w = (state >> 16) % 8;
      out.insert(out.end(), kWords[w], kWords[w] + kWordLengths[w]);
    } else {
      out.push_back(static_cast<uint8_t>(state >> 20));
    }
  }
  out.resize(size);
  return out;
}

Bytes Packed(Bytes raw) {
  codec::Pack(raw);  // refuses nothing here: never empty, never already packed
  return raw;
}

struct Entry {
  std::string name;
  Bytes data;  // as stored
};

struct Layout {
  bool big_endian_length = false;
  // The 3 zero bytes after the table count in the header length, as this
  // project's writer has it; the game's database archive leaves them out.
  bool count_table_padding = true;
  int32_t gap = 0;  // filler bytes between entries' data: holes a rebuild removes
};

// The table in the order given and the data in that order after it, from the first
// multiple of 16 after the table and its 3 zero bytes, each entry `gap` bytes after
// the previous one ends (so mostly at odd offsets), the gaps filled with 0xCD.
Bytes Archive(const std::vector<Entry>& entries, const Layout& layout) {
  namespace big = formats::big;
  int64_t table_length = big::kEmptyTableLength;
  for (const Entry& e : entries) table_length += big::RecordSize(e.name.size());
  std::vector<big::Piece> pieces;
  int64_t at = big::AlignUp(table_length);
  for (const Entry& e : entries) {
    pieces.push_back({e.name, e.data, at});
    at += static_cast<int64_t>(e.data.size()) + layout.gap;
  }
  big::Layout fields;
  fields.length_order = layout.big_endian_length ? big::ByteOrder::kBig : big::ByteOrder::kLittle;
  if (!layout.count_table_padding) fields.header_length = table_length - static_cast<int64_t>(big::kTableTrailerSize);
  Bytes out = big::BuildArchive(pieces, fields);
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const int64_t end = *pieces[i].offset + static_cast<int64_t>(pieces[i].data.size());
    std::fill(out.begin() + end, out.begin() + *pieces[i + 1].offset, 0xCD);
  }
  return out;
}

struct EntryPlan {
  const char* name;
  std::size_t size;
  bool packed;
};

struct ArchivePlan {
  const char* path;
  std::vector<EntryPlan> entries;
  Layout layout;
  bool packed_whole = false;
};

Bytes MakeArchive(const ArchivePlan& plan) {
  std::vector<Entry> entries;
  for (const EntryPlan& e : plan.entries) {
    Bytes data = Content(std::string(plan.path) + "|" + e.name, e.size);
    entries.push_back({e.name, e.packed ? Packed(std::move(data)) : std::move(data)});
  }
  Bytes archive = Archive(entries, plan.layout);
  return plan.packed_whole ? Packed(std::move(archive)) : archive;
}

// The archives of the game. Entry names that the add-on installer's loose files
// replace are here in other letter cases (an import keeps the stored name), and
// the preload archives hold old copies of the headers the scripts import.
std::vector<ArchivePlan> GameArchives() {
  const Layout holes{.gap = 7};
  const Layout tight{};
  return {
      // The 21 archives whose headers the refresh script regenerates.
      {"gamedata/players.viv", {{"sticks.fsh", 900, true}, {"body_00001.fsh", 1500, true}, {"SKATES.FSH", 700, false}}, holes},
      {"gamedata/faces.viv", {{"FACE00001.fsh", 1200, true}, {"FACE54321.fsh", 800, true}, {"FACE00001.ebo", 600, false}}, holes},
      {"gamedata/IceTxtrs.big", {{"ICE_001.fsh", 1100, true}, {"crowd001.fsh", 900, true}, {"puck_001.fsh", 300, false}}, tight},
      {"gamedata/goalies.viv", {{"goalies_pads_00001.fsh", 800, true}, {"goalies_helm_00001.fsh", 700, true}}, holes},
      {"gamedata/jerseys.viv", {{"UNI12345.FSH", 1000, true}, {"num00001.fsh", 500, true}, {"letters_00001.fsh", 650, false}}, holes},
      {"gamedata/fans.viv", {{"fans_02.fsh", 700, true}, {"fans_01.fsh", 800, true}}, tight},
      {"gamedata/nis.viv", {{"nis_intro.nis", 400, false}, {"nis_goal.nis", 450, true}}, holes},
      {"fe/tlogoapt.viv", {{"LOGO_MED_000001.big", 600, true}, {"LOGO_LRG_000001.big", 900, true}}, holes},
      {"fe/imageapt.viv", {{"image_002.big", 500, true}, {"image_001.big", 500, true}}, tight},
      {"fe/portapt.viv", {{"00002.big", 700, true}, {"00001.big", 650, true}}, holes},
      {"fe/gameapt.viv", {{"game.apt", 800, true}, {"game.const", 200, false}}, tight},
      {"fe/cafeapt.viv", {{"cafe.apt", 600, true}, {"cafe.const", 150, false}}, holes},
      {"fe/comapt.viv", {{"com.apt", 500, true}, {"com.const", 120, false}}, tight},
      {"fe/jerapt.viv", {{"jerapt.apt", 700, true}, {"JERS_000001.big", 800, true}}, holes},
      {"fe/pnapt.viv", {{"pn.apt", 400, true}, {"pn.const", 100, false}}, tight},
      {"fe/seasapt.viv", {{"seas.apt", 450, true}, {"seas.const", 110, false}}, holes},
      {"fe/local.viv", {{"strings_en.loc", 900, true}, {"strings_de.loc", 950, true}}, tight},
      {"fe/loadscr.viv", {{"loadscr_02.fsh", 700, true}, {"loadscr_01.fsh", 650, true}}, holes},
      {"fe/cz.viv", {{"cz.loc", 500, true}}, tight},
      {"fe/czj.viv", {{"czj.loc", 520, true}}, holes},
      // Like the database archive the installer delivers: every entry packed, the
      // length field big-endian, the header length without the table's padding.
      {"db/db.viv",
       {{"nhl2009.tdb", 1500, true}, {"nhlplayers.tdb", 1200, true}, {"nhlrost.tdb", 1000, true}},
       {.big_endian_length = true, .count_table_padding = false}},
      // Preload archives: the refresh script imports into the first eight, the
      // add-on installer's goalie section regenerates the header of the ninth.
      {"preload/czone.viv",
       {{"zz_czone.dat", 600, true}, {"JERSEYS.BH", 40, false}, {"goalies.bh", 300, true}, {"czone.dat", 500, true}},
       holes},
      {"preload/gmisc.viv", {{"misc.cfg", 300, false}, {"players.bh", 60, true}, {"gmisc.dat", 700, true}}, holes, true},
      {"preload/fapt.viv", {{"fapt.dat", 500, true}, {"DB.BH", 200, true}}, holes},
      {"preload/fmisc.viv", {{"fmisc.dat", 400, true}}, tight},
      {"preload/gloadscr.viv", {{"loadscr.bh", 50, false}, {"gload.dat", 300, true}}, holes},
      {"preload/faudio.viv", {{"music.idx", 300, true}, {"audpbpe.idx", 250, true}}, holes},
      {"preload/gaudio.viv", {{"sfx.abk", 400, true}, {"music.idx", 300, true}}, tight},
      {"preload/gaudiofa.viv", {{"streams.dat", 350, false}, {"music.idx", 300, true}}, holes},
      {"preload/czonegoalies.viv", {{"goalies_czone_2.fsh", 500, true}, {"goalies_czone_1.fsh", 450, true}}, holes},
  };
}

struct LooseFile {
  const char* name;
  Bytes bytes;
};

Bytes WithPrefix(std::initializer_list<uint8_t> prefix, Bytes rest) {
  rest.insert(rest.begin(), prefix);
  return rest;
}

// A loose archive (a face pack, a preview jersey, a logo): one picture inside.
Bytes LooseArchive(const char* name, std::size_t size) {
  return Archive({{"picture.fsh", Packed(Content(name, size))}}, Layout{});
}

std::vector<LooseFile> LooseFiles() {
  return {
      {"letters_12345.fsh", Content("letters_12345.fsh", 700)},
      {"num12345.fsh", Content("num12345.fsh", 650)},
      {"uni12345.fsh", Content("uni12345.fsh", 1300)},
      {"JERS_123456.big", LooseArchive("JERS_123456.big", 900)},
      {"ICE_123.fsh", Content("ICE_123.fsh", 1200)},
      {"crowd123.fsh", Content("crowd123.fsh", 800)},
      {"puck_123.fsh", Content("puck_123.fsh", 350)},
      {"goalies_helm_12345.fsh", Content("goalies_helm_12345.fsh", 750)},
      {"goalies_pads_12345.fsh", Content("goalies_pads_12345.fsh", 850)},
      {"goalies_stick_12345.fsh", Content("goalies_stick_12345.fsh", 400)},
      {"LOGO_LRG_123456.big", LooseArchive("LOGO_LRG_123456.big", 1000)},
      {"LOGO_MED_123456.big", LooseArchive("LOGO_MED_123456.big", 600)},
      {"12345.big", LooseArchive("12345.big", 700)},
      {"FACE12345.fsh", Content("FACE12345.fsh", 1100)},
      {"FACE12345.ebo", Content("FACE12345.ebo", 500)},
      {"db.viv", Archive({{"nhl2009.tdb", Packed(Content("loose db.viv|nhl2009.tdb", 1700))},
                          {"nhlrost.tdb", Packed(Content("loose db.viv|nhlrost.tdb", 1100))}},
                         {.big_endian_length = true, .count_table_padding = false})},
      {"local.viv", Archive({{"strings_en.loc", Packed(Content("loose local.viv", 1000))}}, Layout{})},
      {"exhibition.exh", WithPrefix({0x75, 0x99, 0x0C, 0x03, 0x53, 0x50, 0x42, 0x54}, Content("exhibition.exh", 3000))},
      {"exhibition.exha.tdb", WithPrefix({0x44, 0x42, 0x00, 0x08}, Content("exhibition.exha.tdb", 900))},
      {"sticks.fsh", Content("sticks.fsh", 950)},
      {"skates.fsh", Content("skates.fsh", 720)},
      // Left in place by the script: packing an already packed file fails...
      {"FACE54321.fsh", Packed(Content("FACE54321.fsh", 900))},
      // ...and no import form takes these two.
      {"LOGO_SML_123456.big", LooseArchive("LOGO_SML_123456.big", 400)},
      {"goalies_mask_12345.fsh", Content("goalies_mask_12345.fsh", 600)},
  };
}

// The sample pictures, drawn here so that they are the same in every folder.
namespace pictures {

using Colour = formats::picture::Colour;

constexpr uint8_t kPalettisedType = 0x7B;  // 8 bits a pixel, the palette found in the pack
constexpr uint8_t kTrueColourType = 0x7D;  // 8 bits each of blue, green, red and alpha
constexpr uint8_t kRgb8PaletteType = 0x24;
constexpr char kDirectoryId[] = "GIMX";  // the packs' label in gfxpak's listing

// A 6 x 6 x 6 colour cube, then a grey ramp: whatever a modder paints finds a
// near colour when gfxpak maps a changed picture back onto it.
constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;
constexpr int kCubeColours = kCubeLevels * kCubeLevels * kCubeLevels;

uint8_t CubeIndex(int red, int green, int blue) {
  return static_cast<uint8_t>((red * kCubeLevels + green) * kCubeLevels + blue);
}

std::vector<Colour> TeamPalette() {
  std::vector<Colour> palette(256);
  for (int i = 0; i < kCubeColours; ++i) {
    const int blue = i % kCubeLevels;
    const int green = i / kCubeLevels % kCubeLevels;
    const int red = i / (kCubeLevels * kCubeLevels);
    palette[i] = Colour{static_cast<uint8_t>(red * kCubeStep), static_cast<uint8_t>(green * kCubeStep),
                        static_cast<uint8_t>(blue * kCubeStep), 255};
  }
  constexpr int kGreys = 256 - kCubeColours;
  for (int i = 0; i < kGreys; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / (kGreys - 1));
    palette[kCubeColours + i] = Colour{v, v, v, 255};
  }
  return palette;
}

struct Box {
  int left, top, right, bottom;  // right and bottom excluded
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A red jersey seen from the front on a pale blue ground: sleeves spread wide,
// white bands at the cuffs and above the hem, a navy collar.
formats::picture::Picture HomeJersey() {
  constexpr int kSide = 64;
  const uint8_t ground = CubeIndex(4, 4, 5);
  const uint8_t red = CubeIndex(5, 0, 0);
  const uint8_t white = CubeIndex(5, 5, 5);
  const uint8_t navy = CubeIndex(0, 0, 2);
  const Box sleeves{1, 4, 63, 28};
  const Box body{12, 4, 52, 62};
  const Box cuffs[] = {{1, 4, 6, 28}, {58, 4, 63, 28}};
  const Box bands[] = {{12, 46, 52, 50}, {12, 54, 52, 58}};
  const Box collar{26, 4, 38, 8};
  formats::picture::Picture picture;
  picture.width = kSide;
  picture.height = kSide;
  picture.palette = TeamPalette();
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t index = ground;
      if (sleeves.Holds(x, y) || body.Holds(x, y)) index = red;
      for (const Box& b : cuffs) index = b.Holds(x, y) ? white : index;
      for (const Box& b : bands) index = b.Holds(x, y) ? white : index;
      if (collar.Holds(x, y)) index = navy;
      picture.pixels.push_back(index);
    }
  }
  return picture;
}

// A picture of 32 x 32 with a round outline: `inside(x, y, d2)` paints within a
// circle of radius 15 about the centre (d2: four times the square of the distance
// from it), a band of half opacity rounds the edge, and the corners are clear.
template <typename Paint>
formats::picture::Picture RoundPicture(Paint inside) {
  constexpr int kSide = 32;
  formats::picture::Picture picture;
  picture.width = kSide;
  picture.height = kSide;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // In half pixels, so that the centre between the middle four lies on whole numbers.
      const int dx = 2 * x - (kSide - 1);
      const int dy = 2 * y - (kSide - 1);
      const int d2 = dx * dx + dy * dy;
      Colour c{0, 0, 0, 0};
      if (d2 <= 32 * 32) {
        c = inside(x, y, d2);
        if (d2 > 30 * 30) c.a = 128;
      }
      picture.pixels.insert(picture.pixels.end(), {c.r, c.g, c.b});
      picture.alpha.push_back(c.a);
    }
  }
  return picture;
}

// A puck from above: black with a grey rim.
formats::picture::Picture Puck() {
  return RoundPicture([](int, int, int d2) {
    return d2 > 26 * 26 ? Colour{72, 72, 76, 255} : Colour{16, 16, 20, 255};
  });
}

// A white "H" on a navy badge with a gold ring.
formats::picture::Picture Logo() {
  const Box strokes[] = {{9, 8, 13, 24}, {19, 8, 23, 24}, {13, 14, 19, 18}};
  return RoundPicture([&](int x, int y, int d2) {
    if (d2 > 26 * 26) return Colour{230, 180, 30, 255};
    for (const Box& b : strokes) {
      if (b.Holds(x, y)) return Colour{255, 255, 255, 255};
    }
    return Colour{20, 40, 120, 255};
  });
}

// The team's pack, packed as the game's are: the jersey and its palette, and
// the puck in true colour.
Bytes TeamPack() {
  const Bytes shpi = gfxpak::BuildShpi({{gfxpak::NewRecord(kPalettisedType, HomeJersey()), "home"},
                                        {gfxpak::NewRecord(kTrueColourType, Puck()), "puck"},
                                        {gfxpak::NewPaletteRecord(kRgb8PaletteType, TeamPalette()), "!pal"}},
                                       kDirectoryId);
  return Packed(shpi);
}

Bytes LogoPack() { return gfxpak::BuildShpi({{gfxpak::NewRecord(kTrueColourType, Logo()), "logo"}}, kDirectoryId); }

Bytes SampleArchive() { return Archive({{"team.fsh", TeamPack()}, {"logo.fsh", LogoPack()}}, Layout{}); }

}  // namespace pictures

bool Write(const std::filesystem::path& root, std::string_view relative, const Bytes& bytes, std::string& error) {
  const std::filesystem::path path = root / std::filesystem::path(std::string(relative));
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (!platform::WriteWholeFile(path.string(), bytes)) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

bool Generate(const std::string& root, const Options& options, std::string& error) {
  const std::filesystem::path base(root);
  for (const ArchivePlan& plan : GameArchives()) {
    if (!Write(base, plan.path, MakeArchive(plan), error)) return false;
  }
  const struct {
    const char* path;
    std::size_t size;
  } audio[] = {{"audio/speech/audpbpe.idx", 2000},
               {"audio/speech/audrinke.idx", 1500},
               {"audio/streams/streams.dat", 3000},
               {"audio/sfx/RAM/sfx.abk", 5000}};
  for (const auto& a : audio) {
    if (!Write(base, a.path, Content(a.path, a.size), error)) return false;
  }
  if (!Write(base, kSamplePictures, pictures::SampleArchive(), error)) return false;
  if (options.loose_files) {
    for (const LooseFile& f : LooseFiles()) {
      if (!Write(base, f.name, f.bytes, error)) return false;
    }
  }
  return true;
}

std::vector<std::string> LooseFileNames() {
  std::vector<std::string> names;
  for (const LooseFile& f : LooseFiles()) names.emplace_back(f.name);
  return names;
}

}  // namespace gamefolder
