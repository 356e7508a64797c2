// The stand-in content in payload/content/: each file has the outer shape the
// installer's build and the players' tools rely on, and the generator still
// writes exactly the committed bytes.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/packed_stream.h"
#include "formats/big/big_layout.h"
#include "formats/picture/jpeg_reader.h"
#include "formats/picture/png_reader.h"
#include "impbig/eabig.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "run_program.h"
#include "test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::Hex;
using testing_support::TempDir;

// GeneratorWritesTheCommittedBytes walks this list; a new file is compared with the generator's
// output only once it is added here.
constexpr std::array<const char*, 6> kContentFiles = {
    "db.viv", "exhibition.exh", "exhibition.exha.tdb", "logo.jpg", "icon.ico", "release_notes.rtf",
};

// The game's database tables, in the order its archive holds them.
constexpr std::array<std::string_view, 21> kTables = {
    "nhl2009.tdb",   "nhl2009PC.tdb", "nhl2009PCrost.tdb", "nhl_ahl.tdb",   "nhl_del.tdb",      "nhl_elit.tdb",
    "nhl_ext.tdb",   "nhl_sml.tdb",   "nhl_sup.tdb",       "nhl_tourn.tdb", "nhlawards.tdb",    "nhlbioatt.tdb",
    "nhlonlinerost.tdb", "nhlplayers.tdb", "nhlrost.tdb",  "nhlsch_2.tdb",  "nhlsch_l.tdb",     "nhlsch_m.tdb",
    "nhlsch_s.tdb",  "nhlstats.tdb",  "nhltourneystats.tdb",
};

// The folder comes from a macro, so it is fixed when the tests are compiled.
std::string StandIn(std::string_view name) { return std::string(MORVU_STANDIN_DIR) + "/" + std::string(name); }

Bytes ReadStandIn(std::string_view name) {
  Bytes bytes;
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed read is recorded
  // and the test goes on with whatever bytes holds. Callers that index the result check its size
  // first.
  EXPECT_TRUE(platform::ReadWholeFile(StandIn(name), bytes)) << StandIn(name);
  return bytes;
}

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// Decodes the whole picture, not only its header: a stream that breaks later fails.
std::optional<Size> SizeOf(const std::optional<formats::picture::Picture>& picture) {
  // An empty result means the decoder gave no picture; the tests check for it before reading the
  // size.
  if (!picture) return std::nullopt;
  return Size{picture->width, picture->height};
}

std::optional<Size> DecodePng(std::span<const uint8_t> data) {
  std::string error;
  return SizeOf(formats::picture::DecodePng(data, error));
}

std::optional<Size> DecodeJpeg(const Bytes& data) {
  std::string error;
  return SizeOf(formats::picture::DecodeJpeg(data, error));
}

TEST(ContentFiles, DatabaseArchiveHasTheGameLayout) {
  namespace big = formats::big;
  const Bytes db = ReadStandIn("db.viv");
  // Fatal, because the header reads below index the vector directly.
  ASSERT_GE(db.size(), 512u);
  const auto magic = db.begin() + big::kMagicOffset;
  EXPECT_EQ(std::string(magic, magic + big::kMagicSize), "BIGF");
  EXPECT_EQ(platform::LoadBE32(&db[big::kArchiveLengthOffset]), db.size())
      << "the length field is big-endian, as in the game's archive";
  ASSERT_EQ(platform::LoadBE32(&db[big::kEntryCountOffset]), kTables.size());
  // 473 is the 16-byte header plus 21 records, each with two 4-byte fields, a name and its closing
  // zero: 16 + 21 * 9 + 268 name characters.
  EXPECT_EQ(platform::LoadBE32(&db[big::kHeaderLengthOffset]), 473u);

  // Records: offset, length, zero-terminated name; the table ends at the header length.
  std::size_t at = big::kHeaderSize;
  uint32_t end_of_previous = 0;
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    SCOPED_TRACE(std::string(kTables[i]));
    const uint32_t offset = platform::LoadBE32(&db[at + big::kRecordDataOffsetField]);
    const uint32_t length = platform::LoadBE32(&db[at + big::kRecordDataLengthField]);
    const char* name = reinterpret_cast<const char*>(&db[at + big::kRecordNameField]);
    EXPECT_EQ(std::string_view(name), kTables[i]);
    // Records vary in size with their names, so the next one is found only by stepping over this
    // one.
    at += static_cast<std::size_t>(big::RecordSize(std::strlen(name)));

    if (i == 0) {
      // The table ends at 473 and the first data starts at 512; the 39 bytes between them are
      // checked for zero after the loop.
      EXPECT_EQ(offset, 512u);
    }
    EXPECT_EQ(offset % 16, 0u);
    // Gaps between entries are allowed; overlaps and entries out of order are not.
    EXPECT_GE(offset, end_of_previous);
    // Widened to 64 bits so that a huge length cannot wrap round and pass; this must hold before
    // the span below is formed.
    ASSERT_LE(uint64_t{offset} + length, db.size());
    end_of_previous = offset + length;

    const std::span<const uint8_t> data(&db[offset], length);
    Bytes unpacked;
    ASSERT_TRUE(codec::UnpackTo(data, unpacked)) << Hex(data, 16);
    EXPECT_EQ(unpacked.size(), codec::GetUnpackedSize(data));
    EXPECT_GE(unpacked.size(), 200u);
  }
  EXPECT_EQ(at, 473u);
  EXPECT_EQ(end_of_previous, db.size()) << "the file ends with the last entry";
  for (std::size_t i = at; i < 512; ++i) ASSERT_EQ(db[i], 0) << "padding byte at " << i;
}

// What ImpBIG's listing shows of the archive the installer delivers.
TEST(ContentFiles, ArchiveReaderSeesTwentyOnePackedEntries) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("db.viv"), ReadStandIn("db.viv")));
  impbig::EABig big;
  ASSERT_TRUE(big.Open(dir.File("db.viv")));
  // Fatal, since the loop runs to EntryCount() and uses its index on kTables.
  ASSERT_EQ(big.EntryCount(), static_cast<int>(kTables.size()));
  for (int i = 0; i < big.EntryCount(); ++i) {
    EXPECT_EQ(big.EntryAt(i).name, kTables[static_cast<std::size_t>(i)]);
    EXPECT_GT(big.EntryAt(i).unpackedSize, 0) << big.EntryAt(i).name;
  }
  big.Close();
}

TEST(ContentFiles, RosterFilesBeginWithTheGamesLeadingBytes) {
  const struct {
    const char* name;
    Bytes lead;
  } cases[] = {
      {"exhibition.exh", testing_support::B({0x75, 0x99, 0x0C, 0x03, 0x53, 0x50, 0x42, 0x54})},
      {"exhibition.exha.tdb", testing_support::B({0x44, 0x42, 0x00, 0x08})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = ReadStandIn(c.name);
    // Also keeps first() below inside the file.
    ASSERT_GT(file.size(), 1024u);
    EXPECT_EQ(Hex(std::span(file).first(c.lead.size())), Hex(c.lead));
  }
}

TEST(ContentFiles, LogoIsA400By400Jpeg) {
  const std::optional<Size> size = DecodeJpeg(ReadStandIn("logo.jpg"));
  ASSERT_TRUE(size.has_value()) << "libjpeg cannot decode logo.jpg";
  EXPECT_EQ(*size, (Size{400, 400}));
}

TEST(ContentFiles, IconHoldsOne400By400Png) {
  const Bytes icon = ReadStandIn("icon.ico");
  // A 6-byte header and one 16-byte directory entry make 22 bytes, which is also where the picture
  // must start.
  ASSERT_GE(icon.size(), 22u);
  EXPECT_EQ(platform::LoadLE16(&icon[0]), 0);  // reserved
  EXPECT_EQ(platform::LoadLE16(&icon[2]), 1);  // an icon, not a cursor
  ASSERT_EQ(platform::LoadLE16(&icon[4]), 1);  // one picture
  EXPECT_EQ(icon[6], 0) << "width 256 or more is written as 0";
  EXPECT_EQ(icon[7], 0) << "height 256 or more is written as 0";
  // Within the directory entry, which begins at byte 6, the picture's length sits at 8 and its
  // offset at 12, hence 14 and 18.
  const uint32_t size = platform::LoadLE32(&icon[14]);
  const uint32_t offset = platform::LoadLE32(&icon[18]);
  EXPECT_EQ(offset, 22u);
  // Equality means nothing follows the picture, and it keeps the subspan below in range.
  ASSERT_EQ(uint64_t{offset} + size, icon.size());
  const std::optional<Size> picture = DecodePng(std::span(icon).subspan(offset, size));
  ASSERT_TRUE(picture.has_value()) << "the icon's picture is not a PNG libpng reads";
  // The zeros in the directory fit any size from 256 up, so the real size has to come from the
  // decoded picture.
  EXPECT_EQ(*picture, (Size{400, 400}));
}

// The hex data of every \pict group: its control words, then hex digits with line
// ends between them.
std::vector<Bytes> EmbeddedPictures(const std::string& rtf, std::vector<std::string>& controls) {
  // One entry is added here and one to controls for each group, so an index means the same group
  // in both, provided controls arrives empty.
  std::vector<Bytes> pictures;
  for (std::size_t at = rtf.find("{\\pict"); at != std::string::npos; at = rtf.find("{\\pict", at + 1)) {
    // Points at the backslash of \pict, so that word is collected along with those after it.
    std::size_t i = at + 1;
    std::string words;
    while (i < rtf.size() && rtf[i] == '\\') {
      const std::size_t start = i++;
      while (i < rtf.size() && (std::isalpha(static_cast<unsigned char>(rtf[i])) || std::isdigit(static_cast<unsigned char>(rtf[i])) || rtf[i] == '-')) ++i;
      // Words are joined without the spaces between them, so the test can look for
      // \picwgoal1872\pichgoal1872 as one piece of text.
      words += rtf.substr(start, i - start);
      // A single space ends a control word and belongs to it; left in place, it would stop this
      // loop and then the hex loop.
      if (i < rtf.size() && rtf[i] == ' ') ++i;
    }
    controls.push_back(words);
    Bytes data;
    // The first digit of a pair waits here, with -1 when none does: '8' then '9' gives 0x89. A
    // last digit without a partner is dropped.
    int high = -1;
    for (; i < rtf.size() && rtf[i] != '}'; ++i) {
      const char c = rtf[i];
      if (c == '\r' || c == '\n') continue;
      const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
      // Anything but 0-9, a-f or a line end stops the data early, capital hex digits included; the
      // bytes read so far are kept.
      if (nibble < 0) break;
      if (high < 0) {
        high = nibble;
      } else {
        data.push_back(static_cast<uint8_t>(high << 4 | nibble));
        high = -1;
      }
    }
    pictures.push_back(std::move(data));
  }
  return pictures;
}

TEST(ContentFiles, ReleaseNotesAreAnRtfDocumentWithTheExpectedParts) {
  const Bytes bytes = ReadStandIn("release_notes.rtf");
  const std::string rtf(bytes.begin(), bytes.end());
  // Searching backwards from position 0 can match only at the very start of the text.
  ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  for (const char* setting : {"\\ansicpg1250", "\\deflang1029", "Open Sans;", "Segoe UI;", "Calibri;",
                              "{\\colortbl ;\\red255\\green0\\blue0;\\red35\\green40\\blue45;"
                              "\\red0\\green0\\blue0;\\red0\\green0\\blue255;}"}) {
    EXPECT_NE(rtf.find(setting), std::string::npos) << setting;
  }

  // Braces balance, the document's group closes last, and escaped braces do not count.
  int depth = 0;
  std::size_t closed_at = std::string::npos;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      // Steps over the character after a backslash, so \{ and \} are not counted; in a control
      // word this is just its first letter.
      ++i;
    } else if (rtf[i] == '{') {
      ASSERT_EQ(closed_at, std::string::npos) << "a group after the document's end, at " << i;
      ++depth;
    } else if (rtf[i] == '}') {
      ASSERT_GT(depth, 0) << "unmatched } at " << i;
      // Once depth is back to 0 the document has ended: a later { fails the check above, and a
      // later } fails the depth check.
      if (--depth == 0) closed_at = i;
    }
  }
  ASSERT_EQ(depth, 0) << "unclosed groups";
  EXPECT_EQ(rtf.find_first_not_of("\r\n", closed_at + 1), std::string::npos) << "text after the document's group";

  // The parts, in order.
  std::size_t last = 0;
  for (const char* part : {"NHL 09 MORVU ROSTER 2022-2023", "0.3.0", "AVAILABLE LEAGUES:", "\\pngblip",
                           "INSTALLATION INSTRUCTIONS:", "addon_installer23.bat", "BHimport23.bat",
                           "genbhnhl.exe", "gfxpak.exe", "IMPBIG.EXE", "exhibition.exha.tdb",
                           "MORVU LOCALIZATION FILES:", "HYPERLINK \"https://"}) {
    // Each search begins where the last part was found, so a part that occurs only earlier counts
    // as missing.
    const std::size_t at = rtf.find(part, last);
    ASSERT_NE(at, std::string::npos) << part << " missing or out of order";
    last = at;
  }

  std::vector<std::string> controls;
  const std::vector<Bytes> pictures = EmbeddedPictures(rtf, controls);
  ASSERT_EQ(pictures.size(), 2u);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i + 1));
    EXPECT_NE(controls[i].find("\\pngblip"), std::string::npos) << controls[i];
    EXPECT_NE(controls[i].find("\\picwgoal1872\\pichgoal1872"), std::string::npos) << controls[i];
    const std::optional<Size> size = DecodePng(pictures[i]);
    ASSERT_TRUE(size.has_value()) << "not a PNG libpng reads: " << Hex(pictures[i], 16);
    EXPECT_EQ(*size, (Size{125, 125}));
  }
}

// The committed files are the generator's output, so they never drift from their
// source: a change to either without the other fails here.
TEST(ContentFiles, GeneratorWritesTheCommittedBytes) {
  TempDir dir;
  const testing_support::ProgramResult run = testing_support::RunProgram(MAKE_CONTENT_EXE, {dir.Str()});
  ASSERT_TRUE(run.started);
  // A non-zero exit ends the test here, with the program's output in the message, before any file
  // is read.
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* name : kContentFiles) {
    SCOPED_TRACE(name);
    Bytes made;
    ASSERT_TRUE(platform::ReadWholeFile(dir.File(name), made));
    const Bytes committed = ReadStandIn(name);
    ASSERT_EQ(made.size(), committed.size()) << "regenerate with scripts/make-content";
    // Compared as a bool, so a mismatch prints the hint and not the contents of the two files.
    EXPECT_TRUE(made == committed) << "regenerate with scripts/make-content";
  }
}

}  // namespace
