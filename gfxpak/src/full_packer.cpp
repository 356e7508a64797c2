#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/packed_stream.h"
#include "gfxpak/fatal.h"
#include "gfxpak/packers.h"
#include "platform/bytes.h"
#include "platform/file.h"

namespace gfxpak {
namespace {

constexpr uint32_t kBlockEntries = 32;
constexpr uint32_t kWindow = 0x20000;  // the farthest a four-byte command reaches
constexpr uint32_t kMaxMatch = 1028;   // the longest a four-byte command carries
constexpr uint16_t kMaxRun = 65534;
constexpr uint32_t kLongestRun = 112;  // literal run command 0xFB
constexpr std::size_t kProgressStep = 10000;

// Where each two-byte value occurred: 65,536 lists of 32-entry blocks, newest
// block first. A run of one byte value gives the same key at every position,
// so it is kept as one entry (its first position and how many follow) rather
// than thousands. Blocks that have slid out of the window go to a free list
// when a search runs into them, so memory stays near one window's worth for
// busy keys.
class MatchIndex {
 public:
  MatchIndex(const uint8_t* data, std::size_t size) : data_(data), size_(size), heads_(65536, -1) {}

  // `position` + 1 must lie inside the input.
  void Add(uint32_t position) {
    const uint32_t key = Key(data_ + position);
    const int32_t head = heads_[key];
    if (head >= 0) {
      Block& block = blocks_[static_cast<std::size_t>(head)];
      const uint32_t last = block.count - 1;
      if (block.pos[last] + 1u + block.run[last] == position && block.run[last] < kMaxRun) {
        ++block.run[last];
        return;
      }
      if (block.count < kBlockEntries) {
        block.pos[block.count] = position;
        block.run[block.count] = 0;
        block.third[block.count] = Third(position);
        ++block.count;
        return;
      }
    }
    const int32_t fresh = NewBlock();
    Block& block = blocks_[static_cast<std::size_t>(fresh)];
    block.next = head;
    block.count = 1;
    block.pos[0] = position;
    block.run[0] = 0;
    block.third[0] = Third(position);
    heads_[key] = fresh;
  }

  // The best earlier copy of the bytes at `position`, which must just have been
  // added: returns its length (0 when there is none) and sets `match`. Matches
  // never run past `limit` bytes, and `limit` bytes from `position` must lie
  // inside the input.
  //
  // The newest entry of every block is passed over, which also keeps the entry
  // just made for `position` itself out of the search.
  uint32_t Search(uint32_t position, uint32_t limit, uint32_t& match) {
    const uint8_t* cur = data_ + position;
    uint32_t best = 0;
    const uint8_t third = cur[2];
    for (int32_t b = heads_[Key(cur)]; b >= 0;) {
      Block& block = blocks_[static_cast<std::size_t>(b)];
      const int last = static_cast<int>(block.count) - 2;  // the newest entry is passed over
      if (last >= 0 && position - block.pos[0] <= kWindow) {
        // The whole block lies inside the window: only entries whose third byte
        // agrees can match, and the block keeps those bytes side by side.
        uint32_t agree = 0;
        for (int e = 0; e <= last; ++e) agree |= static_cast<uint32_t>(block.third[e] == third) << e;
        while (agree != 0) {
          const int e = 31 - std::countl_zero(agree);  // newest first
          agree &= ~(1u << e);
          if (Consider(block.pos[e], cur, limit, best, match)) return best;
        }
      } else {
        for (int e = last; e >= 0; --e) {
          const uint32_t c = block.pos[e];
          if (position - c > kWindow) {
            Release(block.next);
            block.next = -1;
            return best;
          }
          if (block.third[e] != third) continue;
          if (Consider(c, cur, limit, best, match)) return best;
        }
      }
      b = block.next;
    }
    return best;
  }

 private:
  struct Block {
    int32_t next;  // the older block, -1 for none
    uint32_t count;
    uint32_t pos[kBlockEntries];
    uint16_t run[kBlockEntries];
    uint8_t third[kBlockEntries];  // the third byte at each position
  };

  // The third byte at a position; positions that close to the end are never
  // candidates, so what stands for them does not matter.
  uint8_t Third(uint32_t position) const { return position + 2 < size_ ? data_[position + 2] : 0; }

  // A candidate whose first three bytes agree: takes it when strictly longer;
  // true when the search is over (the match reaches the limit).
  bool Consider(uint32_t c, const uint8_t* cur, uint32_t limit, uint32_t& best, uint32_t& match) const {
    const uint8_t* cand = data_ + c;
    // Only a strictly longer match counts, and that needs the byte at the current
    // best length to agree (best < limit, so it is in range).
    if (cand[best] != cur[best]) return false;
    const uint32_t length = MatchLength(cand, cur, limit);
    if (length > best) {
      best = length;
      match = c;
      if (length == limit) return true;
    }
    return false;
  }

  static uint32_t Key(const uint8_t* p) { return p[0] + 256u * p[1]; }

  // The first three bytes are known to agree.
  static uint32_t MatchLength(const uint8_t* cand, const uint8_t* cur, uint32_t limit) {
    uint32_t length = 3;
    if constexpr (std::endian::native == std::endian::little) {
      while (length + 8 <= limit) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, cand + length, 8);
        std::memcpy(&b, cur + length, 8);
        if (a != b) return length + static_cast<uint32_t>(std::countr_zero(a ^ b)) / 8;
        length += 8;
      }
    }
    while (length < limit && cand[length] == cur[length]) ++length;
    return length;
  }

  int32_t NewBlock() {
    if (free_ >= 0) {
      const int32_t b = free_;
      free_ = blocks_[static_cast<std::size_t>(b)].next;
      return b;
    }
    blocks_.emplace_back();
    return static_cast<int32_t>(blocks_.size() - 1);
  }

  void Release(int32_t b) {
    while (b >= 0) {
      Block& block = blocks_[static_cast<std::size_t>(b)];
      const int32_t next = block.next;
      block.next = free_;
      free_ = b;
      b = next;
    }
  }

  const uint8_t* data_;
  std::size_t size_;
  std::vector<int32_t> heads_;
  std::vector<Block> blocks_;
  int32_t free_ = -1;
};

// Literal runs for `count` bytes from `from`: 112 at a time while more than 112
// remain, then the largest multiple of 4. Returns the 0 to 3 bytes left over,
// which the next command carries.
std::size_t PutLiterals(std::vector<uint8_t>& out, const uint8_t* from, std::size_t count) {
  while (count > kLongestRun) {
    out.push_back(0xFB);
    out.insert(out.end(), from, from + kLongestRun);
    from += kLongestRun;
    count -= kLongestRun;
  }
  if (count > 3) {
    const std::size_t run = count & ~std::size_t{3};
    out.push_back(static_cast<uint8_t>(0xE0 + (run / 4 - 1)));
    out.insert(out.end(), from, from + run);
    count -= run;
  }
  return count;
}

void PutMatch(std::vector<uint8_t>& out, uint32_t distance, uint32_t length, uint32_t carried) {
  const uint32_t o = distance - 1;
  if (o < 1024 && length >= 3 && length <= 10) {
    out.push_back(static_cast<uint8_t>(((o >> 8) << 5) | ((length - 3) << 2) | carried));
    out.push_back(static_cast<uint8_t>(o));
  } else if (o < 16384 && length >= 4 && length <= 67) {
    out.push_back(static_cast<uint8_t>(0x80 + (length - 4)));
    out.push_back(static_cast<uint8_t>((carried << 6) | (o >> 8)));
    out.push_back(static_cast<uint8_t>(o));
  } else if (o < 131072 && length >= 5 && length <= kMaxMatch) {
    const uint32_t n = length - 5;
    out.push_back(static_cast<uint8_t>(0xC0 | ((o >> 16) << 4) | ((n >> 8) << 2) | carried));
    out.push_back(static_cast<uint8_t>(o >> 8));
    out.push_back(static_cast<uint8_t>(o));
    out.push_back(static_cast<uint8_t>(n));
  } else {
    Fatal("compression failed, too long data (shouldn't happen)");
  }
}

void PrintProgress(std::FILE* progress, std::size_t position, std::size_t length,
                   std::size_t written) {
  char line[160];
  std::snprintf(line, sizeof line, "compressing %d/%d (%d%%%%) (OUT %d %d%%%%)%c",
                static_cast<int>(position), static_cast<int>(length),
                static_cast<int>(static_cast<uint64_t>(position) * 100 / length),
                static_cast<int>(written),
                static_cast<int>(static_cast<uint64_t>(written) * 100 / position), '\r');
  // The line is a format of its own (each "%%" prints one percent sign); it
  // holds nothing but our numbers, so it is safe to use as one.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
  std::fprintf(progress, line);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

}  // namespace

std::vector<uint8_t> PackFull(std::span<const uint8_t> data, std::FILE* progress) {
  const std::size_t n = data.size();
  if (n > kMaxPackInput)
    Fatal("cannot compress %llu bytes: a packed stream holds at most %llu",
          static_cast<unsigned long long>(n), static_cast<unsigned long long>(kMaxPackInput));
  const uint8_t* in = data.data();

  std::vector<uint8_t> out;
  out.reserve(codec::MaxPackedSize(n));
  out.insert(out.end(), {0x10, 0xFB, 0, 0, 0});
  platform::StoreBE24(&out[2], static_cast<uint32_t>(n));

  // Positions below n - 3 are searched; a match never takes in the last byte,
  // so every position indexed has its second byte inside the input.
  const std::size_t end = n > 3 ? n - 3 : 0;
  std::size_t literal_start = 0;
  if (end > 1) {
    MatchIndex index(in, n);
    index.Add(0);
    std::size_t next_report = 0;
    for (std::size_t pos = 1; pos < end;) {
      if (pos >= next_report) {
        if (progress != nullptr) PrintProgress(progress, pos, n, out.size());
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
      const std::size_t carried = PutLiterals(out, in + literal_start, pos - literal_start);
      PutMatch(out, distance, length, static_cast<uint32_t>(carried));
      out.insert(out.end(), in + pos - carried, in + pos);
      for (uint32_t q = here + 1; q < here + length; ++q) index.Add(q);
      pos += length;
      literal_start = pos;
    }
  }
  const std::size_t rest = PutLiterals(out, in + literal_start, n - literal_start);
  out.push_back(static_cast<uint8_t>(0xFC + rest));
  out.insert(out.end(), in + n - rest, in + n);

  if (progress != nullptr) {
    std::fprintf(progress, "%79s\r", "");
    std::fprintf(progress, "old size %d, new size %d\n", static_cast<int>(n),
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
