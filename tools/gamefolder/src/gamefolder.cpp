#include "gamefolder/gamefolder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "codec/packed_stream.h"
#include "formats/big/big_writer.h"
#include "pictures.h"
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
  std::size_t size;  // of made-up content, when there is no picture
  bool packed;
  Bytes picture = {};  // an image pack, or an archive holding one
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
    Bytes data = e.picture.empty() ? Content(std::string(plan.path) + "|" + e.name, e.size) : e.picture;
    entries.push_back({e.name, e.packed ? Packed(std::move(data)) : std::move(data)});
  }
  Bytes archive = Archive(entries, plan.layout);
  return plan.packed_whole ? Packed(std::move(archive)) : archive;
}

using pictures::Team;

constexpr int kLargeLogo = 64;
constexpr int kMediumLogo = 32;
constexpr int kSmallLogo = 16;

// The front end keeps each logo and each portrait in a small archive of its own.
Bytes LogoArchive(Team team, int side) { return Archive({{"logo.fsh", pictures::LogoPack(team, side)}}, Layout{}); }
Bytes PortraitArchive(int look) { return Archive({{"portrait.fsh", pictures::PortraitPack(look)}}, Layout{}); }

// The archives of the game. Entry names that the add-on installer's loose files
// replace are here in other letter cases (an import keeps the stored name), and
// the preload archives hold old copies of the headers the scripts import.
std::vector<ArchivePlan> GameArchives() {
  const Layout holes{.gap = 7};
  const Layout tight{};
  return {
      // The 21 archives whose headers the refresh script regenerates.
      {"gamedata/players.viv", {{"sticks.fsh", 900, true}, {"body_00001.fsh", 1500, true}, {"SKATES.FSH", 700, false}}, holes},
      {"gamedata/faces.viv",
       {{"FACE00001.fsh", 0, true, pictures::FacePack(0)},
        {"FACE54321.fsh", 0, true, pictures::FacePack(1)},
        {"FACE00001.ebo", 600, false}},
       holes},
      {"gamedata/IceTxtrs.big", {{"ICE_001.fsh", 1100, true}, {"crowd001.fsh", 900, true}, {"puck_001.fsh", 300, false}}, tight},
      {"gamedata/goalies.viv",
       {{"goalies_pads_00001.fsh", 0, true, pictures::PadsPack(Team::kArchive)},
        {"goalies_helm_00001.fsh", 0, true, pictures::HelmetPack(Team::kArchive)}},
       holes},
      {"gamedata/jerseys.viv",
       {{"UNI12345.FSH", 0, true, pictures::UniformPack(Team::kArchive)},
        {"num00001.fsh", 0, true, pictures::NumberPack(Team::kArchive)},
        {"letters_00001.fsh", 0, false, pictures::LetterPack(Team::kArchive)}},
       holes},
      {"gamedata/fans.viv", {{"fans_02.fsh", 700, true}, {"fans_01.fsh", 800, true}}, tight},
      {"gamedata/nis.viv", {{"nis_intro.nis", 400, false}, {"nis_goal.nis", 450, true}}, holes},
      {"fe/tlogoapt.viv",
       {{"LOGO_MED_000001.big", 0, true, LogoArchive(Team::kArchive, kMediumLogo)},
        {"LOGO_LRG_000001.big", 0, true, LogoArchive(Team::kArchive, kLargeLogo)}},
       holes},
      {"fe/imageapt.viv", {{"image_002.big", 500, true}, {"image_001.big", 500, true}}, tight},
      {"fe/portapt.viv",
       {{"00002.big", 0, true, PortraitArchive(1)}, {"00001.big", 0, true, PortraitArchive(0)}},
       holes},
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

// A loose archive of the front end (a preview jersey): one picture inside.
Bytes LooseArchive(const char* name, std::size_t size) {
  return Archive({{"picture.fsh", Packed(Content(name, size))}}, Layout{});
}

std::vector<LooseFile> LooseFiles() {
  return {
      {"letters_12345.fsh", pictures::LetterPack(Team::kAddon)},
      {"num12345.fsh", pictures::NumberPack(Team::kAddon)},
      {"uni12345.fsh", pictures::UniformPack(Team::kAddon)},
      {"JERS_123456.big", LooseArchive("JERS_123456.big", 900)},
      {"ICE_123.fsh", Content("ICE_123.fsh", 1200)},
      {"crowd123.fsh", Content("crowd123.fsh", 800)},
      {"puck_123.fsh", Content("puck_123.fsh", 350)},
      {"goalies_helm_12345.fsh", pictures::HelmetPack(Team::kAddon)},
      {"goalies_pads_12345.fsh", pictures::PadsPack(Team::kAddon)},
      {"goalies_stick_12345.fsh", pictures::StickPack(Team::kAddon)},
      {"LOGO_LRG_123456.big", LogoArchive(Team::kAddon, kLargeLogo)},
      {"LOGO_MED_123456.big", LogoArchive(Team::kAddon, kMediumLogo)},
      {"12345.big", PortraitArchive(2)},
      {"FACE12345.fsh", pictures::FacePack(2)},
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
      {"FACE54321.fsh", Packed(pictures::FacePack(0))},
      // ...and no import form takes these two.
      {"LOGO_SML_123456.big", LogoArchive(Team::kAddon, kSmallLogo)},
      {"goalies_mask_12345.fsh", pictures::MaskPack(Team::kAddon)},
  };
}

Bytes SampleArchive() {
  return Archive({{"team.fsh", Packed(pictures::SampleTeamPack())}, {"logo.fsh", pictures::SampleLogoPack()}},
                 Layout{});
}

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
  if (!Write(base, kSamplePictures, SampleArchive(), error)) return false;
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
