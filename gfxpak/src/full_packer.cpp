#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "codec/packed_commands.h"
#include "codec/packed_stream.h"
#include "gfxpak/fatal.h"
#include "gfxpak/packers.h"
#include "platform/file.h"

namespace gfxpak {
namespace {

constexpr uint32_t kBlockEntries = 32;
constexpr uint32_t kWindow = codec::kMaxMatchDistance;
constexpr uint32_t kMaxMatch = codec::kMaxMatchLength;
constexpr uint16_t kMaxRun = 65534;
constexpr std::size_t kProgressStep = 10000;

// Where each two-byte value occurred, and which of those places a search may
// use. The rules are those of a list per two-byte value cut into blocks of 32
// entries: a run of one byte value is one entry (its first position and how
// many follow, up to 65,534), and the newest entry of every block is never
// examined. So an entry is a candidate when it lies inside the window, is not
// the 32nd of its block and is no longer the newest of its value.
//
// Walking the two-byte lists, as the rules read, visits every candidate, which
// in text means thousands per position. The same candidates are reached here
// through hash chains on longer prefixes (3, 4, 6 and 9 bytes): the longest
// match lies in the chain of the longest prefix that has any candidate at all,
// and the walk down that chain can stop as soon as a match reaches the next
// prefix length, since none is that long. Chains are in position order, so the
// first candidate that reaches the best length is the newest, as the rules
// require of a tie.
class MatchIndex {
  static_assert(std::endian::native == std::endian::little, "prefixes are compared as words");

 public:
  MatchIndex(const uint8_t* data, std::size_t size) : data_(data), keys_(65536) {
    uint32_t bits = 10;
    while (bits < 16 && (std::size_t{1} << bits) < size) ++bits;
    head_bits_ = bits;
    uint32_t ring = 1;
    while (ring < size && ring <= kWindow) ring <<= 1;
    ring_mask_ = ring - 1;
    for (std::vector<uint32_t>& heads : heads_) heads.assign(std::size_t{1} << head_bits_, 0);
    // Only ever read for positions already added, so never cleared.
    prev_.reset(new uint32_t[std::size_t{ring} * kLevelCount]);
  }

  // Positions are added in order, each once; the data must be readable for
  // 64 bytes past any position added.
  void Add(uint32_t position) {
    Key& key = keys_[Key2(data_ + position)];
    if (key.used != 0 && key.last + 1u + key.run == position && key.run < kMaxRun) {
      ++key.run;
      return;
    }
    key.slot = key.used != 0 ? static_cast<uint8_t>((key.slot + 1) % kBlockEntries) : 0;
    key.used = 1;
    key.last = position;
    key.run = 0;
    if (key.slot == kBlockEntries - 1) return;  // never examined
    InsertAll(position, std::make_index_sequence<kLevelCount>{});
  }

  // The best earlier copy of the bytes at `position`, which must just have been
  // added: returns its length (0 when there is none) and sets `match`. Matches
  // never run past `limit` (at least 3) bytes, and `limit` bytes from
  // `position` must lie inside the input.
  uint32_t Search(uint32_t position, uint32_t limit, uint32_t& match) const {
    const uint8_t* cur = data_ + position;
    const uint32_t newest = keys_[Key2(cur)].last;  // this position or the run it extends
    uint32_t found[kLevelCount];
    std::size_t top = 0;
    if ((found[0] = First(0, position, newest)) == 0) return 0;
    while (top + 1 < kLevelCount && kWidths[top + 1] <= limit) {
      const uint32_t f = First(top + 1, position, newest);
      if (f == 0) break;
      found[++top] = f;
    }
    const uint32_t width = kWidths[top];
    const uint32_t enough =
        top + 1 < kLevelCount && kWidths[top + 1] <= limit ? kWidths[top + 1] - 1 : limit;
    uint32_t best = 0;
    for (uint32_t c1 = found[top]; c1 != 0 && position + 1 - c1 <= kWindow;
         c1 = prev_[((c1 - 1) & ring_mask_) * kLevelCount + top]) {
      const uint32_t c = c1 - 1;
      if (c == newest) continue;
      const uint8_t* cand = data_ + c;
      // Only a strictly longer match counts, and that needs the byte at the
      // best length so far to agree.
      if (cand[best] != cur[best]) continue;
      const uint32_t length = MatchLength(cand, cur, limit);
      if (length > best && length >= width) {
        best = length;
        match = c;
        if (length >= enough) break;
      }
    }
    return best;
  }

 private:
  static constexpr std::size_t kLevelCount = 4;
  static constexpr uint32_t kWidths[kLevelCount] = {3, 4, 6, 9};

  struct Key {
    uint32_t last = 0;  // position of the newest entry
    uint16_t run = 0;   // how many positions after it the newest entry covers
    uint8_t slot = 0;   // where the newest entry stands in its block
    uint8_t used = 0;
  };


  template <std::size_t... I>
  void InsertAll(uint32_t position, std::index_sequence<I...>) {
    uint32_t* prev = &prev_[static_cast<std::size_t>(position & ring_mask_) * kLevelCount];
    const uint8_t* p = data_ + position;
    (Insert<I>(prev, p, position), ...);
  }

  template <std::size_t I>
  void Insert(uint32_t* prev, const uint8_t* p, uint32_t position) {
    uint32_t& head = heads_[I][Hash<kWidths[I]>(p)];
    prev[I] = head;
    head = position + 1;
  }

  static uint32_t Key2(const uint8_t* p) { return p[0] + 256u * p[1]; }

  static uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }

  template <uint32_t width>
  uint32_t Hash(const uint8_t* p) const {
    uint64_t h = 0;
    for (uint32_t at = 0; at < width; at += 8) {
      const uint64_t word = width - at >= 8 ? Load64(p + at) : Load64(p + at) << (64 - 8 * (width - at));
      h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    }
    return static_cast<uint32_t>(h >> (64 - head_bits_));
  }

  // Hash<kWidths[i]> for a level chosen at run time.
  uint32_t HashAt(std::size_t i, const uint8_t* p) const {
    return HashAtImpl(i, p, std::make_index_sequence<kLevelCount>{});
  }
  template <std::size_t... I>
  uint32_t HashAtImpl(std::size_t i, const uint8_t* p, std::index_sequence<I...>) const {
    uint32_t h = 0;
    ((i == I ? (h = Hash<kWidths[I]>(p), 0) : 0), ...);
    return h;
  }

  static bool SamePrefix(const uint8_t* a, const uint8_t* b, uint32_t width) {
    uint32_t at = 0;
    for (; at + 8 <= width; at += 8)
      if (Load64(a + at) != Load64(b + at)) return false;
    return at == width || ((Load64(a + at) ^ Load64(b + at)) << (64 - 8 * (width - at))) == 0;
  }

  // The newest candidate whose first `kWidths[i]` bytes agree with those at
  // `position`, plus one; 0 when there is none.
  uint32_t First(std::size_t i, uint32_t position, uint32_t newest) const {
    const uint32_t width = kWidths[i];
    const uint8_t* cur = data_ + position;
    for (uint32_t c1 = heads_[i][HashAt(i, cur)]; c1 != 0 && position + 1 - c1 <= kWindow;
         c1 = prev_[((c1 - 1) & ring_mask_) * kLevelCount + i]) {
      const uint32_t c = c1 - 1;
      if (c != newest && SamePrefix(data_ + c, cur, width)) return c1;
    }
    return 0;
  }

  static uint32_t MatchLength(const uint8_t* cand, const uint8_t* cur, uint32_t limit) {
    uint32_t length = 0;
    if constexpr (std::endian::native == std::endian::little) {
      while (length + 8 <= limit) {
        const uint64_t diff = Load64(cand + length) ^ Load64(cur + length);
        if (diff != 0) return length + static_cast<uint32_t>(std::countr_zero(diff)) / 8;
        length += 8;
      }
    }
    while (length < limit && cand[length] == cur[length]) ++length;
    return length;
  }

  const uint8_t* data_;
  std::vector<Key> keys_;
  uint32_t head_bits_ = 10;
  uint32_t ring_mask_ = 0;
  // Hash chains of the examinable entries whose first `kWidths[i]` bytes hash
  // alike, newest first: `heads_[i]` holds the newest of each chain, `prev_`
  // links each entry to the next older one of each level's chain. Positions are
  // stored plus one; 0 ends a chain.
  std::vector<uint32_t> heads_[kLevelCount];
  std::unique_ptr<uint32_t[]> prev_;
};

// The literals from `from` up to `at`, then a match for the bytes at `at`. Out of
// line on purpose, like PrintProgress below: it runs once per match, and inlined
// into the search's loop it cost that loop more than the call does.
[[gnu::noinline]] uint8_t* PutMatch(uint8_t* op, const uint8_t* from, const uint8_t* at, uint32_t distance,
                                    uint32_t length) {
  if (!codec::MatchFits(distance, length)) Fatal("compression failed, too long data (shouldn't happen)");
  const std::size_t literals = static_cast<std::size_t>(at - from);
  op = codec::WriteLiteralRuns(op, from, literals);
  const uint32_t carried = static_cast<uint32_t>(literals & 3);
  return codec::WriteMatch(op, distance, length, at - carried, carried);
}

// Out of line on purpose: inlined, the call's arguments on the stack made the
// compiler give up a register that the match search's loop needs.
[[gnu::noinline]] void PrintProgress(Reporter* progress, std::size_t position, std::size_t length,
                                     std::size_t written) {
  progress->Progress("compressing %d/%d (%d%%) (OUT %d %d%%)\r", static_cast<int>(position),
               static_cast<int>(length), static_cast<int>(static_cast<uint64_t>(position) * 100 / length),
               static_cast<int>(written), static_cast<int>(static_cast<uint64_t>(written) * 100 / position));
}

}  // namespace

std::vector<uint8_t> PackFull(std::span<const uint8_t> data, Reporter* progress) {
  const std::size_t n = data.size();
  if (n > kMaxPackInput)
    Fatal("cannot compress %llu bytes: a packed stream holds at most %llu",
          static_cast<unsigned long long>(n), static_cast<unsigned long long>(kMaxPackInput));
  const uint8_t* in = data.data();

  // Room for the longest stream the commands can make of n bytes, left unfilled:
  // a packed picture fills little of it.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[codec::MaxPackedSize(n)]);
  uint8_t* op = codec::WriteHeader(buffer.get(), static_cast<uint32_t>(n));

  // Positions below n - 3 are searched; a match never takes in the last byte,
  // so every position indexed has its second byte inside the input.
  const std::size_t end = n > 3 ? n - 3 : 0;
  std::size_t literal_start = 0;
  if (end > 1) {
    // The index reads whole words a little past the bytes it looks at.
    std::vector<uint8_t> padded(n + 64);
    std::memcpy(padded.data(), in, n);
    MatchIndex index(padded.data(), n);
    index.Add(0);
    std::size_t next_report = 0;
    for (std::size_t pos = 1; pos < end;) {
      if (pos >= next_report) {
        if (progress != nullptr) PrintProgress(progress, pos, n, static_cast<std::size_t>(op - buffer.get()));
        next_report = (pos / kProgressStep + 1) * kProgressStep;
      }
      const auto here = static_cast<uint32_t>(pos);
      index.Add(here);
      const auto limit = static_cast<uint32_t>(std::min<std::size_t>(kMaxMatch, n - 1 - pos));
      uint32_t match = 0;
      const uint32_t length = index.Search(here, limit, match);
      const uint32_t distance = here - match;
      const bool take = (length >= 3 && distance <= 1024) ||
                        (length >= 4 && distance <= 16384) ||
                        (length >= 5 && distance <= kWindow);
      if (!take) {
        ++pos;
        continue;
      }
      op = PutMatch(op, in + literal_start, in + pos, distance, length);
      for (uint32_t q = here + 1; q < here + length; ++q) index.Add(q);
      pos += length;
      literal_start = pos;
    }
  }
  op = codec::WriteLiteralRuns(op, in + literal_start, n - literal_start);
  const std::size_t rest = (n - literal_start) & 3;
  op = codec::WriteStop(op, in + n - rest, static_cast<uint32_t>(rest));
  std::vector<uint8_t> out(buffer.get(), op);
  buffer.reset();

  if (progress != nullptr) {
    progress->Progress("%79s\r", "");
    progress->Progress("old size %d, new size %d\n", static_cast<int>(n),
                 static_cast<int>(out.size()));
  }

  // The codec refuses a zero size in the header, so an empty input has nothing
  // to prove: its stream is the header and the stop command.
  if (n > 0) {
    std::vector<uint8_t> back;
    const bool unpacked = codec::UnpackTo(out, back);
    const std::size_t got = unpacked ? back.size() : 0;
    if (got != n)
      Fatal("compression test failed! (orig size %ld new size %ld)", static_cast<long>(n),
            static_cast<long>(got));
    if (!std::equal(back.begin(), back.end(), data.begin())) {
      platform::WriteWholeFile("temp.tmp", back);
      Fatal("compression test failed! original <> compressed->decompressed!");
    }
  }
  return out;
}

}  // namespace gfxpak
