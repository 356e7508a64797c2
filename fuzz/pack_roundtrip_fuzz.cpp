// Encoder round trip. Every input the encoder accepts must come back unchanged
// through the decoder, within the promised size bound; the in-place form must
// write the very same bytes as the copying form, and both the same bytes as a
// plain rewrite of the match search (the output is fixed, not merely valid).
//
// The first fuzz byte picks how the input is made. Even: the rest is the input as
// it is. Odd: the rest is a little program that builds the input (runs, noise,
// copies and repeated patterns at chosen distances), so that long matches and
// distances at the edges of what each command can reach turn up, which raw fuzz
// bytes of a few kilobytes never would.

#include <codec/packed_stream.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fuzz_check.h"

namespace {

// Big enough for a copy from just past the farthest reachable distance, small
// enough to keep a run fast.
constexpr std::size_t kBuiltLimit = 300'000;

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Empty() const { return pos_ >= bytes_.size(); }
  uint8_t U8() { return Empty() ? 0 : bytes_[pos_++]; }
  uint32_t U16() { return (uint32_t{U8()} << 8) | U8(); }
  uint32_t U24() { return (U16() << 8) | U8(); }

  std::span<const uint8_t> Take(std::size_t n) {
    n = std::min(n, bytes_.size() - std::min(pos_, bytes_.size()));
    const auto taken = bytes_.subspan(pos_, n);
    pos_ += n;
    return taken;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

class Builder {
 public:
  explicit Builder(Reader& reader) : reader_(reader) {}

  std::vector<uint8_t> Build() {
    while (!reader_.Empty() && Room() > 0) Step();
    return std::move(out_);
  }

 private:
  std::size_t Room() const { return kBuiltLimit - out_.size(); }

  // The edges sit where one command form stops reaching and the next must take
  // over, and just past the farthest distance the encoder may use. Far distances
  // are the rarer choice: each one pads the input past 100 KB, and a run's speed
  // falls with the input's size.
  uint32_t Distance() {
    static constexpr std::array<uint32_t, 4> kEdges = {1024, 16384, 131071, 131072};
    const uint8_t kind = reader_.U8();
    const uint32_t v = reader_.U24();
    switch (kind % 8) {
      case 0:
      case 1:
      case 2: return 1 + v % 64;
      case 3:
      case 4: return 1 + v % 4096;
      case 5: return 1 + v % 140'000;
      default: return kEdges[v % 4] - 4 + (v >> 2) % 8;
    }
  }

  uint32_t Length() {
    static constexpr std::array<uint32_t, 13> kEdges = {3,    4,    5,    10,   11,   66,  67,
                                                        68,   1027, 1028, 1029, 2056, 2057};
    const uint8_t kind = reader_.U8();
    const uint32_t v = reader_.U16();
    switch (kind % 4) {
      case 0: return 1 + v % 12;
      case 1: return kEdges[v % kEdges.size()];
      case 2: return 1 + v % 4096;
      default: return 1 + v;
    }
  }

  // Filler the encoder can do little with, so that a match it finds is the one
  // the program placed rather than one in the padding.
  void Noise(std::size_t n) {
    n = std::min(n, Room());
    for (std::size_t i = 0; i < n; ++i) {
      noise_ ^= noise_ << 13;
      noise_ ^= noise_ >> 17;
      noise_ ^= noise_ << 5;
      out_.push_back(static_cast<uint8_t>(noise_ >> 24));
    }
  }

  void Bytes(std::span<const uint8_t> bytes) {
    bytes = bytes.first(std::min(bytes.size(), Room()));
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }

  // Byte by byte, so a distance shorter than the length repeats the tail.
  void Copy(std::size_t distance, std::size_t length) {
    if (out_.size() < distance) Noise(distance - out_.size());
    if (out_.size() < distance) return;
    length = std::min(length, Room());
    for (std::size_t i = 0; i < length; ++i) out_.push_back(out_[out_.size() - distance]);
  }

  void Step() {
    const uint8_t op = reader_.U8();
    const std::size_t param = op / 5;
    switch (op % 5) {
      case 0:
        Bytes(reader_.Take(1 + param));
        break;
      case 1: {
        const uint32_t distance = Distance();
        Copy(distance, Length());
        break;
      }
      case 2: {
        const uint8_t value = reader_.U8();
        out_.insert(out_.end(), std::min<std::size_t>(Length(), Room()), value);
        break;
      }
      case 3:
        Noise(Length());
        break;
      case 4: {
        const std::vector<uint8_t> pattern = [&] {
          const auto taken = reader_.Take(1 + param % 16);
          return std::vector<uint8_t>(taken.begin(), taken.end());
        }();
        const uint32_t distance = Distance();
        const int repeats = 2 + reader_.U8() % 6;
        for (int i = 0; i < repeats && Room() > 0; ++i) {
          Bytes(pattern);
          if (distance > pattern.size()) Noise(distance - pattern.size());
        }
        break;
      }
    }
  }

  Reader& reader_;
  std::vector<uint8_t> out_;
  uint32_t noise_ = 0x9E3779B9;
};

// The encoder's choices written the slow, obvious way, so that every speed-up of
// the real match search is checked to choose exactly the same commands. For each
// position not yet covered: walk the earlier positions that share its first two
// bytes, nearest first, at most 50 of them and fewer than 131,072 bytes back; a
// later candidate wins only with a strictly longer match, counted over the input
// followed by zeros and capped at 1,028, then cut at the input's end. Matches of
// 3 bytes reach 1,024 bytes back and matches of 4 reach 16,384; anything shorter or
// farther stays literal.
std::vector<uint8_t> ReferencePack(const std::vector<uint8_t>& raw) {
  constexpr uint32_t kMaxMatch = 1028;
  constexpr uint32_t kWindow = 131072;
  constexpr int kMaxTries = 50;
  const auto n = static_cast<uint32_t>(raw.size());
  std::vector<uint8_t> padded(raw);
  padded.resize(n + kMaxMatch + 1);
  const uint8_t* const w = padded.data();

  std::vector<uint8_t> out = {0x10, 0xFB, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                              static_cast<uint8_t>(n)};
  uint32_t pending = 0;
  const auto literal_runs = [&](uint32_t end) {
    while (end - pending >= 4) {
      const uint32_t run = std::min<uint32_t>((end - pending) & ~3u, 112);
      out.push_back(static_cast<uint8_t>(0xE0 + run / 4 - 1));
      out.insert(out.end(), raw.begin() + pending, raw.begin() + pending + run);
      pending += run;
    }
  };

  std::vector<int32_t> head(65536, -1);
  std::vector<int32_t> previous(n, -1);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t key = (uint32_t{w[i]} << 8) | w[i + 1];
    previous[i] = head[key];
    head[key] = static_cast<int32_t>(i);
    if (i < pending) continue;

    uint32_t best_length = 0;
    uint32_t best_distance = 0;
    int32_t candidate = previous[i];
    for (int tries = 0; candidate >= 0 && i - static_cast<uint32_t>(candidate) < kWindow && tries < kMaxTries;
         ++tries) {
      const auto c = static_cast<uint32_t>(candidate);
      uint32_t length = 0;
      while (length < kMaxMatch && w[c + length] == w[i + length]) ++length;
      if (length > best_length) {
        best_length = length;
        best_distance = i - c;
        if (length == kMaxMatch) break;  // nothing farther can be longer
      }
      candidate = previous[c];
    }

    best_length = std::min(best_length, n - i);
    if (best_length <= 2 || (best_length == 3 && best_distance > 1024) ||
        (best_length == 4 && best_distance > 16384)) {
      continue;
    }
    literal_runs(i);
    const uint32_t p = i - pending;
    const uint32_t o = best_distance - 1;
    if (best_length <= 10 && best_distance <= 1024) {
      out.push_back(static_cast<uint8_t>(((o >> 8) << 5) | ((best_length - 3) << 2) | p));
      out.push_back(static_cast<uint8_t>(o));
    } else if (best_length <= 67 && best_distance <= 16384) {
      out.push_back(static_cast<uint8_t>(0x80 + best_length - 4));
      out.push_back(static_cast<uint8_t>((p << 6) | (o >> 8)));
      out.push_back(static_cast<uint8_t>(o));
    } else {
      const uint32_t m = best_length - 5;
      out.push_back(static_cast<uint8_t>(0xC0 | ((o >> 16) << 4) | ((m >> 8) << 2) | p));
      out.push_back(static_cast<uint8_t>(o >> 8));
      out.push_back(static_cast<uint8_t>(o));
      out.push_back(static_cast<uint8_t>(m));
    }
    out.insert(out.end(), raw.begin() + pending, raw.begin() + i);
    pending = i + best_length;
  }
  literal_runs(n);
  out.push_back(static_cast<uint8_t>(0xFC + n - pending));
  out.insert(out.end(), raw.begin() + pending, raw.end());
  return out;
}

const std::vector<uint8_t>& Marker() {
  static const std::vector<uint8_t> marker = {0xDE, 0xAD, 0xBE, 0xEF, 0x5A};
  return marker;
}

std::vector<uint8_t> WithDeclaredSize(std::vector<uint8_t> packed, uint32_t size) {
  packed[2] = static_cast<uint8_t>(size >> 16);
  packed[3] = static_cast<uint8_t>(size >> 8);
  packed[4] = static_cast<uint8_t>(size);
  return packed;
}

void CheckRoundTrip(const std::vector<uint8_t>& raw) {
  const bool must_refuse = raw.empty() || (raw.size() >= 2 && raw[0] == 0x10 && raw[1] == 0xFB);

  std::vector<uint8_t> packed = Marker();
  const bool packed_ok = codec::PackTo(raw, packed);
  FUZZ_CHECK(packed_ok != must_refuse);

  std::vector<uint8_t> buffer = raw;
  const bool in_place_ok = codec::Pack(buffer);
  FUZZ_CHECK(in_place_ok == packed_ok);

  if (!packed_ok) {
    FUZZ_CHECK(packed == Marker());
    FUZZ_CHECK(buffer == raw);
    return;
  }

  FUZZ_CHECK(buffer == packed);
  FUZZ_CHECK(packed == ReferencePack(raw));
  FUZZ_CHECK(packed.size() <= codec::MaxPackedSize(raw.size()));
  FUZZ_CHECK(codec::IsPacked(packed));
  FUZZ_CHECK(codec::GetUnpackedSize(packed) == raw.size());

  std::vector<uint8_t> unpacked = Marker();
  FUZZ_CHECK(codec::UnpackTo(packed, unpacked));
  FUZZ_CHECK(unpacked == raw);

  FUZZ_CHECK(codec::Unpack(buffer));
  FUZZ_CHECK(buffer == raw);

  // A declared size one larger leaves the commands stopping short, which the
  // decoder must refuse. One smaller is refused too, except where the missing byte
  // was a literal of the stop command: the decoder drops those once the output is
  // complete. Either way it must never hand back anything but the input's start.
  const auto n = static_cast<uint32_t>(raw.size());
  {
    std::vector<uint8_t> out = Marker();
    FUZZ_CHECK(!codec::UnpackTo(WithDeclaredSize(packed, n + 1), out));
    FUZZ_CHECK(out == Marker());
  }
  {
    std::vector<uint8_t> out = Marker();
    if (codec::UnpackTo(WithDeclaredSize(packed, n - 1), out)) {
      FUZZ_CHECK(n > 1 && out.size() == n - 1);
      FUZZ_CHECK(std::equal(out.begin(), out.end(), raw.begin()));
    } else {
      FUZZ_CHECK(out == Marker());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) {
    CheckRoundTrip({});
    return 0;
  }
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    CheckRoundTrip(std::vector<uint8_t>(rest.begin(), rest.end()));
  } else {
    Reader reader(rest);
    CheckRoundTrip(Builder(reader).Build());
  }
  return 0;
}
