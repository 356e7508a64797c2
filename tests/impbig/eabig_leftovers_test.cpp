// What runs killed before they could clean up left beside an archive, removed
// by the next run that holds the archive's lock only when it is recognisably
// ours and holds nothing new; and archives reached through a symbolic link,
// replaced at the link's target.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include "big_builder.h"
#include "codec/packed_stream.h"
#include "impbig/eabig.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "recorder.h"
#include "symbolic_link.h"
#include "test_support.h"

namespace {

using big_test::Build;
using big_test::Bytes;
using big_test::Pattern;
using big_test::Recorder;
using big_test::Text;
using testing_support::TempDir;

Bytes Plain() { return Build({{"gmisc.bh", Pattern(300, 1)}, {"audio.idx", Pattern(900, 2)}}); }

Bytes Packed(Bytes archive) {
  EXPECT_TRUE(codec::Pack(archive));
  return archive;
}

using testing_support::NamesIn;

// Holds a file's lock from another thread, as another run would: the thread
// that holds a lock gets it again at once.
class OtherRun {
 public:
  explicit OtherRun(const std::string& path) {
    std::promise<void> locked;
    std::future<void> ready = locked.get_future();
    thread_ = std::thread([this, path, &locked] {
      platform::FileLock lock;
      EXPECT_EQ(lock.Lock(path, 0), platform::FileLock::Result::kLocked);
      locked.set_value();
      release_.get_future().wait();
    });
    ready.wait();
  }
  ~OtherRun() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::thread thread_;
};

TEST(EABigLeftovers, CopiesLeftByKilledRunsAreRemovedWhenTheyHoldNothingNew) {
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed archive" : "plain archive");
    TempDir dir;
    const std::string p = dir.File("arch.viv");
    const Bytes content = Plain();
    ASSERT_TRUE(platform::WriteWholeFile(p, packed ? Packed(content) : content));
    const Bytes cut(content.begin(), content.begin() + 100);  // its length says more
    const Bytes other = Build({{"other.bh", Pattern(40, 5)}});
    const Bytes packed_other = Packed(other);
    const struct {
      const char* name;
      Bytes bytes;
      bool removed;
    } kFiles[] = {
        {"~arch.viv", cut, true},                         // a copy cut short
        {"~arch00.viv", content, true},                   // the archive's own content
        {"~arch01.viv", Packed(content), true},           // packed, on its way to the archive's name
        {"~arch02.viv", Bytes(packed_other.begin(), packed_other.begin() + 12), true},  // that, cut short
        {"~arch03.viv", other, false},                    // changes that never reached the archive
        {"~arch04.viv", packed_other, false},
        {"~arch05.viv", Text("someone else's"), false},  // not recognisably ours
        {"~arch06.viv", {}, false},
        {"~arch07.viv", content, false},  // read-only
        {"~arch08.viv", cut, false},      // held by a running program
        {"~arch98.viv", cut, true},
        {"~other.viv", cut, false},  // another archive's
        {"arch.tmp", cut, false},    // a name anybody may use
    };
    for (const auto& f : kFiles) ASSERT_TRUE(platform::WriteWholeFile(dir.File(f.name), f.bytes)) << f.name;
    ASSERT_TRUE(platform::SetReadOnly(dir.File("~arch07.viv")));
    std::vector<std::string> expected_lines;
    std::vector<std::string> kept = {"arch.viv"};
    for (const auto& f : kFiles) {
      if (f.removed) expected_lines.push_back("info: Removed " + dir.Str() + "\\" + f.name + ", left behind by an earlier run");
      else kept.push_back(f.name);
    }
    std::sort(kept.begin(), kept.end());

    {
      const OtherRun holder(dir.File("~arch08.viv"));
      impbig::EABig big;
      Recorder log(big);
      ASSERT_TRUE(big.Open(p));
      if (packed) {
        // The first name is free again for this run's working copy.
        expected_lines.push_back("info: " + p + " is packed and will be unpacked to " + dir.Str() + "\\~arch.viv");
      }
      EXPECT_EQ(log.lines, expected_lines);
      EXPECT_EQ(big.EntryCount(), 2);
    }
    EXPECT_EQ(NamesIn(dir.path()), kept);
    ASSERT_TRUE(platform::ClearReadOnly(dir.File("~arch07.viv")));
  }
}

// A read-only archive refused for a change is cleaned around first, as any
// other: the run holds its lock. The working copies that earlier runs could not
// pack back into it hold imports that it lacks, and stay.
TEST(EABigLeftovers, AroundAReadOnlyArchiveRefusedForAChangeTheSameCopiesGo) {
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed archive" : "plain archive");
    TempDir dir;
    const std::string p = dir.File("arch.viv");
    const Bytes content = Plain();
    ASSERT_TRUE(platform::WriteWholeFile(p, packed ? Packed(content) : content));
    const Bytes with_import =
        Build({{"gmisc.bh", Pattern(300, 1)}, {"audio.idx", Pattern(900, 2)}, {"players.bh", Pattern(60, 7)}});
    const struct {
      const char* name;
      Bytes bytes;
      bool removed;
    } kFiles[] = {
        {"~arch.viv", Bytes(content.begin(), content.begin() + 100), true},  // cut short
        {"~arch00.viv", content, true},                                       // the archive's own content
        {"~arch01.viv", with_import, false},                                  // an import never packed back
        {"~arch02.viv", Packed(content), true},
    };
    for (const auto& f : kFiles) ASSERT_TRUE(platform::WriteWholeFile(dir.File(f.name), f.bytes)) << f.name;
    ASSERT_TRUE(platform::SetReadOnly(p));
    std::vector<std::string> expected_lines;
    std::vector<std::string> kept = {"arch.viv"};
    for (const auto& f : kFiles) {
      if (f.removed) expected_lines.push_back("info: Removed " + dir.Str() + "\\" + f.name + ", left behind by an earlier run");
      else kept.push_back(f.name);
    }
    expected_lines.push_back("error: " + p + " is readonly and can't be modified");
    {
      impbig::EABig big;
      Recorder log(big);
      EXPECT_FALSE(big.Open(p, impbig::EABig::Access::kChange));
      EXPECT_EQ(log.lines, expected_lines);
      EXPECT_EQ(big.EntryCount(), 0);
    }
    EXPECT_EQ(NamesIn(dir.path()), kept);
    ASSERT_TRUE(platform::ClearReadOnly(p));
  }
}

// An archive given through a symbolic link is written where the link leads: its
// working copy beside the target, its rebuilt or packed copy renamed over the
// target; the link stays a link.
TEST(EABigLinks, AnArchiveThroughALinkIsReplacedAtItsTarget) {
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed archive, import" : "plain archive, rebuild");
    TempDir dir;
    ASSERT_TRUE(platform::MakeDirectory(dir.File("real")));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("real/arch.viv"), packed ? Packed(Plain()) : Plain()));
    ASSERT_TRUE(platform::WriteWholeFile(dir.File("new.bin"), Pattern(70, 4)));
    std::string why;
    if (!testing_support::MakeSymbolicLink("real/arch.viv", dir.File("arch.viv"), why)) GTEST_SKIP() << why;
    const std::string p = dir.File("arch.viv");
    {
      impbig::EABig big;
      ASSERT_TRUE(big.Open(p));
      if (packed) {
        EXPECT_TRUE(platform::SameFile(big.path(), dir.File("real/~arch.viv"))) << big.path();
        ASSERT_TRUE(big.Import("new.bin", dir.File("new.bin"), false));
      } else {
        ASSERT_TRUE(big.Rebuild());
        EXPECT_EQ(big.EntryAt(0).name, "audio.idx");
      }
    }
    EXPECT_TRUE(platform::IsSymbolicLink(p));
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"arch.viv", "new.bin", "real"}));
    EXPECT_EQ(NamesIn(dir.path() / "real"), std::vector<std::string>{"arch.viv"});
    Bytes stored;
    ASSERT_TRUE(platform::ReadWholeFile(dir.File("real/arch.viv"), stored));
    EXPECT_EQ(codec::IsPacked(stored), packed);
    impbig::EABig big;
    ASSERT_TRUE(big.Open(dir.File("real/arch.viv")));
    EXPECT_EQ(big.EntryCount(), packed ? 3 : 2);
    EXPECT_EQ(big.EntryAt(0).name, packed ? "gmisc.bh" : "audio.idx");
  }
}

}  // namespace
