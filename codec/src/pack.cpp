#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "codec/packed_commands.h"
#include "codec/packed_stream.h"

namespace codec {

namespace {

constexpr uint32_t kMaxMatch = kMaxMatchLength;
constexpr uint32_t kWindow = kMaxMatchDistance;  // chain slots; a candidate must lie closer than this
constexpr uint32_t kChainMask = kWindow - 1;
constexpr uint32_t kMaxTries = 50;
// Steps a hash-chain walk may take before the search falls back to the two-byte walk.
constexpr uint32_t kMaxSteps = 4 * kMaxTries;
constexpr int kHashBits = 17;
constexpr uint32_t kHashSize = 1u << kHashBits;
// Three-byte matches are used only up to 1,024 bytes back, so their chains need
// to reach no further: small tables that stay in the first-level cache.
constexpr uint32_t kNear = 1024;
constexpr int kNearHashBits = 12;
constexpr uint32_t kNearHashSize = 1u << kNearHashBits;
constexpr uint32_t kNearMask = 2 * kNear - 1;
// The zero tail lets the pair key and the comparisons read past the input's end,
// and those bytes take part in the match lengths. The extra word is ours: it lets
// the comparison load 8 bytes at a time without changing any result.
constexpr std::size_t kZeroTail = kMaxMatch;
constexpr std::size_t kSlack = 8;

// Little-endian on both targets: the first byte is the lowest.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> (32 - kHashBits); }

// Equal bytes at a and b counted from the start, at most kMaxMatch.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b) {
  uint32_t k = 0;
  while (k < kMaxMatch) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (uint64_t diff = x ^ y) {
      // Little-endian loads (both targets): the lowest differing byte is the first.
      k += static_cast<uint32_t>(__builtin_ctzll(diff) >> 3);
      return std::min(k, kMaxMatch);
    }
    k += 8;
  }
  return kMaxMatch;
}

struct Match {
  uint32_t length;
  uint32_t distance;
};

// The search as defined: positions sharing the first two bytes, nearest first,
// at most 50 of them, fewer than 131,072 bytes back; a later one wins only when
// strictly longer.
Match TwoByteSearch(const uint8_t* w, uint32_t i, int32_t candidate, const int32_t* chain) {
  Match best{0, 0};
  for (uint32_t tries = 0; candidate >= 0 && i - static_cast<uint32_t>(candidate) < kWindow && tries < kMaxTries;
       ++tries) {
    const uint32_t c = static_cast<uint32_t>(candidate);
    uint32_t length;
    if (w[c + 2] != w[i + 2]) {
      length = 2;
    } else if (best.length >= 3 && w[c + best.length] != w[i + best.length]) {
      length = 0;  // differs within the best length: cannot be longer
    } else {
      length = MatchLength(w + c, w + i);
    }
    if (length > best.length) {
      best = {length, i - c};
      if (length == kMaxMatch) break;
    }
    candidate = chain[c & kChainMask];
  }
  return best;
}

// What the tables held for a position's keys just before it was added: the
// newest earlier position of each chain it joined (-1 for none), and its number
// among the positions that share its first two bytes; with its first four bytes.
struct Candidates {
  uint32_t first4;
  int32_t two;
  int32_t three;
  int32_t four;
  uint32_t ordinal;
};

// The match search is defined over chains of positions that share their first
// two bytes, walked nearest first for at most 50 of them, the nearest of the
// longest matches winning. We find the same match with fewer visits:
// - a running count of each two-byte key numbers the positions that share it,
//   so the 50-candidate limit can be checked on any candidate directly;
// - a chain of positions sharing their first four bytes holds every candidate
//   that can give a match of 4 bytes or more;
// - when it holds none within the limits, the best match has 3 bytes and is the
//   nearest position sharing the first three, taken from a second chain.
// Hash collisions cost those walks steps that the definition does not count; on
// input made to collide, a walk gives up after a bounded number of steps and the
// search falls back to the defined two-byte walk, which also stays bounded.
class MatchFinder {
 public:
  // `w` is the input followed by kZeroTail + kSlack zero bytes.
  explicit MatchFinder(const uint8_t* w) : w_(w) {}

  // False when memory runs out.
  bool Allocate() {
    pairs_.reset(new (std::nothrow) PairInfo[256 * 256]);
    chain2_.reset(new (std::nothrow) int32_t[kWindow]);
    head3_.reset(new (std::nothrow) int32_t[kNearHashSize]);
    head4_.reset(new (std::nothrow) int32_t[kHashSize]);
    chain3_.reset(new (std::nothrow) int32_t[kNearMask + 1]);
    chain4_.reset(new (std::nothrow) Link[kWindow]);
    if (!pairs_ || !chain2_ || !head3_ || !head4_ || !chain3_ || !chain4_) return false;
    std::fill_n(pairs_.get(), 256 * 256, PairInfo{0, -1});
    std::fill_n(head3_.get(), kNearHashSize, -1);
    std::fill_n(head4_.get(), kHashSize, -1);
    return true;
  }

  // Adds position i to every table; positions are added in order, each once,
  // also those inside a match already written. Ring slots are reused only after
  // their position has left the window.
  Candidates Add(uint32_t i) {
    const uint8_t* const w = w_;
    PairInfo& pair = pairs_[(uint32_t{w[i]} << 8) | w[i + 1]];
    Candidates c;
    c.ordinal = ++pair.count;
    c.two = pair.last;
    chain2_[i & kChainMask] = c.two;
    pair.last = static_cast<int32_t>(i);
    const uint32_t first4 = Load32(w + i);
    c.first4 = first4;
    const uint32_t hash3 = Hash(first4 & 0xFFFFFF) >> (kHashBits - kNearHashBits);
    const uint32_t hash4 = Hash(first4);
    c.three = head3_[hash3];
    c.four = head4_[hash4];
    chain3_[i & kNearMask] = c.three;
    chain4_[i & kChainMask] = Link{c.four, c.ordinal};
    head3_[hash3] = static_cast<int32_t>(i);
    head4_[hash4] = static_cast<int32_t>(i);
    return c;
  }

  // The defined search's match for position i, just added with `from`: length 0
  // when there is none. The length may run past the input's end.
  Match Find(uint32_t i, const Candidates& from) const {
    const uint8_t* const w = w_;
    const uint32_t first4 = from.first4;
    const uint32_t first3 = first4 & 0xFFFFFF;
    // Nearest candidates first; a later one must be strictly longer to win.
    Match best{0, 0};
    uint32_t steps = 0;
    int32_t candidate = from.four;
    while (candidate >= 0 && i - static_cast<uint32_t>(candidate) < kWindow) {
      if (++steps > kMaxSteps) break;
      const uint32_t c = static_cast<uint32_t>(candidate);
      const Link link = chain4_[c & kChainMask];
      candidate = link.previous;
      if (Load32(w + c) != first4) continue;  // another key in the same hash slot
      if (from.ordinal - link.ordinal > kMaxTries) break;
      // Differing within the best length, it cannot be longer: skip the count.
      if (best.length != 0 && w[c + best.length] != w[i + best.length]) continue;
      const uint32_t length = MatchLength(w + c, w + i);
      if (length > best.length) {
        best = {length, i - c};
        if (length == kMaxMatch) break;  // nothing can be longer
      }
    }
    if (best.length == 0 && steps <= kMaxSteps) {
      // A 3-byte match is used only up to 1,024 bytes back, so look no further.
      int32_t candidate3 = from.three;
      while (candidate3 >= 0 && i - static_cast<uint32_t>(candidate3) <= kNear) {
        if (++steps > kMaxSteps) break;
        const uint32_t c = static_cast<uint32_t>(candidate3);
        if ((Load32(w + c) & 0xFFFFFF) == first3) {
          if (from.ordinal - chain4_[c & kChainMask].ordinal <= kMaxTries) best = {3, i - c};
          break;
        }
        candidate3 = chain3_[c & kNearMask];
      }
    }
    if (steps > kMaxSteps) return TwoByteSearch(w, i, from.two, chain2_.get());
    return best;
  }

 private:
  // Per two-byte key: how many positions have had it, and the latest of them.
  struct PairInfo {
    uint32_t count;
    int32_t last;
  };
  // One slot per position of the window: the previous position in the same
  // four-byte chain, and this position's number among the positions that share
  // its first two bytes. Kept together because the search reads both per
  // candidate.
  struct Link {
    int32_t previous;
    uint32_t ordinal;
  };

  const uint8_t* w_;
  std::unique_ptr<PairInfo[]> pairs_;
  std::unique_ptr<int32_t[]> chain2_;
  std::unique_ptr<int32_t[]> head3_;
  std::unique_ptr<int32_t[]> head4_;
  std::unique_ptr<int32_t[]> chain3_;
  std::unique_ptr<Link[]> chain4_;
};

// Turns the chosen matches into commands: the input bytes between matches go
// out as literal runs, their last 0 to 3 carried by the command after them.
class CommandEmitter {
 public:
  CommandEmitter(uint8_t* op, const uint8_t* w) : op_(op), w_(w) {}

  // The first input byte not yet written.
  uint32_t pending() const { return pending_; }

  // A match for the bytes at i, none of them written yet; `m` must fit a command.
  void Match(uint32_t i, Match m) {
    op_ = WriteLiteralRuns(op_, w_ + pending_, i - pending_);
    const uint32_t carried = (i - pending_) & 3;
    op_ = WriteMatch(op_, m.distance, m.length, w_ + i - carried, carried);
    pending_ = i + m.length;
  }

  // The rest of the input's n bytes, then the stop command; returns the end of
  // the output.
  uint8_t* Finish(uint32_t n) {
    op_ = WriteLiteralRuns(op_, w_ + pending_, n - pending_);
    const uint32_t carried = (n - pending_) & 3;
    return WriteStop(op_, w_ + n - carried, carried);
  }

 private:
  uint8_t* op_;
  const uint8_t* w_;
  uint32_t pending_ = 0;
};

// Lengths 1 and 2 are never matched, and the shorter forms reach only so far
// back: the search may find a match that no command can use.
inline bool Usable(Match m) {
  return m.length > 2 && (m.length != 3 || m.distance <= 1024) && (m.length != 4 || m.distance <= 16384);
}

enum class PackResult { kRefused, kNoWorkCopy, kFailedLate, kDone };

PackResult PackInto(std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
  const std::size_t size = raw.size();
  if (size == 0 || IsPacked(raw) || size > kMaxUnpackedSize) return PackResult::kRefused;
  const uint32_t n = static_cast<uint32_t>(size);

  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[size + kZeroTail + kSlack]);
  if (!work) return PackResult::kNoWorkCopy;
  std::memcpy(work.get(), raw.data(), size);
  std::memset(work.get() + size, 0, kZeroTail + kSlack);
  const uint8_t* const w = work.get();

  MatchFinder finder(w);
  std::vector<uint8_t> packed;
  try {
    packed.resize(MaxPackedSize(size));
  } catch (const std::bad_alloc&) {
    return PackResult::kFailedLate;
  }
  if (!finder.Allocate()) return PackResult::kFailedLate;

  CommandEmitter emit(WriteHeader(packed.data(), n), w);
  for (uint32_t i = 0; i < n; ++i) {
    const Candidates candidates = finder.Add(i);
    if (i < emit.pending()) continue;
    Match m = finder.Find(i, candidates);
    m.length = std::min(m.length, n - i);
    if (Usable(m)) emit.Match(i, m);
  }
  uint8_t* const end = emit.Finish(n);

  packed.resize(static_cast<std::size_t>(end - packed.data()));
  try {
    packed.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    return PackResult::kFailedLate;
  }
  out = std::move(packed);
  return PackResult::kDone;
}

}  // namespace

bool PackTo(std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
  return PackInto(raw, out) == PackResult::kDone;
}

bool Pack(std::vector<uint8_t>& buffer) {
  std::vector<uint8_t> packed;
  switch (PackInto(buffer, packed)) {
    case PackResult::kDone:
      buffer = std::move(packed);
      return true;
    case PackResult::kFailedLate:
      buffer.clear();
      buffer.shrink_to_fit();
      return false;
    case PackResult::kRefused:
    case PackResult::kNoWorkCopy:
      return false;
  }
  return false;
}

}  // namespace codec
