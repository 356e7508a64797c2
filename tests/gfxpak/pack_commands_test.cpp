// "-l", "-u" and the "-e" family as a user runs them: exact listings, the files
// they write read back by our loader and by ImageMagick, and entry names that
// must not be written where they point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "codec/packed_stream.h"
#include "formats/big/big_writer.h"
#include "gfxpak/pack_contents.h"
#include "gfxpak/pack_kinds.h"
#include "gfxpak/pack_path.h"
#include "gfxpak/picture_files.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_writer.h"
#include "platform/file.h"
#include "platform/path_checks.h"
#include "run_program.h"
#include "gfxpak_test_support.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::TempDir;

// The exit code is checked inside RunGfxpak with EXPECT, so a wrong code marks the test failed and
// the output still comes back for the text checks. A run that skips, misses or refuses something
// must pass 1 here.
std::string Gfxpak(const std::filesystem::path& dir, const std::vector<std::string>& args, int exit_code = 0) {
  return gfxpak_test::RunGfxpak(dir, args, exit_code).output;
}

// Uses EXPECT because ASSERT returns without a value and so works only in void functions. After a
// failed read the caller carries on with whatever is in `bytes`.
Bytes Read(const std::filesystem::path& file) {
  Bytes bytes;
  EXPECT_TRUE(platform::ReadWholeFile(file.string(), bytes)) << file;
  return bytes;
}

// ASSERT leaves only this function, not the test that called it; a failed write is recorded and
// the test runs on.
void Write(const std::filesystem::path& file, const Bytes& bytes) {
  ASSERT_TRUE(platform::WriteWholeFile(file.string(), bytes)) << file;
}

// Takes a list of pairs rather than a map, so a test chooses the stored order and can use names
// that differ only in case.
Bytes Big(const std::vector<std::pair<std::string, Bytes>>& items) {
  std::vector<formats::big::Piece> pieces;
  for (const auto& [name, data] : items) pieces.emplace_back(name, data);
  return formats::big::BuildArchive(pieces);
}

// Builds one image record: a 16-byte header and the payload behind it. The payload is not checked
// against width and height, so the caller must supply the right number of bytes for the type.
Bytes Record(int type, int width, int height, const Bytes& payload, int field_b = 0) {
  // Made at its final size: growing a vector of the header by the payload
  // draws false bounds warnings from the optimising cross compiler.
  Bytes r(16 + payload.size(), 0);
  // Two-byte fields go low byte first: width at bytes 4 and 5, height at 6 and 7, field_b at 10
  // and 11. A width of 300 (0x012C) is stored as 2C 01. The other bytes after the type stay zero.
  const uint8_t header[16] = {static_cast<uint8_t>(type), 0, 0, 0, static_cast<uint8_t>(width),
                              static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
                              static_cast<uint8_t>(height >> 8), 0, 0, static_cast<uint8_t>(field_b),
                              static_cast<uint8_t>(field_b >> 8), 0, 0, 0, 0};
  std::copy(header, header + 16, r.begin());
  std::copy(payload.begin(), payload.end(), r.begin() + 16);
  return r;
}

// A gap area, a palette, a palettised 3x2 image using it and a true-colour 2x2
// image: every path the extraction takes.
Bytes TestShpi() {
  // Payload sizes follow the type: the palette has 4 colours of 3 bytes, "pict" has 3*2 = 6
  // one-byte indices, and "true" has 2*2 pixels of 3 bytes, 12 in all. The indices stay within 0
  // to 3, so the four colours are enough.
  return gfxpak::BuildShpi(
      {
          {B("gap bytes of no image"), "----"},
          {Record(0x24, 4, 1, B({255, 0, 0, 0, 255, 0, 0, 0, 255, 40, 50, 60})), "!pal"},
          {Record(0x7B, 3, 2, B({0, 1, 2, 3, 2, 1})), "pict"},
          {Record(0x7F, 2, 2, B({1, 2, 3, 4, 5, 6, 200, 100, 50, 9, 8, 7})), "true"},
      },
      "GIMX");
}

// Compares whole listings, so a changed column width, line order or message fails it.
TEST(PackCommands, ListsABigAndAnShpiInsideIt) {
  TempDir dir;
  const Bytes shpi = TestShpi();
  Bytes packed = B("a packed entry's text, repeated: a packed entry's text, repeated");
  // Taken before codec::Pack replaces the contents of `packed`, because the listing is expected to
  // show the unpacked length.
  const std::size_t unpacked_length = packed.size();
  ASSERT_TRUE(codec::Pack(packed));
  Write(dir.path() / "pack.viv", Big({{"z.txt", packed}, {"Faces.fsh", shpi}}));

  // The sizes expected in the listing come from the directory reader itself, so this test checks
  // how they are printed, not how they are worked out.
  const auto entries = gfxpak::readshpidir(shpi, "x");
  ASSERT_TRUE(entries && entries->size() == 4);
  auto size_of = [&](const std::string& name) {
    for (const auto& e : *entries)
      if (e.name == name) return static_cast<int>(e.size);
    // A name that is not found gives -1, which then stands in the expected text and makes the
    // comparison fail visibly.
    return -1;
  };
  char expected[400];
  // snprintf cuts the text at the buffer's size, so a listing that outgrew `expected` would show
  // up as a mismatch and not as an overrun.
  std::snprintf(expected, sizeof expected,
                "pack file 'pack.viv' opened\nDirectory 'pack.viv\\Faces.fsh'\n"
                "%8d ----\n%8d !pal\n%8d pict 3*2 (GIMX)\n%8d true 2*2 (GIMX)\n",
                size_of("----"), size_of("!pal"), size_of("pict"), size_of("true"));
  // The entry is asked for as "faces.fsh" but printed as "Faces.fsh": the lookup ignores case and
  // the output keeps the stored spelling.
  EXPECT_EQ(Gfxpak(dir.path(), {"-l", "pack.viv\\faces.fsh"}), expected);

  // "z.txt" was stored first but is expected last, since a big archive is listed by name. Its size
  // is the unpacked one, although the archive holds it packed.
  std::snprintf(expected, sizeof expected, "pack file 'pack.viv' opened\nDirectory 'pack.viv'\n%8d Faces.fsh\n%8d z.txt\n",
                static_cast<int>(shpi.size()), static_cast<int>(unpacked_length));
  EXPECT_EQ(Gfxpak(dir.path(), {"-LIST", "pack.viv"}), expected);

  // A missing entry ends the run with 1, but the line about the opened pack still comes first.
  EXPECT_EQ(Gfxpak(dir.path(), {"-l", "pack.viv\\none.fsh"}, 1),
            "pack file 'pack.viv' opened\ncouldn't find 'none.fsh' inside 'pack.viv'\nCouldn't load directory "
            "'pack.viv\\none.fsh'\n");
}

TEST(PackCommands, UnpackWritesUnpackedBytesOfTheNamedEntries) {
  TempDir dir;
  const Bytes text = B("text that the packer gets to shrink: text that the packer gets to shrink");
  Bytes packed = text;
  ASSERT_TRUE(codec::Pack(packed));
  // One entry is stored packed, one plain and one under a folder, so a single pack covers
  // unpacking, plain copying and the making of folders.
  Write(dir.path() / "pack.big",
        Big({{"packed.txt", packed}, {"plain.bin", B("plain")}, {"data\\ini\\x.ini", B("[x]")}}));

  // The run with names gets its own folder and copy of the pack, so the files it writes can't be
  // mistaken for those of the full run below.
  std::filesystem::create_directory(dir.path() / "names");
  Write(dir.path() / "names" / "pack.big", Read(dir.path() / "pack.big"));
  char expected[200];
  std::snprintf(expected, sizeof expected, "pack file 'pack.big' opened\n%8d packed.txt\ncan't find 'missing'\n",
                static_cast<int>(text.size()));
  // "PACKED.TXT" finds "packed.txt", and the file gets the stored spelling. The missing name makes
  // the exit code 1 but does not stop the entry that was found from being written.
  EXPECT_EQ(Gfxpak(dir.path() / "names", {"-u", "pack.big", "PACKED.TXT", "missing"}, 1), expected);
  EXPECT_EQ(Read(dir.path() / "names" / "packed.txt"), text);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "names" / "plain.bin"));

  // With no names given, all the entries are unpacked.
  const std::string all = Gfxpak(dir.path(), {"-unpack", "pack.big"});
  // The size is padded to eight columns: seven blanks and then the 5 bytes of "plain".
  EXPECT_NE(all.find("       5 plain.bin\n"), std::string::npos) << all;
  EXPECT_EQ(Read(dir.path() / "packed.txt"), text);
  EXPECT_EQ(Read(dir.path() / "plain.bin"), B("plain"));
  // The backslashes in the entry name become real folders, which the program has to create because
  // the test did not.
  EXPECT_EQ(Read(dir.path() / "data" / "ini" / "x.ini"), B("[x]"));
}

// One spelling of an extraction command and the extension its files must get.
struct Extraction {
  const char* command;
  const char* extension;
  bool imagemagick;  // a format whose pixels ImageMagick gives back exactly
};

// Decoded the way the program decodes them, for comparison with what it wrote.
gfxpak::DecodedImage Decoded(const Bytes& shpi, const std::string& name) {
  auto entries = gfxpak::readshpidir(shpi, "test.fsh");
  EXPECT_TRUE(entries.has_value());
  gfxpak::DecodedImage image;
  // Starts empty on each call, so no palette from an earlier call can influence the picture; the
  // full directory is handed to decodeshpi along with the entry.
  gfxpak::RememberedPalette remembered;
  for (const auto& e : *entries) {
    if (e.name == name) {
      EXPECT_TRUE(gfxpak::decodeshpi(shpi, *entries, e, image, remembered));
    }
  }
  image.rgb.resize(3 * static_cast<std::size_t>(image.width) * image.height);  // the decoder's spare bytes
  return image;
}

// A second opinion on the written file from a decoder that shares no code with the program. It
// checks nothing on Windows or where /usr/bin/convert does not exist, so a pass there rests on our
// own loader alone.
void CheckWithImageMagick(const std::filesystem::path& file, const Bytes& rgb) {
#ifndef _WIN32
  if (!std::filesystem::exists("/usr/bin/convert")) return;
  const std::filesystem::path raw = file.string() + ".rgba";
  // The single quotes keep the shell from splitting a path that contains blanks.
  const std::string command = "/usr/bin/convert '" + file.string() + "' 'rgba:" + raw.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Bytes expected;
  // The raw dump has four bytes a pixel, so an opaque alpha is added after each three: 10, 20, 30
  // becomes 10, 20, 30, 255. A 3x2 picture grows from 18 to 24 bytes.
  for (std::size_t i = 0; i < rgb.size(); i += 3) expected.insert(expected.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  EXPECT_EQ(Read(raw), expected) << file;
#else
  (void)file;
  (void)rgb;
#endif
}

TEST(PackCommands, ExtractWritesEveryImageInEachFormat) {
  const Bytes shpi = TestShpi();
  const Extraction extractions[] = {
      {"-e", ".png", true},          {"-EXTRACT", ".png", true},  {"-epng", ".png", true},  {"-extractbmp", ".bmp", true},
      {"-ebmp", ".bmp", true},       {"-egif", ".gif", false},     {"-extractgif", ".gif", false},
      {"-epcx", ".pcx", false},      {"-extractpcx", ".pcx", false},
  };
  for (const Extraction& x : extractions) {
    SCOPED_TRACE(x.command);
    // A fresh folder for each command: "-e" and "-epng" write the same names, and a file left by
    // one would hide that the other wrote nothing.
    TempDir dir;
    Write(dir.path() / "test.fsh", shpi);
    const std::string output = Gfxpak(dir.path(), {x.command, "test.fsh"});
    ASSERT_EQ(output.find("Fatal"), std::string::npos) << output;
    // The gap area and the palette are no images, and the run goes on past them.
    EXPECT_NE(output.find(" ----\nNot an image file!\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" !pal\nNot an image file!\n"), std::string::npos) << output;
    for (const std::string name : {"pict", "true"}) {
      SCOPED_TRACE(name);
      const gfxpak::DecodedImage decoded = Decoded(shpi, name);
      const std::filesystem::path file = dir.path() / (name + x.extension);
      formats::picture::Picture loaded;
      gfxpak::SilentReporter quiet;
      // The file is read back and compared by colours rather than by stored bytes, so a palettised
      // and a true-colour file pass the same check. The 2x2 image has only four colours, which fit
      // the 256-colour palette of a GIF.
      ASSERT_TRUE(gfxpak::loadpicture(Read(file), loaded, quiet));
      EXPECT_EQ(loaded.width, decoded.width);
      EXPECT_EQ(loaded.height, decoded.height);
      EXPECT_EQ(formats::picture::Colours(loaded), decoded.rgb);
      if (x.imagemagick) CheckWithImageMagick(file, decoded.rgb);
    }
    // The gap area is reported but must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ("----" + std::string(x.extension))));
  }
}

TEST(PackCommands, ExtractTakesOnlyTheNamedEntries) {
  TempDir dir;
  Write(dir.path() / "test.fsh", TestShpi());
  // The size 28 is the 16-byte header plus 2*2 pixels of 3 bytes. Comparing the whole output also
  // shows that the entries not named are passed over without a line of their own.
  EXPECT_EQ(Gfxpak(dir.path(), {"-ebmp", "test.fsh", "TRUE"}), "pack file 'test.fsh' opened\n      28 true 2*2 (GIMX)\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "true.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pict.bmp"));
}

TEST(PackCommands, JpegIsRefusedAtTheFirstImage) {
  TempDir dir;
  Write(dir.path() / "test.fsh", TestShpi());
  for (const char* command : {"-ejpg", "-EXTRACTJPG"}) {
    // The gap area and the palette are still reported as usual, since the refusal comes only when
    // there is a picture to write. The output has to end with the banner, so "true" is never
    // reached.
    const std::string output = Gfxpak(dir.path(), {command, "test.fsh"}, 1);
    EXPECT_NE(output.find("Not an image file!\n"), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with(" pict 3*2 (GIMX)\n" + gfxpak_test::FatalBanner("No JPEG write support"))) << output;
  }
}

// Names are judged part by part. "a..b" passes because its dots don't make a whole part, while
// "data\\Nul\\x" fails on a folder. Device names count with an extension or a blank behind them,
// as in "CON .txt", but not with more letters or digits, as in "CONSOLE" or "COM10".
TEST(PackCommands, UnsafeNames) {
  struct Case {
    const char* name;
    bool safe;
  } const cases[] = {
      {"plain.bin", true},      {"data\\ini\\x.ini", true}, {"data/x", true},        {"a..b", true},
      {"..\\x", false},         {"a/../../x", false},       {"a\\..", false},        {"...\\x", false},
      {". .\\x", false},        {"/x", false},              {"\\x", false},          {"\\\\server\\x", false},
      {"C:x", false},           {"C:\\x", false},           {"c:/x", false},         {"CON", false},
      {"con.txt", false},       {"data\\Nul\\x", false},    {"aux.a.b", false},      {"PRN", false},
      {"COM1", false},          {"com9.ini", false},        {"LPT1", false},         {"lpt5.dat", false},
      {"CON .txt", false},      {"COM0", false},            {"COM10", true},         {"CONSOLE", true},
      {"LPT", true},            {"dir\\", false},           {"", false},
      // Windows reserves these too: the console's own names, port 0 and the
      // superscript ports, in the ANSI code page and in UTF-8.
      {"CONIN$", false},        {"conout$.txt", false},     {"LPT0.bin", false},     {"COM\xB9", false},
      {"lpt\xB2", false},       {"COM\xC2\xB3.x", false},   {"COM\xB4", true},       {"COM\xC2", true},
      {"CONIN", true},          {"LPT\xC2\xB3\xB3", true},
      // Nothing is left of a name of dots once Windows drops the trailing ones;
      // as a folder on the way, "." is the folder before it.
      {".", false},             {"a/.", false},             {" .", false},           {"a/./b", true},
      {".a", true},
  };
  for (const Case& c : cases) {
    // UnsafeOutputName gives back the reason for refusing a name, and an empty text when the name
    // may be used.
    EXPECT_EQ(gfxpak::UnsafeOutputName(c.name).empty(), c.safe) << c.name;
  }
}

// The files in `dir` and below, by their names as the system stores them.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> files;
  // The iterator does not enter linked folders by default, so files behind a folder link are not
  // counted as lying in `dir`.
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
    // Relative paths with forward slashes read the same on Windows and Linux, so the tests can
    // compare them with fixed text.
    if (item.is_regular_file()) files.push_back(item.path().lexically_relative(dir).generic_string());
  }
  // The order of a directory walk is unspecified; sorting makes the list comparable.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PackCommands, UnsafeNamesAreSkippedAndTheRestWritten) {
  TempDir dir;
  // The run happens one level down, so a file written through "..\\escaped" would land in the
  // scratch folder, where the test can look for it.
  const std::filesystem::path work = dir.path() / "work";
  std::filesystem::create_directory(work);
  Write(work / "pack.big", Big({{"..\\escaped", B("out")},
                                {"/rooted", B("root")},
                                {"NUL.txt", B("device")},
                                {"sub\\COM1", B("device")},
                                {"good", B("kept")}}));
  for (const char* command : {"-u", "-e"}) {
    SCOPED_TRACE(command);
    // Skipped entries alone make the exit code 1, even though "good" is written and no fatal error
    // is raised.
    const std::string output = Gfxpak(work, {command, "pack.big"}, 1);
    for (const char* name : {"..\\escaped", "/rooted", "NUL.txt", "sub\\COM1"}) {
      EXPECT_NE(output.find("skipped '" + std::string(name) + "': "), std::string::npos) << output;
    }
    EXPECT_EQ(output.find("Fatal"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escaped"));
    // "sub\\COM1" must be refused before its folder is made, or an empty "sub" would remain.
    EXPECT_FALSE(std::filesystem::exists(work / "sub"));
  }
  EXPECT_EQ(Read(work / "good"), B("kept"));
}

// A link planted in the output folder, and entries whose names lead through it
// (the second in another letter case, which the path layer finds on Linux as
// Windows does), for every kind of path and every way of writing.
TEST(PackCommands, NothingIsWrittenThroughALinkOnTheWay) {
  const Bytes shpi = gfxpak::BuildShpi({{Record(0x7F, 1, 1, B({1, 2, 3})), "l/e1"},
                                        {Record(0x7F, 1, 1, B({4, 5, 6})), "L\\e2"},
                                        {Record(0x7F, 1, 1, B({7, 8, 9})), "good"}},
                                       "GIMX");
  // The same three names as in the SHPI, so that one set of checks serves both kinds of pack.
  const Bytes big = Big({{"l/e1", B("e1")}, {"L\\e2", B("e2")}, {"good", B("good")}});
  struct Case {
    const char* command;
    const char* path;
    const char* written;  // the file of the entry "good"
  } const cases[] = {
      {"-u", "pack.big", "good"},          {"-u", "pack.fsh", "good"},
      {"-u", "pack.viv\\inner.fsh", "good"}, {"-u", "pack.viv\\inner.big", "good"},
      {"-e", "pack.fsh", "good.png"},      {"-ebmp", "pack.viv\\inner.fsh", "good.bmp"},
      {"-egif", "pack.fsh", "good.gif"},   {"-epcx", "pack.viv\\inner.fsh", "good.pcx"},
      {"-epng", "pack.fsh", "good.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.path);
    TempDir dir;
    const std::filesystem::path work = dir.path() / "work";
    const std::filesystem::path elsewhere = dir.path() / "elsewhere";
    std::filesystem::create_directory(work);
    std::filesystem::create_directory(elsewhere);
    const testing_support::PlantedLink folder_link(elsewhere, work / "l", true);
    // Some systems don't let an ordinary user make links. The test is then skipped rather than
    // failed, as it could prove nothing.
    if (!folder_link.refused().empty()) GTEST_SKIP() << folder_link.refused();
    // A link in the place of the file itself is replaced, never written through.
    Write(elsewhere / "target", B("target"));
    const testing_support::PlantedLink file_link(elsewhere / "target", work / c.written, false);
    ASSERT_EQ(file_link.refused(), "");
    Write(work / "pack.big", big);
    Write(work / "pack.fsh", shpi);
    // Holds both packs again as entries, for the rows whose path leads into a pack inside a pack.
    Write(work / "pack.viv", Big({{"inner.big", big}, {"inner.fsh", shpi}}));

    const std::string output = Gfxpak(work, {c.command, c.path}, 1);
    // Both messages must quote the entry's own spelling, "l/e1" and "L\\e2", although the two lead
    // through the same link.
    EXPECT_NE(output.find("skipped 'l/e1': the name leads through a link\n"), std::string::npos) << output;
    EXPECT_NE(output.find("skipped 'L\\e2': the name leads through a link\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Fatal"), std::string::npos) << output;
    // Had "e1" or "e2" gone through the folder link, it would appear here beside the target.
    EXPECT_EQ(FilesIn(elsewhere), std::vector<std::string>{"target"});
    // The link at the place of "good" pointed here. Unchanged bytes show that the entry was not
    // written through it.
    EXPECT_EQ(Read(elsewhere / "target"), B("target"));
    EXPECT_EQ(platform::KindOfPath((work / c.written).string()), platform::PathKind::kOther);
  }
}

// Not the same name but the same file: another letter case, a pack nested in
// it, another name of the same file, a picture's name that is the pack's.
TEST(PackCommands, NeverWritesOntoThePackItReads) {
  struct Case {
    const char* command;
    const char* disk_name;  // the pack file
    const char* path;
    const char* entry;
    // Gives the pack a second name on disk, so comparing names would not reveal that an entry
    // leads to the file being read.
    const char* hard_link;  // made to the pack, when not null
  } const cases[] = {
      {"-u", "pk.viv", "pk.viv", "PK.VIV", nullptr},
      {"-u", "pk.viv", "pk.viv\\inner.viv", "pk.viv", nullptr},
      {"-u", "pk.viv", "pk.viv", "other.viv", "other.viv"},
      {"-epng", "p.png", "p.png", "P", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.path + " " + c.entry);
    TempDir dir;
    const std::filesystem::path pack = dir.path() / c.disk_name;
    if (std::string(c.command) == "-epng") {
      // This pack is an SHPI whose own file is called "p.png". The image "P" would be written as
      // "P.png", the same name in another letter case.
      Write(pack, gfxpak::BuildShpi({{Record(0x7F, 1, 1, B({1, 2, 3})), c.entry},
                                     {Record(0x7F, 1, 1, B({4, 5, 6})), "good"}},
                                    "GIMX"));
    } else {
      const Bytes inner = Big({{c.entry, B("11 bytes!!!")}, {"good", B("good")}});
      // A path with a backslash leads into a nested pack, so the archive is wrapped in another
      // one. The entry "pk.viv" of the inner pack then has the name of the outer file, the one
      // really open.
      Write(pack, std::string(c.path).find('\\') == std::string::npos ? inner : Big({{"inner.viv", inner}}));
    }
    if (c.hard_link) {
      std::error_code ec;
      std::filesystem::create_hard_link(pack, dir.path() / c.hard_link, ec);
      if (ec) {
        ADD_FAILURE() << "no hard link: " << ec.message();
        // Only this row depends on hard links, so the rows after it still run.
        continue;
      }
    }
    const Bytes before = Read(pack);
    const std::string output = Gfxpak(dir.path(), {c.command, c.path}, 1);
    EXPECT_NE(output.find("skipped '" + std::string(c.entry) + "': the name is the pack being read\n"),
              std::string::npos)
        << output;
    // The whole file is compared, so a pack that was shortened, emptied or partly overwritten is
    // noticed too.
    EXPECT_EQ(Read(pack), before);
    // "good" stands beside the refused entry in the same pack and must still be written, as
    // "good.png" when pictures are extracted.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / (std::string(c.command) == "-u" ? "good" : "good.png")));
  }
}

// Names no file can have here are passed over with the reason, and the
// entries after them are still written.
TEST(PackCommands, NamesThatCannotBeWrittenAreSkipped) {
  // One character more than the 255 that common file systems allow in a name.
  const std::string long_name(256, 'x');
  const std::pair<std::string, const char*> skipped[] = {
      {".", "the name is only dots or blanks"},
      {"COM0", "the name is a device"},
      {"CONIN$", "the name is a device"},
      {"conout$.txt", "the name is a device"},
      {"dir", "a folder has this name"},
      {"file/inner", "a file of this run has the name of a folder on its way"},
      {"LPT0", "the name is a device"},
      {"lpt\xC2\xB9", "the name is a device"},
      {"there/x", "a file has the name of a folder on its way"},
      {long_name, "the name is too long"},
  };
  // "file" is an ordinary entry that must be written before "file/inner", which then needs a
  // folder where that file is. "zlast" comes after the skipped names in name order, so its
  // presence shows that the run went on to the end.
  std::vector<std::pair<std::string, Bytes>> entries = {{"file", B("file")}, {"zlast", B("last")}};
  for (const auto& [name, why] : skipped) entries.emplace_back(name, B("never"));
  TempDir dir;
  Write(dir.path() / "pack.big", Big(entries));
  std::filesystem::create_directory(dir.path() / "dir");
  // Unlike "file", this one is there before the run, and "there/x" must therefore be refused with
  // a different reason.
  Write(dir.path() / "there", B("there before the run"));

  const std::string output = Gfxpak(dir.path(), {"-u", "pack.big"}, 1);
  for (const auto& [name, why] : skipped) {
    EXPECT_NE(output.find("skipped '" + name + "': " + why + "\n"), std::string::npos) << name << "\n" << output;
  }
  EXPECT_EQ(output.find("Fatal"), std::string::npos) << output;
  EXPECT_EQ(Read(dir.path() / "file"), B("file"));
  EXPECT_EQ(Read(dir.path() / "zlast"), B("last"));
  EXPECT_EQ(Read(dir.path() / "there"), B("there before the run"));
  // The entry "dir" must not end up inside the folder of that name under some other name.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "dir"));
}

TEST(PackCommands, RunOutputNamesGiveTheNextFreeName) {
  // Each row claims after the rows before it.
  const std::pair<const char*, const char*> claims[] = {
      {"CLIF.png", "CLIF.png"},       {"clif.PNG", "clif_2.PNG"},     {"CLIF.png", "CLIF_3.png"},
      {"CLIF_2.png", "CLIF_2_2.png"}, {"a", "a"},                     {"A", "A_2"},
      {"a.", "a_3."},                 {"d\\x.bin", "d\\x.bin"},     {"D/X.BIN", "D/X_2.BIN"},
      {"d//./x.bin ", "d//./x_3.bin "}, {"d.e\\f", "d.e\\f"},       {"D.E/F", "D.E/F_2"},
      {".hidden", ".hidden"},         {".HIDDEN", ".HIDDEN_2"},
  };
  // One object takes all the claims, since the names given out so far are what decides the next.
  // "CLIF_2.png" becomes "CLIF_2_2.png" because "clif_2.PNG" went to the second row. "a." counts
  // as "a", so with "a" and "A_2" gone it becomes "a_3.". A dot in a folder name or at the start
  // of a name does not begin an extension, hence "F_2" and ".HIDDEN_2".
  gfxpak::RunOutputNames outputs;
  for (const auto& [wanted, chosen] : claims) EXPECT_EQ(outputs.Claim(wanted), chosen) << wanted;
}

TEST(PackCommands, UnpackNeverOverwritesItsOwnOutputs) {
  TempDir dir;
  // The clashes build on each other: "a.dat" keeps its name, "A.DAT" moves to "A_2.DAT", and so
  // "a_2.dat" finds its own name taken and becomes "a_2_2.dat".
  Write(dir.path() / "pack.big", Big({{"a.dat", B("first")},
                                      {"A.DAT", B("second")},
                                      {"a_2.dat", B("third")},
                                      {"data\\x.bin", B("x")},
                                      {"DATA/X.BIN", B("X")},
                                      {"old.txt", B("new")}}));
  std::filesystem::create_directory(dir.path() / "out");
  // Only names written in the same run count as taken. This older file must be overwritten with
  // "new", not kept beside an "old_2.txt".
  Write(dir.path() / "out" / "old.txt", B("there before the run"));
  // Listed, and so written, in name order: "DATA/X.BIN" comes first.
  const std::vector<std::string> expected_files = {"A_2.DAT", "DATA/X.BIN", "DATA/x_2.bin", "a.dat", "a_2_2.dat",
                                                   "old.txt"};
  // A second run into the same folder writes the same files again.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // The expected exit code is 0: writing an entry under another name is reported but is no
    // failure.
    const std::string output = Gfxpak(dir.path() / "out", {"-u", "../pack.big"});
    EXPECT_NE(output.find("       6 A.DAT\n'A.DAT' written as 'A_2.DAT': an earlier entry of this run was written as "
                          "'A.DAT'\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("'a_2.dat' written as 'a_2_2.dat'"), std::string::npos) << output;
    // The message keeps the entry's folder spelling, "data", while the file lands in the "DATA"
    // folder that "DATA/X.BIN" made before it.
    EXPECT_NE(output.find("'data\\x.bin' written as 'data\\x_2.bin'"), std::string::npos) << output;
    // Checked after both runs: if the second took the files of the first for its own outputs,
    // further numbered names would appear here.
    EXPECT_EQ(FilesIn(dir.path() / "out"), expected_files);
    const std::pair<const char*, const char*> contents[] = {{"a.dat", "first"},     {"A_2.DAT", "second"},
                                                            {"a_2_2.dat", "third"}, {"DATA/X.BIN", "X"},
                                                            {"DATA/x_2.bin", "x"},  {"old.txt", "new"}};
    for (const auto& [file, text] : contents) EXPECT_EQ(Read(dir.path() / "out" / file), B(text)) << file;
  }
}

TEST(PackCommands, ExtractWritesImagesOfOneNameToFilesOfTheirOwn) {
  TempDir dir;
  const Bytes shpi = gfxpak::BuildShpi(
      {
          // Stored blue, green, red.
          {Record(0x7F, 1, 1, B({30, 20, 10})), "CLIF"},
          {Record(0x7F, 1, 1, B({60, 50, 40})), "CLIF"},
          {Record(0x7F, 1, 1, B({90, 80, 70})), "clif"},
      },
      "GIMX");
  Write(dir.path() / "test.fsh", shpi);
  const std::string output = Gfxpak(dir.path(), {"-e", "test.fsh"});
  // The message names the entry without an extension and the file with one, since the number is
  // chosen for the finished file name.
  EXPECT_NE(output.find("'CLIF' written as 'CLIF_2.png'"), std::string::npos) << output;
  EXPECT_NE(output.find("'clif' written as 'clif_3.png'"), std::string::npos) << output;
  // The reversed triples show the change of order: the stored 30, 20, 10 is blue, green, red and
  // comes out as 10, 20, 30. Distinct colours also tell which image went into which file.
  const std::pair<const char*, Bytes> pictures[] = {
      {"CLIF.png", B({10, 20, 30})}, {"CLIF_2.png", B({40, 50, 60})}, {"clif_3.png", B({70, 80, 90})}};
  for (const auto& [file, rgb] : pictures) {
    SCOPED_TRACE(file);
    formats::picture::Picture loaded;
    gfxpak::SilentReporter quiet;
    ASSERT_TRUE(gfxpak::loadpicture(Read(dir.path() / file), loaded, quiet));
    EXPECT_EQ(formats::picture::Colours(loaded), rgb);
    CheckWithImageMagick(dir.path() / file, rgb);
  }
}

TEST(PackCommands, RealImagePackWithRepeatedNamesExtractsEveryImage) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  TempDir dir;
  Write(dir.path() / "tr060_8.qfs", Read(testing_support::RealDataPath("refpack/tr060_8.qfs")));
  gfxpak_test::Printed printed;
  // Opens the same pack inside the test to learn how many images to expect, without relying on the
  // output of the program.
  const std::optional<gfxpak::OpenedPack> pack = gfxpak::OpenPackPath((dir.path() / "tr060_8.qfs").string(), true, printed.get());
  ASSERT_TRUE(pack.has_value());
  // The gap areas named "----" are left out of the count even when their class has the image bit.
  const auto images = std::count_if(pack->entries.begin(), pack->entries.end(), [](const gfxpak::PackEntry& e) {
    return (e.classes & gfxpak::kEntryImage) != 0 && e.name != "----";
  });
  // Guards the comparison below: with no images found, an empty output folder would satisfy it.
  ASSERT_GT(images, 100);
  std::filesystem::create_directory(dir.path() / "out");
  const std::string output = Gfxpak(dir.path() / "out", {"-e", "../tr060_8.qfs"});
  // One file for each image. Had repeated names overwritten each other, there would be fewer files
  // than images.
  EXPECT_EQ(static_cast<std::ptrdiff_t>(FilesIn(dir.path() / "out").size()), images) << output;
  EXPECT_NE(output.find("'CLIF' written as 'CLIF_2.png'"), std::string::npos) << output;
}

TEST(PackCommands, RealFilesListAndExtract) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  int seen = 0;
  for (const char* folder : {"big", "shpi"}) {
    for (const auto& item : std::filesystem::directory_iterator(testing_support::RealDataPath(folder))) {
      const std::string source = item.path().string();
      SCOPED_TRACE(source);
      TempDir dir;
      const std::string name = item.path().filename().string();
      const Bytes bytes = Read(item.path());
      Write(dir.path() / name, bytes);
      // The folders also hold neighbouring variants kept to be refused.
      const gfxpak::PackKind kind = gfxpak::RecognisePack(bytes, bytes.size(), name);
      // Files of any other kind are passed over here, as the commands below are expected to end
      // with 0.
      if (kind != gfxpak::PackKind::kBig && kind != gfxpak::PackKind::kShpi) continue;
      ++seen;
      // The three commands run in one folder, so "-e" also has to cope with the files "-u" has
      // just written there.
      for (const char* command : {"-l", "-u", "-e"}) {
        const std::string output = Gfxpak(dir.path(), {command, name});
        EXPECT_EQ(output.find("Fatal Error"), std::string::npos) << command << "\n" << output;
        EXPECT_EQ(output.find("Couldn't load directory"), std::string::npos) << command << "\n" << output;
      }
    }
  }
  // Without this the test would pass if the folders were empty or none of their files were
  // recognised.
  EXPECT_GT(seen, 0);
}

}  // namespace
