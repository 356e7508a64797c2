// The check after the refresh script, over small archives made here and
// served by the stand-ins: the header copies in the preload archives against
// the archives they describe, and the working copies a run may leave.

#include <installer/refresh_check.h>
#include <installer/refresh_files.h>

#include <gtest/gtest.h>

#include <codec/packed_stream.h>
#include <formats/big/big_reader.h>
#include <formats/big/big_writer.h>
#include <platform/bytes.h>

#include <functional>
#include <utility>

#include "fakes.h"
#include "problem_printer.h"

namespace {

namespace big = formats::big;
using installer::Problem;
using installer::RefreshImport;
using installer_test::Bytes;
using installer_test::FakeServices;
using installer_test::Game;
using installer_test::kGame;

// Name and bytes are held by value, so a test can rename, repack, shorten or drop an entry before
// the archive is built.
struct Entry {
  std::string name;
  Bytes data;
};

// Without a header length the writer uses its own. The database passes one, because its header is
// shorter than its table.
Bytes Archive(const std::vector<Entry>& entries, std::optional<int64_t> header_length = std::nullopt) {
  std::vector<big::Piece> pieces;
  for (const Entry& e : entries) pieces.emplace_back(e.name, e.data);
  big::Layout layout;
  layout.header_length = header_length;
  return big::BuildArchive(pieces, layout);
}

// Bytes that differ for every label, with repeats for the packer to find.
Bytes Content(const std::string& label, std::size_t size = 300) {
  Bytes bytes;
  // The label repeats, and every 64 bytes the values go up by one: with "after", byte 64 is 'r' +
  // 1, an 's'. The label must not be empty, since the index is taken modulo its length.
  for (std::size_t i = 0; bytes.size() < size; ++i)
    bytes.push_back(static_cast<uint8_t>(label[i % label.size()] + i / 64));
  return bytes;
}

// The bytes are taken by value because Pack() works in place; the caller's plain bytes stay as
// they were.
Bytes Packed(Bytes bytes) {
  EXPECT_TRUE(codec::Pack(bytes));
  return bytes;
}

// The length is read from the archive's own field, big-endian, and that many bytes are copied from
// the start. This is the rule that a copy is judged by, so the database's copy ends before the
// table's trailer.
Bytes HeaderOf(const Bytes& archive) {
  return Bytes(archive.begin(), archive.begin() + platform::LoadBE32(&archive[big::kHeaderLengthOffset]));
}

// Looks up the other way from HeaderFileOf(): from a header file to the archive it describes. An
// empty result means that the import is not the header of an archive, and Refresh() then fills it
// with made-up content.
std::string_view DescribedArchive(std::string_view source) {
  for (std::string_view archive : installer::kHeaderArchives)
    if (installer::HeaderFileOf(archive) == source) return archive;
  return {};
}

// A game folder just refreshed: every archive of the game, the database with
// the game's shorter header length (without the table's trailer), and each
// preload archive holding what the script imports, packed or not as it says,
// beside an entry of the game's own; preload\gmisc.viv packed as a whole.
struct Folder {
  FakeServices fake;
  // Changes the entries a preload archive is made of before it is written.
  std::function<void(std::string_view preload, std::vector<Entry>& entries)> adjust;

  // Only the described archives are written here. The preload archives come with Refresh(), so a
  // test must call that before Check(), or they would all be missing.
  Folder() {
    fake.folders = {kGame, Game("gamedata"), Game("fe"), Game("db"), Game("preload")};
    for (std::string_view archive : installer::kHeaderArchives) WriteArchive(archive, "before");
  }

  // Archives written with labels of different lengths have different tables.
  void WriteArchive(std::string_view archive, const std::string& label) {
    // The second entry's size depends on the label's length: 260 bytes for "before", 250 for
    // "after", 230 for "old". The table holds sizes, not content, so two labels of equal length
    // would give the same header and a change would go unnoticed.
    const std::vector<Entry> entries = {{"a.dat", Content(std::string(archive) + label)},
                                        {"b.dat", Content(label, 200 + 10 * label.size())}};
    std::optional<int64_t> header_length;
    // The length is worked out from the names of the two entries above, so the names here must
    // match them. Taking off the trailer leaves the header 3 bytes shorter than the table.
    if (archive == installer::kRosterDatabase)
      header_length = big::TableLength(std::vector<std::string>{"a.dat", "b.dat"}) - int64_t{big::kTableTrailerSize};
    fake.files[Game(std::string(archive))] = Archive(entries, header_length);
  }

  // Stands in for the script: builds each preload archive anew, with headers taken from the
  // archives as they are at this moment. What a test writes before it is therefore described
  // correctly, and what it writes afterwards makes the copies stale.
  void Refresh() {
    for (std::string_view preload : installer::kRefreshRebuilds) {
      std::vector<Entry> entries = {{"own.dat", Content(std::string(preload))}};
      for (const RefreshImport& import : installer::kRefreshImports) {
        if (import.archive != preload) continue;
        const std::string_view described = DescribedArchive(import.source);
        Bytes data = described.empty() ? Content(std::string(import.source))
                                       : HeaderOf(fake.files[Game(std::string(described))]);
        // Packing follows the script's list, entry by entry. It applies to the entry alone and is
        // separate from the packing of all of gmisc.viv further down.
        entries.push_back({std::string(import.entry), import.packed ? Packed(std::move(data)) : std::move(data)});
      }
      // The hook runs after the imports and before the archive is built, so it sees packed entries
      // as packed, and its changes end up in an archive that is itself sound.
      if (adjust) adjust(preload, entries);
      Bytes bytes = Archive(entries);
      fake.files[Game(std::string(preload))] = preload == "preload\\gmisc.viv" ? Packed(std::move(bytes)) : bytes;
    }
  }

  std::vector<Problem> Check() { return installer::CheckAfterRefresh(fake, kGame); }
};

// Compares letter for letter, unlike the check. The pointer is into the vector and holds until
// entries are added or removed; the cases use it at once, for entries that the imports put there.
Entry* Find(std::vector<Entry>& entries, std::string_view name) {
  for (Entry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// Must keep the same form as Line() below, which builds the expected text one problem at a time.
std::string Listed(const std::vector<Problem>& problems) {
  std::string text;
  for (const Problem& p : problems) text += std::to_string(p.kind) + " " + p.path + "\n";
  return text;
}

std::string Line(Problem::Kind kind, const std::string& relative) {
  return std::to_string(kind) + " " + Game(relative) + "\n";
}

// Each case starts from a correct refresh and spoils one thing. Since the result is compared as a
// whole, a case fails as well when a problem is reported twice, in another order, or for a file
// that was left alone.
TEST(RefreshCheck, FindsEachCopyThatDoesNotDescribeItsArchive) {
  // An empty function means that the case has nothing to do at that point. The hook adjust must be
  // set before the refresh, whereas damage to finished files belongs after it, or the refresh
  // would write over it.
  const struct {
    const char* name;
    std::function<void(Folder&)> before_refresh;
    std::function<void(Folder&)> after_refresh;
    std::string expected;
  } cases[] = {
      {"a folder just refreshed", {}, {}, ""},
      {"an archive changed after the refresh: both its copies are stale", {},
       [](Folder& f) { f.WriteArchive("gamedata\\players.viv", "after"); },
       Line(Problem::kStaleCopy, "preload\\czone.viv") + Line(Problem::kStaleCopy, "preload\\gmisc.viv")},
      {"a preload archive the script could not rewrite",
       [](Folder& f) {
         // The hook is called for every preload archive, so each case tests for the one it means.
         // This header is validly packed but has the wrong content, so the copy is stale and not
         // damaged.
         f.adjust = [](std::string_view preload, std::vector<Entry>& entries) {
           if (preload == "preload\\fapt.viv") Find(entries, "comapt.bh")->data = Packed(Content("old header"));
         };
       },
       {}, Line(Problem::kStaleCopy, "preload\\fapt.viv")},
      {"a missing copy",
       [](Folder& f) {
         f.adjust = [](std::string_view preload, std::vector<Entry>& entries) {
           if (preload == "preload\\fmisc.viv")
             std::erase_if(entries, [](const Entry& e) { return e.name == "local.bh"; });
         };
       },
       {}, Line(Problem::kMissingCopy, "preload\\fmisc.viv")},
      {"a copy found whatever its letter case",
       [](Folder& f) {
         f.adjust = [](std::string_view preload, std::vector<Entry>& entries) {
           if (preload == "preload\\gmisc.viv") Find(entries, "IceTxtrs.bh")->name = "ICETXTRS.BH";
         };
       },
       {}, ""},
      // The loose-file script imports some headers its own way.
      {"copies packed where the script stores them plain, and plain where it packs them",
       [](Folder& f) {
         f.adjust = [](std::string_view preload, std::vector<Entry>& entries) {
           // Here goalies.bh becomes packed and faces.bh plain, the reverse of what the script
           // does. No problem is expected, so the check must judge by the unpacked content and not
           // by the script's list.
           if (preload != "preload\\czone.viv") return;
           Entry* goalies = Find(entries, "goalies.bh");
           goalies->data = Packed(goalies->data);
           Entry* faces = Find(entries, "faces.bh");
           // ASSERT_TRUE returns from the function on failure, which is allowed here because the
           // hook returns nothing.
           ASSERT_TRUE(codec::Unpack(faces->data));
         };
       },
       {}, ""},
      {"a packed copy that does not unpack",
       [](Folder& f) {
         f.adjust = [](std::string_view preload, std::vector<Entry>& entries) {
           // Cut to 12 bytes, the entry still starts as packed data but cannot be unpacked. This
           // counts as a stale copy of one header and not as an unreadable archive.
           if (preload == "preload\\gloadscr.viv") Find(entries, "loadscr.bh")->data.resize(12);
         };
       },
       {}, Line(Problem::kStaleCopy, "preload\\gloadscr.viv")},
      // The header ends where its length field says: the database's without
      // the 3 zero bytes that close its table.
      {"a copy of the database's header with the table's trailer",
       [](Folder& f) {
         // The hook needs the folder to read the database, and holds it by reference; both live
         // until the case ends. The copy differs from the right one only by the zeros at its end,
         // so a comparison that stopped at the header's length would miss it.
         f.adjust = [&f](std::string_view preload, std::vector<Entry>& entries) {
           if (preload != "preload\\fapt.viv") return;
           Bytes longer = HeaderOf(f.fake.files[Game("db\\db.viv")]);
           longer.insert(longer.end(), 3, 0);
           Find(entries, "db.bh")->data = Packed(longer);
         };
       },
       {}, Line(Problem::kStaleCopy, "preload\\fapt.viv")},
      {"no localization files, and old copies of their headers",
       [](Folder& f) {
         // The archives are rewritten before the refresh and erased after it, so the preload
         // archives keep headers of archives that no longer exist. Nothing would read those, and
         // no problem is expected.
         for (std::string_view archive : installer::kLocalizationArchives) f.WriteArchive(archive, "old");
       },
       [](Folder& f) {
         for (std::string_view archive : installer::kLocalizationArchives)
           f.fake.files.erase(Game(std::string(archive)));
       },
       ""},
      {"an archive described that is damaged: named once for its two copies", {},
       [](Folder& f) { f.fake.files[Game("gamedata\\faces.viv")].resize(10); },
       Line(Problem::kUnreadable, "gamedata\\faces.viv")},
      {"a preload archive missing", {}, [](Folder& f) { f.fake.files.erase(Game("preload\\czone.viv")); },
       Line(Problem::kUnreadable, "preload\\czone.viv")},
      {"a preload archive that is no archive", {},
       [](Folder& f) { f.fake.files[Game("preload\\fmisc.viv")] = Content("not an archive"); },
       Line(Problem::kUnreadable, "preload\\fmisc.viv")},
      {"the preload archive packed whole, damaged", {},
       [](Folder& f) { f.fake.files[Game("preload\\gmisc.viv")].resize(40); },
       Line(Problem::kUnreadable, "preload\\gmisc.viv")},
      {"a preload archive that cannot be read", {},
       [](Folder& f) { f.fake.unreadable.insert(Game("preload\\czone.viv")); },
       Line(Problem::kUnreadable, "preload\\czone.viv")},
      {"working copies left behind, and files that are none", {},
       [](Folder& f) {
         // Two of the four count: a name must start with "~" and end in .viv in any letter case.
         // They are expected in name order, not in the order written here.
         for (const char* name : {"~gmisc00.viv", "~czone.VIV", "~notes.txt", "gmisc.viv.bak"})
           f.fake.files[Game(std::string("preload\\") + name)] = Content(name);
       },
       Line(Problem::kLeftover, "preload\\~czone.VIV") + Line(Problem::kLeftover, "preload\\~gmisc00.viv")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    if (c.before_refresh) c.before_refresh(folder);
    // The order of these three steps is what gives a case its meaning: set up, refresh, then
    // damage.
    folder.Refresh();
    if (c.after_refresh) c.after_refresh(folder);
    EXPECT_EQ(Listed(folder.Check()), c.expected);
  }
}

// Several faults are present at once, to hold the full wording and the order. Stale and missing
// copies send the player back to the script; damaged or missing archives cannot be mended by it
// and get the other advice.
TEST(RefreshCheck, SaysWhatIsWrongAndWhatToDo) {
  const std::string game = kGame;
  const std::string again = "Run BHimport23.bat in the game folder again and read the errors it shows.";
  const std::string back = "Uninstall the add-on to bring back what was there before, or repair the game.";
  Folder folder;
  folder.adjust = [](std::string_view preload, std::vector<Entry>& entries) {
    // Removes the last import of this archive, so it depends on local.bh staying last in the
    // script's list for it.
    if (preload == "preload\\fmisc.viv") entries.pop_back();  // local.bh
  };
  folder.Refresh();
  // From here on the files are changed after the refresh. Two copies of this header exist, in
  // czone.viv and gmisc.viv, and both must be reported.
  folder.WriteArchive("gamedata\\players.viv", "after");
  folder.fake.files[Game("gamedata\\faces.viv")].resize(10);
  folder.fake.files[Game("preload\\fapt.viv")] = Content("not an archive");
  folder.fake.files.erase(Game("preload\\gloadscr.viv"));
  folder.fake.files[Game("preload\\~czone.viv")] = Content("working copy");
  // The order follows the preload archives, then leftovers. A damaged described archive is told
  // where its first copy is met: faces.viv comes after czone.viv's stale copy and is not repeated
  // for gmisc.viv. An unreadable preload archive gives one problem, not one for each copy it
  // should hold.
  const std::vector<Problem> expected = {
      {Problem::kStaleCopy, game + "\\preload\\czone.viv",
       "The copy of players.bh in " + game +
           "\\preload\\czone.viv is not the header of gamedata\\players.viv as it is now, so the game would read that "
           "archive wrongly. " + again},
      {Problem::kUnreadable, game + "\\gamedata\\faces.viv",
       game + "\\gamedata\\faces.viv is damaged: it is shorter than a header. " + back},
      {Problem::kStaleCopy, game + "\\preload\\gmisc.viv",
       "The copy of players.bh in " + game +
           "\\preload\\gmisc.viv is not the header of gamedata\\players.viv as it is now, so the game would read that "
           "archive wrongly. " + again},
      {Problem::kUnreadable, game + "\\preload\\fapt.viv",
       game + "\\preload\\fapt.viv is damaged: " + big::Describe(big::Error::kBadMagic) + ". " + back},
      {Problem::kMissingCopy, game + "\\preload\\fmisc.viv",
       game + "\\preload\\fmisc.viv holds no copy of local.bh, the header of fe\\local.viv, so the game cannot read "
              "that archive. " + again},
      {Problem::kUnreadable, game + "\\preload\\gloadscr.viv", game + "\\preload\\gloadscr.viv is missing. " + back},
      {Problem::kLeftover, game + "\\preload\\~czone.viv",
       game + "\\preload\\~czone.viv is a working copy left by a run of the refresh script that did not finish. "
              "Delete it, then run BHimport23.bat in the game folder again."},
  };
  EXPECT_EQ(folder.Check(), expected);
}

}  // namespace
