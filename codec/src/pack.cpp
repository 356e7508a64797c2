#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "codec/packed_stream.h"
#include "platform/bytes.h"

namespace codec {

namespace {

constexpr uint32_t kMaxMatch = 1028;
constexpr uint32_t kWindow = 0x20000;   // chain slots; a candidate must lie closer than this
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
constexpr uint32_t kMaxLiteralRun = 112;
// The zero tail lets the pair key and the comparisons read past the input's end,
// and those bytes take part in the match lengths. The extra word is ours: it lets
// the comparison load 8 bytes at a time without changing any result.
constexpr std::size_t kZeroTail = kMaxMatch;
constexpr std::size_t kSlack = 8;

// One slot per position of the window: the previous position in the same
// four-byte chain, and this position's number among the positions that share its
// first two bytes. Kept together because the search reads both per candidate.
// Per two-byte key: how many positions have had it, and the latest of them.
struct PairInfo {
  uint32_t count;
  int32_t last;
};

struct Link {
  int32_t previous;
  uint32_t ordinal;
};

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

// Literal runs for the pending bytes while four or more remain; returns the new
// output position. The 0 to 3 bytes left over travel with the next command.
inline uint8_t* WriteLiteralRuns(uint8_t* op, const uint8_t* work, uint32_t& pending_start, uint32_t end) {
  while (end - pending_start >= 4) {
    uint32_t run = std::min((end - pending_start) & ~3u, kMaxLiteralRun);
    *op++ = static_cast<uint8_t>(0xE0 + (run / 4 - 1));
    std::memcpy(op, work + pending_start, run);
    op += run;
    pending_start += run;
  }
  return op;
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

enum class PackResult { kRefused, kNoWorkCopy, kFailedLate, kDone };

PackResult PackInto(std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
  const std::size_t size = raw.size();
  if (size == 0 || IsPacked(raw) || size > kMaxUnpackedSize) return PackResult::kRefused;
  const uint32_t n = static_cast<uint32_t>(size);

  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[size + kZeroTail + kSlack]);
  if (!work) return PackResult::kNoWorkCopy;
  std::memcpy(work.get(), raw.data(), size);
  std::memset(work.get() + size, 0, kZeroTail + kSlack);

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
  std::unique_ptr<PairInfo[]> pairs(new (std::nothrow) PairInfo[256 * 256]);
  std::unique_ptr<int32_t[]> chain2(new (std::nothrow) int32_t[kWindow]);
  std::unique_ptr<int32_t[]> head3(new (std::nothrow) int32_t[kNearHashSize]);
  std::unique_ptr<int32_t[]> head4(new (std::nothrow) int32_t[kHashSize]);
  std::unique_ptr<int32_t[]> chain3(new (std::nothrow) int32_t[kNearMask + 1]);
  std::unique_ptr<Link[]> chain4(new (std::nothrow) Link[kWindow]);
  std::vector<uint8_t> packed;
  try {
    packed.resize(MaxPackedSize(size));
  } catch (const std::bad_alloc&) {
    return PackResult::kFailedLate;
  }
  if (!pairs || !chain2 || !head3 || !head4 || !chain3 || !chain4) return PackResult::kFailedLate;
  std::fill_n(pairs.get(), 256 * 256, PairInfo{0, -1});
  std::fill_n(head3.get(), kNearHashSize, -1);
  std::fill_n(head4.get(), kHashSize, -1);

  const uint8_t* const w = work.get();
  uint8_t* op = packed.data();
  *op++ = 0x10;
  *op++ = 0xFB;
  platform::StoreBE24(op, n);
  op += 3;

  uint32_t pending = 0;  // first input byte not yet written
  for (uint32_t i = 0; i < n; ++i) {
    // The tables learn every position, also those inside a match already written.
    // Ring slots are reused only after their position has left the window.
    PairInfo& pair = pairs[(uint32_t{w[i]} << 8) | w[i + 1]];
    const uint32_t my_ordinal = ++pair.count;
    const int32_t candidate2 = pair.last;
    chain2[i & kChainMask] = candidate2;
    pair.last = static_cast<int32_t>(i);
    const uint32_t first4 = Load32(w + i);
    const uint32_t first3 = first4 & 0xFFFFFF;
    const uint32_t hash3 = Hash(first3) >> (kHashBits - kNearHashBits);
    const uint32_t hash4 = Hash(first4);
    int32_t candidate3 = head3[hash3];
    int32_t candidate = head4[hash4];
    chain3[i & kNearMask] = candidate3;
    chain4[i & kChainMask] = Link{candidate, my_ordinal};
    head3[hash3] = static_cast<int32_t>(i);
    head4[hash4] = static_cast<int32_t>(i);
    if (i < pending) continue;

    // Nearest candidates first; a later one must be strictly longer to win.
    uint32_t best_length = 0;
    uint32_t best_distance = 0;
    uint32_t steps = 0;
    while (candidate >= 0 && i - static_cast<uint32_t>(candidate) < kWindow) {
      if (++steps > kMaxSteps) break;
      const uint32_t c = static_cast<uint32_t>(candidate);
      const Link link = chain4[c & kChainMask];
      candidate = link.previous;
      if (Load32(w + c) != first4) continue;  // another key in the same hash slot
      if (my_ordinal - link.ordinal > kMaxTries) break;
      // Differing within the best length, it cannot be longer: skip the count.
      if (best_length != 0 && w[c + best_length] != w[i + best_length]) continue;
      const uint32_t length = MatchLength(w + c, w + i);
      if (length > best_length) {
        best_length = length;
        best_distance = i - c;
        if (length == kMaxMatch) break;  // nothing can be longer
      }
    }
    if (best_length == 0 && steps <= kMaxSteps) {
      // A 3-byte match is used only up to 1,024 bytes back, so look no further.
      while (candidate3 >= 0 && i - static_cast<uint32_t>(candidate3) <= kNear) {
        if (++steps > kMaxSteps) break;
        const uint32_t c = static_cast<uint32_t>(candidate3);
        if ((Load32(w + c) & 0xFFFFFF) == first3) {
          if (my_ordinal - chain4[c & kChainMask].ordinal <= kMaxTries) {
            best_length = 3;
            best_distance = i - c;
          }
          break;
        }
        candidate3 = chain3[c & kNearMask];
      }
    }
    if (steps > kMaxSteps) {
      const Match m = TwoByteSearch(w, i, candidate2, chain2.get());
      best_length = m.length;
      best_distance = m.distance;
    }

    best_length = std::min(best_length, n - i);
    if (best_length <= 2 || (best_length == 3 && best_distance > 1024) ||
        (best_length == 4 && best_distance > 16384)) {
      continue;
    }

    op = WriteLiteralRuns(op, w, pending, i);
    const uint32_t p = i - pending;
    const uint32_t o = best_distance - 1;
    if (best_length <= 10 && best_distance <= 1024) {
      *op++ = static_cast<uint8_t>(((o >> 8) << 5) | ((best_length - 3) << 2) | p);
      *op++ = static_cast<uint8_t>(o);
    } else if (best_length <= 67 && best_distance <= 16384) {
      *op++ = static_cast<uint8_t>(0x80 + (best_length - 4));
      *op++ = static_cast<uint8_t>((p << 6) | (o >> 8));
      *op++ = static_cast<uint8_t>(o);
    } else {
      const uint32_t m = best_length - 5;
      *op++ = static_cast<uint8_t>(0xC0 | ((o >> 16) << 4) | ((m >> 8) << 2) | p);
      *op++ = static_cast<uint8_t>(o >> 8);
      *op++ = static_cast<uint8_t>(o);
      *op++ = static_cast<uint8_t>(m);
    }
    for (uint32_t k = 0; k < p; ++k) *op++ = w[pending + k];
    pending = i + best_length;
  }

  op = WriteLiteralRuns(op, w, pending, n);
  const uint32_t p = n - pending;
  *op++ = static_cast<uint8_t>(0xFC + p);
  for (uint32_t k = 0; k < p; ++k) *op++ = w[pending + k];

  packed.resize(static_cast<std::size_t>(op - packed.data()));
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
