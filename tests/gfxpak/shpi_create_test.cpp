// createshpi: the groups read from the command line, the entries they replace or
// are added beside, the messages on the way, and the file written.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "gfxpak/shpi_create.h"
#include "gfxpak/streams.h"
#include "gfxpak_test_support.h"
#include "shpi_create_fixtures.h"
#include "test_support.h"

namespace {

using namespace shpi_fixtures;
using gfxpak::CreateRequest;
using gfxpak::ShpiItem;
using gfxpak_test::FatalOf;
using gfxpak_test::Printed;
using testing_support::B;
using testing_support::TempDir;

// A 4 x 4 picture of the palette's colours 1-16.
Bytes Plane16() {
  // Index 0 is left out. No two colours of the palette are alike, so a plane read back with these
  // very indices shows that the pixels were neither moved nor recoloured.
  Bytes plane(16);
  for (int i = 0; i < 16; ++i) plane[i] = static_cast<uint8_t>(i + 1);
  return plane;
}

// "base.fsh": a palette, two 4 x 4 images without their own palettes and a
// data entry; "pic.png" of the palette's colours, "data.bin" and "extra.bin".
struct Fixture {
  // Stays the first member: members are initialised in the order they are declared, and the paths
  // below call dir.File.
  TempDir dir;
  Palette256 palette = DistinctPalette(1);
  std::string base = dir.File("base.fsh");
  std::string pic = dir.File("pic.png");
  std::string data = dir.File("data.bin");
  std::string extra = dir.File("extra.bin");
  std::string out = dir.File("out.fsh");

  Fixture() {
    // The palette comes first and the two images carry none of their own. The PNG below is written
    // over the same 256 colours, so replacing an image should leave its indices unchanged.
    WriteShpi(base, {{Rgb8Palette(palette), "!pal"},
                     {Image8(4, 4, Bytes(16, 7)), "img0"},
                     {B("old data"), "dat0"},
                     {Image8(4, 4, Bytes(16, 9)), "img1"}});
    WritePng(pic, 4, 4, Plane16(), palette);
    EXPECT_TRUE(platform::WriteWholeFile(data, B("hello")));
    EXPECT_TRUE(platform::WriteWholeFile(extra, B("extra bytes")));
  }

  // Puts base.fsh in front of the groups. A group is a file and an entry name, followed by the
  // name of an existing entry when the first name is not in the pack.
  CreateRequest Request(std::vector<std::string> groups) const {
    CreateRequest request;
    request.args = {base};
    request.args.insert(request.args.end(), groups.begin(), groups.end());
    request.output = out;
    request.flags = gfxpak::kCreateTransparency;
    return request;
  }
};

TEST(CreateShpi, ReplacesAndAddsInDirectoryOrderWithTheirMessages) {
  Fixture f;
  Printed printed;
  // The name typed in capitals replaces the entry, which keeps its own spelling.
  ASSERT_TRUE(gfxpak::createshpi(
      f.Request({f.pic, "IMG0", f.data, "dat0", f.pic, "new1", "img1", f.extra, "new2", "DAT0"}), printed.get()));
  // The whole output is compared, so the order of the messages counts too. Size is the plain byte
  // count: 4 x 4 pixels of one byte give 16, "hello" gives 5. The entry img1, which new1
  // displaces, appears in none of the three totals.
  EXPECT_EQ(printed.Text(),
            "scanning original pack file\n"
            "pack file '" + f.base + "' opened\n"
            "reading data/image files..\n"
            "Image:'" + f.pic + "' Size:16 W:4 H:4 BPP:8 SHPI:'IMG0' OSHPI:'IMG0'\n"
            "Data:'" + f.data + "' Size:5 SHPI:'dat0' OSHPI:'dat0'\n"
            "Image:'" + f.pic + "' Size:16 W:4 H:4 BPP:8 SHPI:'new1' OSHPI:'img1'\n"
            "Data:'" + f.extra + "' Size:11 SHPI:'new2' OSHPI:'DAT0'\n"
            "creating new SHPI file '" + f.out + "'\n"
            "copying !pal \n"
            "replacing image 'img0' with '" + f.pic + "' (4x4)\n"
            "replacing 'dat0' with '" + f.data + "'\n"
            "adding 'new2'\n"
            "adding 'new1' (4x4)\n"
            "copied 1, replaced 2 and added 2\n"
            "original was not compressed\n" +
            f.out + " successfully created\n");

  const Bytes written = ReadFile(f.out);
  // The model entries "img1" and (for "new2") "dat0" make room for the new ones;
  // "dat0" itself was replaced too, so it stays.
  EXPECT_EQ(Names(written), (std::vector<std::string>{"!pal", "img0", "dat0", "new2", "new1"}));
  // The directory ID sits in bytes 12 to 15. The size check keeps a file that came out too short
  // from being read past its end.
  EXPECT_EQ(written.size() >= 16 ? std::string(written.begin() + 12, written.begin() + 16) : "", "GIMX");
  EXPECT_EQ(EntryData(written, "!pal"), Rgb8Palette(f.palette));
  // EntryData takes an entry's size from the directory, so the padding up to the next multiple of
  // 4 belongs to it: 5 bytes become 8, and 11 become 12. The explicit lengths keep the zero bytes
  // in the literals.
  EXPECT_EQ(EntryData(written, "dat0"), B(std::string_view("hello\0\0\0", 8)));
  EXPECT_EQ(EntryData(written, "new2"), B(std::string_view("extra bytes\0", 12)));
  // Both entries were made from pic.png, one by replacing and one by adding, so both must decode
  // to the same plane.
  for (const char* name : {"img0", "new1"}) {
    const gfxpak::DecodedImage image = Decoded(written, name);
    EXPECT_EQ(image.pixels, Plane16()) << name;
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 4);
  }
}

TEST(CreateShpi, CopiedNamesRunOnLinesOf74Columns) {
  TempDir dir;
  // Twenty short entries, with the one at index 15 replaced, so that the run of copied names has
  // to wrap once and is then interrupted by another message.
  std::vector<ShpiItem> items;
  for (int i = 0; i < 20; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "e%02d", i);
    items.push_back({B("data"), name});
  }
  WriteShpi(dir.File("many.fsh"), items);
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("new.bin"), B("new")));
  CreateRequest request;
  request.args = {dir.File("many.fsh"), dir.File("new.bin"), "e15"};
  request.output = dir.File("out.fsh");
  Printed printed;
  ASSERT_TRUE(gfxpak::createshpi(request, printed.get()));
  const std::string text = printed.Text();
  // The second line is indented by eight spaces, the width of "copying ", so names stand under
  // names. The replacement ends the running line, and the next copied entry starts again with
  // "copying". Fifteen names before it and four behind it make the 19.
  const std::string expected =
      "copying e00 e01 e02 e03 e04 e05 e06 e07 e08 e09 e10 e11 e12 \n"
      "        e13 e14 \n"
      "replacing 'e15' with '" + dir.File("new.bin") + "'\n"
      "copying e16 e17 e18 e19 \n"
      "copied 19, replaced 1 and added 0\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST(CreateShpi, FatalErrorsWriteNothing) {
  Fixture f;
  ASSERT_TRUE(platform::WriteWholeFile(f.dir.File("bad.png"), B("not a picture at all")));
  // 256 groups are the smallest number above the limit of 255. They all name the same entry, and
  // the message expected is still the one about the count.
  std::vector<std::string> too_many;
  for (int i = 0; i < 256; ++i) {
    too_many.push_back(f.data);
    too_many.push_back("dat0");
  }
  // The rows run from no complete group, through names and files that fail, to too many groups.
  // The two missing files differ in their extension, and the messages call one an image and the
  // other data. Where a message ends in a newline, that is compared as well.
  const struct {
    std::vector<std::string> groups;
    std::string fatal;
  } kCases[] = {
      {{}, "no datafiles or images found"},
      {{f.pic}, "no datafiles or images found"},
      {{f.pic, "abcde"}, "SHPI-name 'abcde' too long (>4)"},
      {{f.dir.File("none.png"), "img0"}, "couldn't open image '" + f.dir.File("none.png") + "'\n"},
      {{f.dir.File("none.bin"), "img0"}, "couldn't open data '" + f.dir.File("none.bin") + "'\n"},
      {{f.dir.File("bad.png"), "img0"}, "unsupported or corrupt image '" + f.dir.File("bad.png") + "'"},
      {{f.pic, "zzzz"}, "expected original SHPI-name because 'zzzz' not found"},
      {{f.pic, "img0", f.pic, "zzzz"}, "expected original SHPI-name because 'zzzz' not found"},
      {{f.pic, "zzzz", "abcde"}, "original SHPI name too long ('abcde')\n"},
      {{f.pic, "zzzz", "yyyy"}, "original SHPI name 'yyyy' not in pack file\n"},
      {too_many, "too many images or data files (more than 255)"},
  };
  // The cases share one output path, so a file written by one of them would make the later ones
  // fail too. The row's expected message tells them apart.
  for (const auto& c : kCases) {
    Printed printed;
    EXPECT_EQ(FatalOf([&] { gfxpak::createshpi(f.Request(c.groups), printed.get()); }), c.fatal);
    EXPECT_FALSE(platform::FileExists(f.out)) << c.fatal;
  }

  // Request puts base.fsh in front, so a request with another pack name has to be put together by
  // hand.
  CreateRequest empty;
  empty.args = {""};
  empty.output = f.out;
  Printed printed;
  EXPECT_EQ(FatalOf([&] { gfxpak::createshpi(empty, printed.get()); }), "corrupt pack-file name\n");
}

TEST(CreateShpi, MoreEntriesThanTheDirectoryHoldsIsFatalBeforeWriting) {
  TempDir dir;
  std::vector<ShpiItem> items(9999, ShpiItem{B("abcd"), ""});
  // The names run from "0" to "9998". None is longer than the four characters the directory
  // stores, so no two of them become the same when cut.
  for (std::size_t i = 0; i < items.size(); ++i) items[i].name = std::to_string(i);
  WriteShpi(dir.File("full.fsh"), items);
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("new.bin"), B("new")));
  CreateRequest request;
  // Two entries in the place of one: one more than the directory holds.
  request.args = {dir.File("full.fsh"), dir.File("new.bin"), "new", "0", dir.File("new.bin"), "nex", "0"};
  request.output = dir.File("out.fsh");
  Printed printed;
  // Both groups name entry "0" as their original, which drops out once: 9999 - 1 + 2 = 10000. With
  // a single group the count would stay at 9999 and fit.
  EXPECT_EQ(FatalOf([&] { gfxpak::createshpi(request, printed.get()); }),
            "too many entries for one SHPI file (more than 9999)");
  EXPECT_FALSE(platform::FileExists(request.output.value()));
}

TEST(CreateShpi, AnSHPIPathThatCannotBeOpenedReturnsFalse) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("junk"), B("no pack at all")));
  CreateRequest request;
  // The path continues behind "junk", which is a plain file and no pack. a.png is not created
  // either. A missing picture is a fatal error, so the plain false shows that the pack is opened
  // before the pictures are read.
  request.args = {dir.File("junk") + "\\inner.fsh", "a.png", "img0"};
  request.output = dir.File("out.fsh");
  Printed printed;
  EXPECT_FALSE(gfxpak::createshpi(request, printed.get()));
  EXPECT_FALSE(platform::FileExists(request.output.value()));
}

TEST(CreateShpi, ALargerPictureWarnsAndMovesTheAttachment) {
  TempDir dir;
  const Palette256 palette = DistinctPalette(4);
  // The old record holds 64 x 64 = 4096 pixels, so its palette starts at 16 + 4096 = 4112. The new
  // picture has 5000, and the palette has to move back to 5016.
  WriteShpi(dir.File("base.fsh"), {{Image8(64, 64, Bytes(64 * 64, 3), Rgb8Palette(palette)), "big0"}});
  // The inside has 98 x 48 = 4704 pixels and counts through 1 to 255 many times over, so together
  // with the border all 256 indices occur and one that was remapped wrongly would show.
  const Bytes picture = Bordered(100, 50, 0, 1);
  WritePng(dir.File("wide.png"), 100, 50, picture, palette);
  CreateRequest request;
  request.args = {dir.File("base.fsh"), dir.File("wide.png"), "big0"};
  request.output = dir.File("out.fsh");
  request.flags = gfxpak::kCreateTransparency;
  Printed printed;
  ASSERT_TRUE(gfxpak::createshpi(request, printed.get()));
  EXPECT_NE(printed.Text().find("WARNING: size mismatch (orig 64x64, new 100x50)\n"), std::string::npos)
      << printed.Text();
  const Bytes record = EntryData(ReadFile(dir.File("out.fsh")), "big0");
  // An assertion that stops the test, because the ranges below reach into the record by fixed
  // distances. 5000 is a multiple of 4, so no padding lies between pixels and palette.
  ASSERT_EQ(record.size(), 16u + 5000u + Rgb8Palette(palette).size());
  EXPECT_EQ(platform::LoadLE24(record.data() + 1), 16u + 5000u);
  EXPECT_EQ(platform::LoadLE16(record.data() + 4), 100);
  EXPECT_EQ(platform::LoadLE16(record.data() + 6), 50);
  EXPECT_EQ(Bytes(record.begin() + 16, record.begin() + 16 + 5000), picture);
  EXPECT_EQ(Bytes(record.begin() + 16 + 5000, record.end()), Rgb8Palette(palette));
}

TEST(CreateShpi, TrueColourPicturesAreReducedAboveATransparentEntry) {
  TempDir dir;
  // The old pixels are 4 x 2 x 4 zero bytes, alpha included, so the opaque alphas expected at the
  // end cannot have been carried over from them.
  WriteShpi(dir.File("base.fsh"), {{Record(0x7D, 0, 4, 2, Bytes(32, 0)), "rgba"}});
  formats::picture::Picture picture;
  picture.width = 4;
  picture.height = 2;
  // Eight pixels of three bytes: red, green, blue and a dark grey, twice over. That gives the 24
  // bytes the message reports as Size.
  picture.pixels = B({255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9});
  gfxpak::SilentReporter sink;
  ASSERT_TRUE(gfxpak::savepicture(gfxpak::kPicturePng, dir.File("true.png"), picture, sink));
  CreateRequest request;
  request.args = {dir.File("base.fsh"), dir.File("true.png"), "rgba"};
  request.output = dir.File("out.fsh");
  Printed printed;
  ASSERT_TRUE(gfxpak::createshpi(request, printed.get()));
  EXPECT_NE(printed.Text().find("Image:'" + dir.File("true.png") + "' Size:24 W:4 H:2 BPP:24 SHPI:'rgba' OSHPI:'rgba'\n"),
            std::string::npos)
      << printed.Text();
  // A true-colour record takes the colours themselves, every pixel opaque.
  const gfxpak::DecodedImage image = Decoded(ReadFile(dir.File("out.fsh")), "rgba");
  EXPECT_EQ(Bytes(image.rgb.begin(), image.rgb.begin() + 24), picture.pixels);
  EXPECT_EQ(image.alpha, Bytes(8, 255));
}

#ifdef GFXPAK_EXE
// The rows show that the letters behind "-c" count in either case and in any order: 1 packs the
// output and p asks for a new palette. The tool runs inside the temporary folder, so its messages
// carry the bare file names.
TEST(CreateCommand, FlagsFromTheWordAndAnExternalPalette) {
  const struct {
    const char* word;
    bool packed;
    bool new_palette;
  } kCases[] = {
      {"-c", false, false},
      {"-C1P", true, true},
      {"-cp1", true, true},
      {"-c1", true, false},
      {"-Cp", false, true},
  };
  for (const auto& c : kCases) {
    Fixture f;
    const std::string output =
        gfxpak_test::RunGfxpak(f.dir.path(), {c.word, "base.fsh", "new.fsh", "pic.png", "img0"}).output;
    EXPECT_NE(output.find("new.fsh successfully created\n"), std::string::npos) << c.word << output;
    EXPECT_EQ(output.find("creating new palette\n") != std::string::npos, c.new_palette) << c.word << output;
    const Bytes written = ReadFile(f.dir.File("new.fsh"));
    EXPECT_EQ(gfxpak::IsRecognisedStream(written), c.packed) << c.word;
    // Comparing with BuildShpi's bytes also ties the test builder, which wrote base.fsh, to the
    // real writer: both have to lay out the same items alike.
    EXPECT_EQ(ReadFile(f.base), gfxpak::BuildShpi({{Rgb8Palette(f.palette), "!pal"},
                                                    {Image8(4, 4, Bytes(16, 7)), "img0"},
                                                    {B("old data"), "dat0"},
                                                    {Image8(4, 4, Bytes(16, 9)), "img1"}},
                                                   "GIMX"))
        << "the original stays as it was";
  }

  Fixture f;
  // Seeds 1 and 60 give the same reds, but greens 59 apart and blues 177 apart (modulo 256). The
  // supplied palette therefore differs from the pack's at every index, which brings on the
  // remapping message.
  ASSERT_TRUE(platform::WriteWholeFile(f.dir.File("ext.pal"), Rgb8Palette(DistinctPalette(60))));
  std::string output =
      gfxpak_test::RunGfxpak(f.dir.path(), {"-c", "-pal", "ext.pal", "base.fsh", "new.fsh", "pic.png", "img0"}).output;
  EXPECT_NE(output.find("using supplied external palette file\npalettes are different, remapping...\n"),
            std::string::npos)
      << output;
  output =
      gfxpak_test::RunGfxpak(f.dir.path(), {"-c", "-pal", "none.pal", "base.fsh", "new.fsh", "pic.png", "img0"}, 1)
          .output;
  EXPECT_EQ(output, "couldn't open palette file 'none.pal'\n");
  // Too few operands after the palette option.
  output = gfxpak_test::RunGfxpak(f.dir.path(), {"-c", "-pal", "ext.pal", "base.fsh", "new.fsh", "pic.png"}, 1).output;
  // The command line turns this down by itself. A lone picture that got as far as createshpi would
  // end in "no datafiles or images found" instead.
  EXPECT_EQ(output, "\nunknown command or not enough parameters\n");
}
#endif

}  // namespace
