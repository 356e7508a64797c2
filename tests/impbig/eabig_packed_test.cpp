// Archives packed as a whole, worked on through a working copy beside them.

#include <gtest/gtest.h>

#include <filesystem>

#include "big_builder.h"
#include "codec/packed_stream.h"
#include "impbig/eabig.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/temp_name.h"
#include "recorder.h"
#include "test_support.h"

namespace {

using big_test::Build;
using big_test::Bytes;
using big_test::Pattern;
using big_test::Recorder;
using big_test::Text;
using testing_support::TempDir;

// Exercises archives whose whole file is compressed. Opening one unpacks it into a working copy
// beside it, edits go to that copy, and closing packs a changed copy back over the original. The
// tests share the two-entry archive built here, write it to a temporary folder, and then check
// messages, leftover files and the bytes of the original. Closing happens through Close or when an
// inner scope destroys the object, so the files are inspected only after that point. The last test
// turns to the message channel that carries the archive's messages.
Bytes PackedArchive() {
  Bytes archive = Build({{"gmisc.bh", Pattern(300, 1)}, {"audio.idx", Pattern(900, 2)}});
  EXPECT_TRUE(codec::Pack(archive));
  return archive;
}

TEST(EABigPacked, UnchangedArchiveLeavesNothingBehind) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "preload");
  // Spelled with backslashes because the messages and path() below are compared as exact text, and
  // the working name is derived from this spelling.
  const std::string p = dir.Str() + "\\preload\\gmisc.viv";
  const Bytes packed = PackedArchive();
  ASSERT_TRUE(platform::WriteWholeFile(p, packed));
  // Takes the first choice of working name, so Open has to go on to ~gmisc00.viv. This file must
  // still be there at the end.
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("preload/~gmisc.viv"), Text("someone else's")));
  {
    impbig::EABig big;
    Recorder log(big);
    ASSERT_TRUE(big.Open(p));
    const std::string working = dir.Str() + "\\preload\\~gmisc00.viv";
    EXPECT_EQ(log.lines, std::vector<std::string>{"info: " + p + " is packed and will be unpacked to " + working});
    // While a packed archive is open, path() names the working copy and packedPath() the file the
    // caller asked for.
    EXPECT_EQ(big.path(), working);
    EXPECT_EQ(big.packedPath(), p);
    EXPECT_EQ(big.EntryCount(), 2);
    EXPECT_TRUE(platform::FileExists(working));
  }
  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(p, after));
  EXPECT_EQ(after, packed);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "preload" / "~gmisc00.viv"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "preload" / "~gmisc.viv"));
}

TEST(EABigPacked, ChangesArePackedBackAtClose) {
  TempDir dir;
  const std::string p = dir.File("gmisc.viv");
  ASSERT_TRUE(platform::WriteWholeFile(p, PackedArchive()));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("new.bh"), Pattern(77, 7)));
  std::vector<std::string> messages;
  {
    impbig::EABig big;
    Recorder log(big);
    ASSERT_TRUE(big.Open(p));
    // Importing without packing posts no message of its own, which is why only three lines are
    // expected below.
    ASSERT_TRUE(big.Import("new.bh", dir.File("new.bh"), false));
    big.Close();
    // Copied out because the recorder ends with this scope.
    messages = log.lines;
  }
  const std::string working = dir.Str() + "\\~gmisc.viv";
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1], "info: Compressing...");
  EXPECT_EQ(messages[2], "info: Compressed file " + working + " to " + p);
  EXPECT_FALSE(platform::FileExists(working));

  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(p, after));
  // Without this check a plain copy put over the original would pass as well, since Open takes
  // both kinds.
  ASSERT_TRUE(codec::IsPacked(after));
  impbig::EABig big;
  ASSERT_TRUE(big.Open(p));
  ASSERT_EQ(big.EntryCount(), 3);
  // A new entry is added after the existing two, so it has index 2.
  EXPECT_EQ(big.EntryAt(2).name, "new.bh");
  ASSERT_TRUE(big.ExportEntry(2, dir.File("check.bin")));
  Bytes check;
  ASSERT_TRUE(platform::ReadWholeFile(dir.File("check.bin"), check));
  EXPECT_EQ(check, Pattern(77, 7));
}

TEST(EABigPacked, RebuildIsPackedBackToo) {
  TempDir dir;
  const std::string p = dir.File("gmisc.viv");
  ASSERT_TRUE(platform::WriteWholeFile(p, PackedArchive()));
  {
    impbig::EABig big;
    ASSERT_TRUE(big.Open(p));
    // There is no Close here: the destructor has to pack the rebuilt copy back.
    ASSERT_TRUE(big.Rebuild());
  }
  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(p, after));
  // Unpacked in memory and saved as a plain file, so that the offsets can be read from an archive
  // that is not packed.
  ASSERT_TRUE(codec::Unpack(after));
  // Sorted: audio.idx first, at the end of the header area, aligned.
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("plain.viv"), after));
  impbig::EABig big;
  ASSERT_TRUE(big.Open(dir.File("plain.viv")));
  EXPECT_EQ(big.EntryAt(0).name, "audio.idx");
  EXPECT_EQ(big.EntryAt(0).offset, 64);
  // The header length is 16 + 18 + 17 + 3 = 54, which gives an area of 64. The 900 bytes of
  // audio.idx then end at 964, and the next multiple of 16 is 976, or 64 + 912.
  EXPECT_EQ(big.EntryAt(1).offset, 64 + 912);
  EXPECT_FALSE(platform::FileExists(dir.File("~gmisc.viv")));
}

TEST(EABigPacked, WorkingCopyGoesToTheTempFolderWhenNoSiblingNameIsFree) {
  TempDir dir;
  const std::string p = dir.File("x.viv");
  const Bytes packed = PackedArchive();
  ASSERT_TRUE(platform::WriteWholeFile(p, packed));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("~x.viv"), Text("")));
  // With ~x.viv above, this takes ~x00.viv to ~x98.viv. The name ~x99.viv stays free, so the test
  // also fixes where the search for a sibling name stops.
  for (int i = 0; i <= 98; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "~x%.2d.viv", i);
    ASSERT_TRUE(platform::WriteWholeFile(dir.File(name), Text("")));
  }
  std::string working;
  {
    impbig::EABig big;
    ASSERT_TRUE(big.Open(p));
    working = big.path();
    // Just the folder and the first three letters can be checked, as the system picks the rest of
    // the name.
    EXPECT_EQ(working.substr(0, platform::TempFolder().size()), platform::TempFolder());
    EXPECT_EQ(std::string(platform::FileNamePart(working)).substr(0, 3), "big");  // the system's name
    EXPECT_EQ(big.EntryCount(), 2);
  }
  EXPECT_FALSE(platform::FileExists(working));
  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(p, after));
  EXPECT_EQ(after, packed);
}

TEST(EABigPacked, WorkingCopyOf15MegabytesIsNotPackedBack) {
  TempDir dir;
  const std::string p = dir.File("huge.viv");
  // The entry alone is 15 * 1024 * 1024 bytes, so the unpacked archive with its header is above
  // the limit, while the zeros pack into a small file.
  Bytes archive = Build({{"zeros", Bytes(15728640, 0)}});
  ASSERT_TRUE(codec::Pack(archive));
  ASSERT_TRUE(platform::WriteWholeFile(p, archive));
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("n.bh"), Text("new")));
  {
    impbig::EABig big;
    Recorder log(big);
    ASSERT_TRUE(big.Open(p));
    ASSERT_TRUE(big.Import("n.bh", dir.File("n.bh"), false));
    big.Close();
    EXPECT_EQ(log.Last(), "error: Can't compress files which are greater than 15 MB. Leaving uncompresseddata in file " +
                              dir.Str() + "\\~huge.viv");
  }
  Bytes after;
  ASSERT_TRUE(platform::ReadWholeFile(p, after));
  // The original keeps its old packed bytes without n.bh, so the working copy has to stay or the
  // import would be lost.
  EXPECT_EQ(after, archive);
  EXPECT_TRUE(platform::FileExists(dir.File("~huge.viv")));
}

TEST(EABigPacked, BrokenPackedArchiveIsRefused) {
  TempDir dir;
  const std::string p = dir.File("bad.viv");
  Bytes packed = PackedArchive();
  // Half of the stream still starts like a packed file, so Open takes the unpacking route and
  // fails there.
  packed.resize(packed.size() / 2);
  ASSERT_TRUE(platform::WriteWholeFile(p, packed));
  impbig::EABig big;
  Recorder log(big);
  EXPECT_FALSE(big.Open(p));
  EXPECT_EQ(log.Last(), "error: Error while decompressing " + dir.Str() + "\\~bad.viv");
  // The failed unpacking must not leave its partial output behind.
  EXPECT_FALSE(platform::FileExists(dir.File("~bad.viv")));
}

TEST(MessageChannel, DispatchesToListenersThenItsOwnPrintByMask) {
  struct Tap : impbig::MessageChannel {
    std::vector<std::string>* log;
    std::string name;
    Tap(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void Print(const char* text, uint32_t level) override {
      log->push_back(name + ":" + impbig::LevelLabel(level) + ":" + text);
    }
  };
  std::vector<std::string> log;
  Tap root(&log, "root");
  Tap first(&log, "first");
  Tap nested(&log, "nested");
  root.Attach(&first);
  root.Attach(&first);  // once only
  first.Attach(&nested);
  // The mask limits what root prints itself. Info messages still reach its listeners, so they
  // appear below without a root line.
  root.SetMask(impbig::kLevelError);
  {
    Tap second(&log, "second");
    root.Attach(&second);
    root.Post(impbig::kLevelInfo, "%s %d", "n", 5);
    root.Post(impbig::kLevelError, "e");
    // An empty text is dropped: the expected list has no line for this call.
    const char* empty = "";
    root.Post(impbig::kLevelInfo, empty, 0);
  }  // second unlinks itself
  // No label belongs to level 64, hence the two colons in a row below. Root's mask keeps it from
  // printing this one.
  root.Post(64, "odd");
  // In each group nested comes before first and root comes last, because a channel serves its
  // listeners before its own Print.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "nested:info:n 5", "first:info:n 5", "second:info:n 5",
                     "nested:error:e", "first:error:e", "second:error:e", "root:error:e",
                     "nested::odd", "first::odd"}));

  log.clear();
  root.Post(impbig::kLevelError, "%s", std::string(5000, 'x').c_str());
  ASSERT_FALSE(log.empty());
  // The 5000 characters are cut to 4095. The last line is root's, since root prints after its
  // listeners.
  EXPECT_EQ(log.back().size(), std::string("root:error:").size() + 4095);
}

}  // namespace
