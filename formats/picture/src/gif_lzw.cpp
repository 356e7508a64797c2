#include "gif_lzw.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace formats::picture::gif_lzw {

namespace {

constexpr int kMaxBits = 12;
constexpr uint32_t kTableSize = 1u << kMaxBits;

// The strings of the decoder's table, each as its last byte and the code of
// the string before it, with its length and first byte so that a code is
// written out back to front in one pass.
struct Table {
  uint16_t prefix[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t first[kTableSize];
  uint16_t length[kTableSize];
};

}  // namespace

Status Decode(int min_code_size, std::span<const uint8_t> data, std::span<uint8_t> pixels) {
  const uint32_t clear = 1u << min_code_size;
  const uint32_t end = clear + 1;
  const int start_width = min_code_size + 1;
  auto table = std::make_unique<Table>();
  for (uint32_t c = 0; c < std::min(clear, 256u); ++c) {
    table->suffix[c] = table->first[c] = static_cast<uint8_t>(c);
    table->length[c] = 1;
  }

  uint32_t next = clear + 2;
  int width = start_width;
  bool after_clear = true;  // the first code of a table has no string before it
  uint32_t previous = 0;
  uint32_t bits = 0;
  int bit_count = 0;
  std::size_t at = 0;
  std::size_t done = 0;
  while (done < pixels.size()) {
    while (bit_count < width) {
      if (at == data.size()) return Status::kShort;
      bits |= uint32_t{data[at++]} << bit_count;
      bit_count += 8;
    }
    const uint32_t code = bits & ((1u << width) - 1);
    bits >>= width;
    bit_count -= width;

    if (code == clear) {
      next = clear + 2;
      width = start_width;
      after_clear = true;
      continue;
    }
    if (code == end) return Status::kShort;
    if (code < clear && code > 255) return Status::kWideIndex;
    if (after_clear) {
      if (code > clear) return Status::kCorrupt;
      after_clear = false;
    } else {
      // The code equal to the next free one (possible only while the table
      // has room) is the previous string and its own first byte.
      if (code > next) return Status::kCorrupt;
      if (next < kTableSize) {
        const uint8_t first = code == next ? table->first[previous] : table->first[code];
        table->prefix[next] = static_cast<uint16_t>(previous);
        table->suffix[next] = first;
        table->first[next] = table->first[previous];
        table->length[next] = static_cast<uint16_t>(table->length[previous] + 1);
        ++next;
        if (next == (1u << width) && width < kMaxBits) ++width;
      }
    }

    // Written back to front; the bytes past the last pixel are dropped.
    const std::size_t length = table->length[code];
    uint32_t c = code;
    for (std::size_t i = length; i-- > 0;) {
      if (done + i < pixels.size()) pixels[done + i] = table->suffix[c];
      c = table->prefix[c];
    }
    done += std::min(length, pixels.size() - done);
    previous = code;
  }
  return Status::kComplete;
}

namespace {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t code, int width) {
    bits_ |= code << bit_count_;
    bit_count_ += width;
    while (bit_count_ >= 8) {
      out_.push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      bit_count_ -= 8;
    }
  }
  void Flush() {
    if (bit_count_ > 0) out_.push_back(static_cast<uint8_t>(bits_));
    bits_ = 0;
    bit_count_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint32_t bits_ = 0;
  int bit_count_ = 0;
};

// The encoder's strings, found by (code of the string before, next byte) in an
// open-addressed table at most half full, so each pixel costs a constant.
class StringTable {
 public:
  static constexpr int kSlotBits = kMaxBits + 1;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  StringTable() : keys_(kSlots, kEmpty), codes_(kSlots) {}

  // The slot of the key: where its code is, or where it would go.
  std::size_t Find(uint32_t key) const {
    std::size_t slot = (key * 2654435761u) >> (32 - kSlotBits);
    while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }
  bool Holds(std::size_t slot) const { return keys_[slot] != kEmpty; }
  uint32_t Code(std::size_t slot) const { return codes_[slot]; }
  void Add(std::size_t slot, uint32_t key, uint32_t code) {
    keys_[slot] = key;
    codes_[slot] = static_cast<uint16_t>(code);
  }
  void Clear() { std::fill(keys_.begin(), keys_.end(), kEmpty); }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<uint32_t> keys_;
  std::vector<uint16_t> codes_;
};

}  // namespace

void Encode(int min_code_size, std::span<const uint8_t> pixels, std::vector<uint8_t>& out) {
  const uint32_t clear = 1u << min_code_size;
  const uint32_t end = clear + 1;
  const int start_width = min_code_size + 1;
  BitWriter writer(out);

  // The width follows the decoder's table, which is one entry behind ours: it
  // adds an entry on every code but the first after a clear.
  int width = start_width;
  uint32_t decoder_next = clear + 2;
  bool after_clear = true;
  const auto put = [&](uint32_t code) {
    writer.Put(code, width);
    if (code == clear) {
      width = start_width;
      decoder_next = clear + 2;
      after_clear = true;
    } else if (after_clear) {
      after_clear = false;
    } else if (decoder_next < kTableSize) {
      ++decoder_next;
      if (decoder_next == (1u << width) && width < kMaxBits) ++width;
    }
  };

  put(clear);
  if (!pixels.empty()) {
    StringTable strings;
    uint32_t next = clear + 2;
    uint32_t current = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
      const uint32_t key = (current << 8) | pixels[i];
      const std::size_t slot = strings.Find(key);
      if (strings.Holds(slot)) {
        current = strings.Code(slot);
        continue;
      }
      put(current);
      if (next < kTableSize) {
        strings.Add(slot, key, next++);
      } else {
        put(clear);
        strings.Clear();
        next = clear + 2;
      }
      current = pixels[i];
    }
    put(current);
  }
  put(end);
  writer.Flush();
}

}  // namespace formats::picture::gif_lzw
