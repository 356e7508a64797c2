// "-r" and "-rp" as a user runs them: a stand-alone SHPI file replaced in place,
// an SHPI file inside a pack put back into it, the current folder left as it
// was, and an image extracted and put back unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "formats/big/big_writer.h"
#include "gfxpak/pack_kinds.h"
#include "gfxpak/pack_path.h"
#include "gfxpak/packers.h"
#include "gfxpak/streams.h"
#include "gfxpak_test_support.h"
#include "shpi_create_fixtures.h"
#include "symbolic_link.h"
#include "test_support.h"

#ifdef GFXPAK_EXE

namespace {

using namespace shpi_fixtures;
using testing_support::B;
using testing_support::TempDir;

// Runs the program with the test's folder as its current folder, which is why the tests can pass
// bare names such as "data.viv". A run that is meant to fail passes 1 as the exit code.
std::string Gfxpak(const TempDir& dir, const std::vector<std::string>& args, int exit_code = 0) {
  return gfxpak_test::RunGfxpak(dir.path(), args, exit_code).output;
}

// Gives the names directly inside one folder, without descending into subfolders and without
// looking at contents. A test that cares about a subfolder lists it separately, and one that cares
// about a file's bytes reads the file as well.
std::set<std::string> Listing(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The entry of a BIG pack held in memory.
Bytes PackEntryData(const Bytes& pack, const std::string& name) {
  // Entry offsets count from the start of the pack, so the slice below can be taken straight from
  // the bytes in memory.
  const auto entries = gfxpak::ScanPack(pack, "pack", "pack");
  EXPECT_TRUE(entries.has_value());
  if (entries) {
    for (const auto& e : *entries) {
      if (e.name == name) return Bytes(pack.begin() + e.offset, pack.begin() + e.offset + e.size);
    }
  }
  // A missing entry fails the test but still returns empty bytes, because the ASSERT macros cannot
  // be used in a function that returns a value. The caller's own comparison then usually fails
  // too.
  ADD_FAILURE() << "no entry " << name;
  return {};
}

// The members are initialised in the order they are declared, so the palette must stay ahead of
// the SHPI bytes that embed it. The stored image is index 7 throughout, while the new plane has 0
// on its border, so an image that was not replaced cannot pass for the new one. Writing the
// picture with this same palette lets a test compare the decoded pixels directly with the plane.
struct Files {
  Palette256 palette = DistinctPalette(2);
  Bytes shpi = gfxpak::BuildShpi({{Image8(4, 4, Bytes(16, 7), Rgb8Palette(palette)), "img0"}}, "GIMX");
  Bytes plane = Bordered(4, 4, 0, 1);
};

// Runs the same replacement with and without a file in the current folder that has the same name
// as the entry in the pack.
TEST(ReplaceCommand, InsideAPackNothingIsLeftBehindAndTheUsersFileIsKept) {
  for (const bool user_file : {false, true}) {
    TempDir dir;
    Files f;
    const Bytes other = B("other");  // the pieces only point at their bytes
    const std::vector<formats::big::Piece> pieces = {{"face.fsh", f.shpi}, {"other.txt", other}};
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("data.viv"), formats::big::BuildArchive(pieces)));
    WritePng(dir.File("pic.png"), 4, 4, f.plane, f.palette);
    if (user_file) {
      ASSERT_TRUE(platform::WriteWholeFile(dir.File("face.fsh"), B("mine")));
    }
    // Taken once the inputs are in place, so a later difference can only come from the command.
    const std::set<std::string> before = Listing(dir.path());

    const std::string output = Gfxpak(dir, {"-r", "data.viv\\face.fsh", "pic.png", "img0"});
    EXPECT_NE(output.find("updating packfile 'data.viv'\nreplaced 'face.fsh'\n"), std::string::npos) << output;
    EXPECT_NE(output.find("packfile 'data.viv' updated successfully\n"), std::string::npos) << output;
    EXPECT_EQ(Listing(dir.path()), before) << output;
    // The listing compares names alone, so a user's file that had been overwritten would still
    // pass it. Its bytes have to be checked too.
    if (user_file) {
      EXPECT_EQ(ReadFile(dir.File("face.fsh")), B("mine"));
    }

    const Bytes pack = ReadFile(dir.File("data.viv"));
    EXPECT_EQ(PackEntryData(pack, "other.txt"), B("other"));
    const Bytes face = PackEntryData(pack, "face.fsh");
    EXPECT_EQ(Decoded(face, "img0").pixels, f.plane);
  }
}

// An SHPI file inside a pack inside the pack file goes back into the pack that
// holds it, which goes back into the file, packed again when it was.
TEST(ReplaceCommand, APackInsideAPackTakesTheFileAndGoesBackInTurn) {
  for (const bool packed : {false, true}) {
    TempDir dir;
    Files f;
    const Bytes other = B("other");
    const std::vector<formats::big::Piece> inner_pieces = {{"face.fsh", f.shpi}, {"other.txt", other}};
    Bytes inner = formats::big::BuildArchive(inner_pieces);
    gfxpak::SilentReporter quiet;
    // Packing has to happen before the outer pieces are listed, since a piece points at the bytes
    // of the inner pack and must see their final form.
    if (packed) inner = gfxpak::packstream(inner, /*real_packing=*/true, quiet);
    const std::vector<formats::big::Piece> pieces = {{"inner.viv", inner}, {"top.txt", other}};
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("data.viv"), formats::big::BuildArchive(pieces)));
    WritePng(dir.File("pic.png"), 4, 4, f.plane, f.palette);
    const std::set<std::string> before = Listing(dir.path());

    const std::string output = Gfxpak(dir, {"-r", "data.viv\\inner.viv\\face.fsh", "pic.png", "img0"});
    EXPECT_NE(output.find("packfile 'data.viv\\inner.viv' updated successfully\n"), std::string::npos) << output;
    EXPECT_EQ(Listing(dir.path()), before) << output;

    const Bytes pack = ReadFile(dir.File("data.viv"));
    const auto top = gfxpak::ScanPack(pack, "data.viv", "data.viv");
    ASSERT_TRUE(top.has_value());
    // The rebuilt pack must take the place of the old entry. Had it been appended, there would be
    // three entries here, and a lookup by name could still find the old one.
    ASSERT_EQ(top->size(), 2u) << "nothing was added beside the inner pack";
    EXPECT_EQ(PackEntryData(pack, "top.txt"), other);
    const Bytes stored = PackEntryData(pack, "inner.viv");
    // The stored form has to match the one it started with: a packed inner pack comes back packed,
    // a plain one plain. Only after unpacking can its entries be scanned.
    EXPECT_EQ(gfxpak::IsRecognisedStream(stored), packed);
    const Bytes unpacked = packed ? gfxpak::unpackstream(stored, "inner.viv") : stored;
    EXPECT_EQ(PackEntryData(unpacked, "other.txt"), other);
    EXPECT_EQ(Decoded(PackEntryData(unpacked, "face.fsh"), "img0").pixels, f.plane);
  }
}

// Both spellings of the separator must reach the same file in the subfolder. The "updated" line is
// expected just for a path that names a folder, and must be absent for the bare file name.
TEST(ReplaceCommand, AStandAloneFileIsReplacedInPlace) {
  const struct {
    std::string path;     // as typed
    std::string on_disk;  // where the file is
    bool updated_line;
  } kCases[] = {
      {"base.fsh", "base.fsh", false},
      {"sub/base.fsh", "sub/base.fsh", true},
      {"sub\\base.fsh", "sub/base.fsh", true},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    Files f;
    // Made even for the case that does not use it, because listing a folder that does not exist
    // would throw.
    ASSERT_TRUE(platform::MakeDirectory(dir.File("sub")));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File(c.on_disk), f.shpi));
    // A file of the same name in the current folder is not the one replaced.
    if (c.on_disk != "base.fsh") {
      ASSERT_TRUE(platform::WriteWholeFile(dir.File("base.fsh"), B("mine")));
    }
    WritePng(dir.File("pic.png"), 4, 4, f.plane, f.palette);
    const std::set<std::string> before = Listing(dir.path());
    const std::set<std::string> before_sub = Listing(dir.path() / "sub");

    const std::string output = Gfxpak(dir, {"-r", c.path, "pic.png", "img0"});
    // Compares two booleans, so the line appearing when it should not is as much a failure as the
    // line missing.
    EXPECT_EQ(output.find(c.path + " updated\n") != std::string::npos, c.updated_line) << output;
    EXPECT_EQ(Listing(dir.path()), before) << c.path;
    EXPECT_EQ(Listing(dir.path() / "sub"), before_sub) << c.path;
    EXPECT_EQ(Decoded(ReadFile(dir.File(c.on_disk)), "img0").pixels, f.plane) << c.path;
    if (c.on_disk != "base.fsh") {
      EXPECT_EQ(ReadFile(dir.File("base.fsh")), B("mine"));
    }
  }
}

TEST(ReplaceCommand, NewPaletteAndAFailureThatChangesNothing) {
  TempDir dir;
  Files f;
  const std::vector<formats::big::Piece> pieces = {{"face.fsh", f.shpi}};
  const Bytes pack = formats::big::BuildArchive(pieces);
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("data.viv"), pack));
  WritePng(dir.File("pic.png"), 4, 4, f.plane, DistinctPalette(9));
  const std::set<std::string> before = Listing(dir.path());

  // The failing run comes first, so the pack it must leave byte for byte the same is still the
  // original when "-rp" uses it below.
  std::string output = Gfxpak(dir, {"-r", "data.viv\\face.fsh", "pic.png", "new0"}, 1);
  EXPECT_NE(output.find(gfxpak_test::FatalBanner("expected original SHPI-name because 'new0' not found")),
            std::string::npos)
      << output;
  EXPECT_EQ(ReadFile(dir.File("data.viv")), pack);
  EXPECT_EQ(Listing(dir.path()), before);

  output = Gfxpak(dir, {"-rp", "data.viv\\face.fsh", "pic.png", "img0"});
  EXPECT_NE(output.find("creating new palette\n"), std::string::npos) << output;
  const Bytes face = PackEntryData(ReadFile(dir.File("data.viv")), "face.fsh");
  // The old image is all 7, the new one has a border of 0: the two trade places.
  const Palette256 distinct = DistinctPalette(9);
  // Copied into a vector to have the same type as the decoded palette. After the swap the
  // picture's colour 0 is found at index 7 and its colour 7 at index 0; the other entries keep
  // their places.
  std::vector<formats::picture::Colour> expected(distinct.begin(), distinct.end());
  std::swap(expected[0], expected[7]);
  EXPECT_EQ(Decoded(face, "img0").palette, expected);
  EXPECT_EQ(Listing(dir.path()), before);

  // Too few operands.
  EXPECT_EQ(Gfxpak(dir, {"-r", "data.viv\\face.fsh", "pic.png"}, 1), "\nunknown command or not enough parameters\n");
}

// An SHPI file, or the pack that holds it, reached through a symbolic link is
// replaced where the link leads; the link stays a link.
TEST(ReplaceCommand, ThroughALinkTheTargetIsReplaced) {
  for (const bool in_pack : {false, true}) {
    SCOPED_TRACE(in_pack ? "in a pack" : "stand-alone");
    TempDir dir;
    Files f;
    ASSERT_TRUE(platform::MakeDirectory(dir.File("real")));
    const std::vector<formats::big::Piece> pieces = {{"face.fsh", f.shpi}};
    // The target is relative and is resolved from the folder that holds the link, which is the
    // test's folder.
    const std::string real = in_pack ? "real/data.viv" : "real/face.fsh";
    ASSERT_TRUE(platform::WriteWholeFile(dir.File(real), in_pack ? formats::big::BuildArchive(pieces) : f.shpi));
    const std::string link = in_pack ? "data.viv" : "face.fsh";
    std::string why;
    // Some systems or accounts cannot create links. The skip leaves the whole test, not just this
    // round of the loop.
    if (!testing_support::MakeSymbolicLink(real, dir.File(link), why)) GTEST_SKIP() << why;
    WritePng(dir.File("pic.png"), 4, 4, f.plane, f.palette);
    const std::set<std::string> before = Listing(dir.path());

    Gfxpak(dir, {"-r", in_pack ? "data.viv\\face.fsh" : "face.fsh", "pic.png", "img0"});
    // Writing a new file over the link's name would leave a plain file here and the old bytes at
    // the target. This check and the read of the real path below rule out both.
    EXPECT_TRUE(platform::IsSymbolicLink(dir.File(link)));
    const Bytes written = ReadFile(dir.File(real));
    EXPECT_EQ(Decoded(in_pack ? PackEntryData(written, "face.fsh") : written, "img0").pixels, f.plane);
    EXPECT_EQ(Listing(dir.path()), before);
    // The folder the link leads to must not keep a temporary file either.
    EXPECT_EQ(Listing(dir.path() / "real"), std::set<std::string>{in_pack ? "data.viv" : "face.fsh"});
  }
}

// A picture whose record could not say where its palette lies is refused
// before anything is written: into a pack ("-r") and into a new file ("-c").
TEST(ReplaceCommand, APictureTooLargeForItsRecordChangesNothing) {
  TempDir dir;
  Files f;
  const std::vector<formats::big::Piece> pieces = {{"face.fsh", f.shpi}};
  const Bytes pack = formats::big::BuildArchive(pieces);
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("data.viv"), pack));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("face.fsh"), f.shpi));
  // One byte per pixel gives 9000000 bytes, and with the 16-byte header the palette would start at
  // 9000016, beyond 8388607. The largest square named in the message, 2896x2896, has 8386816
  // pixels and fits under 8388588; 2897x2897 would have 8392609.
  WritePng(dir.File("big.png"), 3000, 3000, Bytes(3000 * 3000, 1), f.palette);
  const std::set<std::string> before = Listing(dir.path());
  const std::string refusal = gfxpak_test::FatalBanner(
      "picture of 3000x3000 is too large for a record of type 0x7B with an attached record: the attachment "
      "would start at 9000016, past the largest offset its field holds (8388607); a picture of at most "
      "8388588 pixels fits (2896x2896)");

  // The three commands share one folder without resetting it, which works because each must leave
  // it untouched. For "-c" the unchanged listing also shows that "new.fsh" was never created.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-r", "data.viv\\face.fsh", "big.png", "img0"},
                                               std::vector<std::string>{"-r", "face.fsh", "big.png", "img0"},
                                               std::vector<std::string>{"-c", "face.fsh", "new.fsh", "big.png", "img0"}}) {
    const std::string output = Gfxpak(dir, args, 1);
    EXPECT_NE(output.find(refusal), std::string::npos) << output;
    EXPECT_EQ(output.find("successfully"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(dir.File("data.viv")), pack);
    EXPECT_EQ(ReadFile(dir.File("face.fsh")), f.shpi);
    EXPECT_EQ(Listing(dir.path()), before) << output;
  }
}

// An 8-bit image extracted as PNG and put back decodes as before: same indices,
// same colours, the rest of the file unchanged.
void RoundTrip(const TempDir& dir, const std::string& file) {
  gfxpak::SilentReporter sink;
  std::optional<gfxpak::OpenedPack> before = gfxpak::OpenPackPath(dir.File(file), false, sink);
  ASSERT_TRUE(before.has_value()) << file;
  std::string name;
  gfxpak::DecodedImage original;
  // Picks the first entry that decodes as type 7B. Stopping there matters, as the next decode
  // would write over the image kept for comparison. The remembered palette is fresh for each
  // entry, so nothing carries over from the one before.
  for (const auto& e : before->entries) {
    gfxpak::RememberedPalette remembered;
    if (gfxpak::decodeshpi(before->source.Whole(), before->entries, e, original, remembered) && original.type_code == "7B") {
      name = e.name;
      break;
    }
  }
  ASSERT_FALSE(name.empty()) << file << " has no 8-bit image";

  Gfxpak(dir, {"-e", file, name});
  // The extraction above leaves the PNG in the current folder under the entry's name, so the order
  // of the two runs is fixed.
  const std::string output = Gfxpak(dir, {"-r", file, name + ".png", name});
  // A remap could move pixels to another index of equal colour, so its message must not appear.
  EXPECT_EQ(output.find("palettes are different"), std::string::npos) << output;
  std::optional<gfxpak::OpenedPack> after = gfxpak::OpenPackPath(dir.File(file), false, sink);
  ASSERT_TRUE(after.has_value()) << file;
  // A file that was packed as a whole must be packed again after the replacement.
  EXPECT_EQ(after->packed, before->packed);
  // Has to stop the function on a mismatch, because the loop indexes both lists with the same
  // counter.
  ASSERT_EQ(after->entries.size(), before->entries.size());
  for (std::size_t i = 0; i < after->entries.size(); ++i) {
    const auto& e = after->entries[i];
    EXPECT_EQ(e.name, before->entries[i].name);
    gfxpak::DecodedImage again;
    gfxpak::RememberedPalette remembered;
    if (e.name != name) continue;
    ASSERT_TRUE(gfxpak::decodeshpi(after->source.Whole(), after->entries, e, again, remembered));
    EXPECT_EQ(again.pixels, original.pixels) << file << " " << name;
    EXPECT_EQ(again.rgb, original.rgb) << file << " " << name;
    EXPECT_EQ(again.palette, original.palette) << file << " " << name;
  }
}

// In the generated file "pict" has no palette of its own and depends on "!pal", while "own"
// carries one behind its pixels. This part comes first so that it runs even where the real files
// are absent and the rest is skipped.
TEST(ReplaceCommand, AnExtractedImagePutBackDecodesAsBefore) {
  {
    TempDir dir;
    Palette256 palette = DistinctPalette(5);
    ASSERT_TRUE(platform::WriteWholeFile(
        dir.File("gen.fsh"), gfxpak::BuildShpi({{Rgb8Palette(palette), "!pal"},
                                                {Image8(6, 5, Bordered(6, 5, 0, 200)), "pict"},
                                                {Image8(4, 4, Bordered(4, 4, 3, 1), Rgb8Palette(palette)), "own"}},
                                               "GIMX")));
    RoundTrip(dir, "gen.fsh");
  }
  MORVU_SKIP_WITHOUT_REAL_DATA();
  for (const char* real : {"refpack/TR020.QFS", "shpi/nfs1_jeep_wrap.fsh"}) {
    TempDir dir;
    const std::string file = std::filesystem::path(real).filename().string();
    // Works on a copy under its bare file name, so the sample itself is not modified and the
    // command can be given a name in its current folder.
    ASSERT_TRUE(platform::WriteWholeFile(dir.File(file), ReadFile(testing_support::RealDataPath(real))));
    RoundTrip(dir, file);
  }
}

}  // namespace

#endif
