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
constexpr int kMaxTries = 50;
constexpr uint32_t kMaxLiteralRun = 112;
// The zero tail lets the pair key and the comparisons read past the input's end,
// and those bytes take part in the match lengths. The extra word is ours: it lets
// the comparison load 8 bytes at a time without changing any result.
constexpr std::size_t kZeroTail = kMaxMatch;
constexpr std::size_t kSlack = 8;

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

enum class PackResult { kRefused, kNoWorkCopy, kFailedLate, kDone };

PackResult PackInto(std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
  const std::size_t size = raw.size();
  if (size == 0 || IsPacked(raw) || size > kMaxUnpackedSize) return PackResult::kRefused;
  const uint32_t n = static_cast<uint32_t>(size);

  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[size + kZeroTail + kSlack]);
  if (!work) return PackResult::kNoWorkCopy;
  std::memcpy(work.get(), raw.data(), size);
  std::memset(work.get() + size, 0, kZeroTail + kSlack);

  std::unique_ptr<int32_t[]> head(new (std::nothrow) int32_t[256 * 256]);
  std::unique_ptr<int32_t[]> chain(new (std::nothrow) int32_t[kWindow]);
  std::vector<uint8_t> packed;
  try {
    packed.resize(MaxPackedSize(size));
  } catch (const std::bad_alloc&) {
    return PackResult::kFailedLate;
  }
  if (!head || !chain) return PackResult::kFailedLate;
  std::fill_n(head.get(), 256 * 256, -1);
  std::fill_n(chain.get(), kWindow, -1);

  const uint8_t* const w = work.get();
  uint8_t* op = packed.data();
  *op++ = 0x10;
  *op++ = 0xFB;
  platform::StoreBE24(op, n);
  op += 3;

  uint32_t pending = 0;  // first input byte not yet written
  for (uint32_t i = 0; i < n; ++i) {
    // The tables learn every position, also those inside a match already written.
    const uint32_t key = (uint32_t{w[i]} << 8) | w[i + 1];
    int32_t candidate = head[key];
    chain[i & kChainMask] = candidate;
    head[key] = static_cast<int32_t>(i);
    if (i < pending) continue;

    // Nearest candidates first; a later one must be strictly longer to win.
    uint32_t best_length = 0;
    uint32_t best_distance = 0;
    for (int tries = 0; candidate >= 0 && i - static_cast<uint32_t>(candidate) < kWindow && tries < kMaxTries;
         ++tries) {
      const uint32_t c = static_cast<uint32_t>(candidate);
      uint32_t length;
      if (w[c + 2] != w[i + 2]) {
        length = 2;
      } else if (best_length >= 3 && w[c + best_length] != w[i + best_length]) {
        // Differs within the best length: it cannot be longer, so skip the count.
        length = 0;
      } else {
        length = MatchLength(w + c, w + i);
      }
      if (length > best_length) {
        best_length = length;
        best_distance = i - c;
        if (length == kMaxMatch) break;  // nothing can be longer
      }
      candidate = chain[c & kChainMask];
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
