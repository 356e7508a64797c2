// The Huffman stream (0x30 0xFB). The whole stream, header included, is one string
// of bits, most significant bit of each byte first:
//
//   40 bits   header
//    8 bits   escape byte E
//   counts    for lengths 1, 2, ...: the number of codes of that length, as a
//             variable-length number minus 4, until the code space is full
//   symbols   one variable-length step per code, through the byte values not yet
//             listed
//   data      canonical codes; E's code is followed by a number: a run of the last
//             byte, or (number 4) a bit choosing an escaped 8-bit byte or the end
//
// Every count, length and step comes from the file, so each is checked before it
// is used; a stream that breaks a rule is refused as a whole rather than cut.

#include <platform/bytes.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/fatal.h"
#include "gfxpak/streams.h"

namespace gfxpak {
namespace {

constexpr unsigned kMaxCodeLength = 16;
constexpr unsigned kTableBits = 8;
// Numbers with 16 or more leading zero bits carry k + 3 bits after the one bit. No
// count, step or run that a stream can use needs more than 24 zero bits (2^27 is
// far beyond the 24-bit size field), so the decoder stops counting there and no
// shift can overflow.
constexpr unsigned kMaxNumberZeroBits = 24;

[[noreturn]] void Corrupt(const std::string& name, const char* what) {
  Fatal("file '%s' is corrupt (Huffman stream: %s)", name.c_str(), what);
}

class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes)
      : bytes_(bytes), total_bits_(bytes.size() * 8) {}

  std::size_t Remaining() const { return total_bits_ - pos_; }

  // The next n bits (n <= 32) without consuming them; bits past the end read as 0,
  // so a caller must check Remaining() before taking what it peeked.
  uint32_t Peek(unsigned n) const {
    const std::size_t first = pos_ >> 3;
    uint64_t window = 0;
    for (std::size_t i = 0; i < 5; ++i) {
      window <<= 8;
      if (first + i < bytes_.size()) window |= bytes_[first + i];
    }
    const unsigned shift = 40 - static_cast<unsigned>(pos_ & 7) - n;
    return static_cast<uint32_t>((window >> shift) & ((uint64_t{1} << n) - 1));
  }

  bool Skip(unsigned n) {
    if (n > Remaining()) return false;
    pos_ += n;
    return true;
  }

  bool Read(unsigned n, uint32_t& value) {
    if (n > Remaining()) return false;
    value = Peek(n);
    pos_ += n;
    return true;
  }

  // k zero bits, a one bit, then k + 2 bits b (k + 3 from 16 zero bits on): the
  // value is 2^width + b, so never below 4. False when the bits run out; a number
  // with too many zero bits is refused here.
  bool ReadNumber(uint32_t& value, const std::string& name) {
    unsigned zeros = 0;
    for (;;) {
      uint32_t bit = 0;
      if (!Read(1, bit)) return false;
      if (bit != 0) break;
      if (++zeros > kMaxNumberZeroBits) {
        Fatal("file '%s' is corrupt (Huffman stream: a number has more than %u leading zero bits)",
              name.c_str(), kMaxNumberZeroBits);
      }
    }
    const unsigned width = zeros < 16 ? zeros + 2 : zeros + 3;
    uint32_t bits = 0;
    if (!Read(width, bits)) return false;
    value = (uint32_t{1} << width) + bits;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t total_bits_;
  std::size_t pos_ = 0;
};

struct CodeBook {
  unsigned longest = 0;
  // used[k]: how many of the 2^k prefixes of length k the codes of length <= k
  // take up; the codes of length k are used[k-1]*2 .. used[k]-1.
  std::array<uint32_t, kMaxCodeLength + 1> used{};
  // index of the first symbol of each length in the symbol list
  std::array<uint32_t, kMaxCodeLength + 1> first_symbol{};
  uint32_t symbol_count = 0;
  std::vector<uint8_t> symbols;
  // For each value of the next 8 bits: the length (0: longer than 8) and symbol.
  std::array<uint8_t, 1u << kTableBits> table_length{};
  std::array<uint8_t, 1u << kTableBits> table_symbol{};
};

void ReadCodeLengths(BitReader& bits, CodeBook& book, const std::string& name) {
  uint32_t listed = 0;
  for (unsigned k = 1;; ++k) {
    if (k > kMaxCodeLength) Corrupt(name, "code lengths do not fill the code space by length 16");
    uint32_t number = 0;
    if (!bits.ReadNumber(number, name)) Corrupt(name, "bits run out in the code-length counts");
    const uint32_t count = number - 4;
    const uint64_t used = 2 * uint64_t{book.used[k - 1]} + count;
    if (used > (uint64_t{1} << k)) Corrupt(name, "code lengths overfill the code space");
    book.used[k] = static_cast<uint32_t>(used);
    book.first_symbol[k] = listed;
    listed += count;
    if (count != 0 && used == (uint64_t{1} << k)) {
      book.longest = k;
      break;
    }
  }
  // Each symbol is a different byte value.
  if (listed > 256) Corrupt(name, "more codes than byte values");
  book.symbol_count = listed;
}

void ReadSymbols(BitReader& bits, CodeBook& book, const std::string& name) {
  const uint32_t count = book.symbol_count;
  book.symbols.reserve(count);
  std::array<bool, 256> taken{};
  unsigned previous = 255;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t number = 0;
    if (!bits.ReadNumber(number, name)) Corrupt(name, "bits run out in the symbol list");
    // Steps go round the free values, so only the remainder matters; a count of at
    // most 256 symbols keeps at least one value free here.
    const uint32_t free_values = 256 - i;
    uint32_t steps = (number - 3 - 1) % free_values + 1;
    unsigned value = previous;
    while (steps > 0) {
      value = (value + 1) & 0xFF;
      if (!taken[value]) --steps;
    }
    taken[value] = true;
    book.symbols.push_back(static_cast<uint8_t>(value));
    previous = value;
  }
}

void BuildTable(CodeBook& book) {
  for (uint32_t prefix = 0; prefix < (1u << kTableBits); ++prefix) {
    for (unsigned k = 1; k <= book.longest && k <= kTableBits; ++k) {
      const uint32_t code = prefix >> (kTableBits - k);
      if (code < book.used[k]) {
        book.table_length[prefix] = static_cast<uint8_t>(k);
        book.table_symbol[prefix] =
            book.symbols[book.first_symbol[k] + code - 2 * book.used[k - 1]];
        break;
      }
    }
  }
}

// The next code's symbol; refuses a code cut off by the end of the stream.
uint8_t ReadSymbol(BitReader& bits, const CodeBook& book, const std::string& name) {
  const uint32_t next16 = bits.Peek(16);
  const uint32_t prefix = next16 >> (16 - kTableBits);
  unsigned length = book.table_length[prefix];
  uint8_t symbol = book.table_symbol[prefix];
  if (length == 0) {
    // The codes are canonical, so the first length whose range the next bits fall
    // below is the code's length; the longest length always takes them.
    length = book.longest;
    for (unsigned k = kTableBits + 1; k < book.longest; ++k) {
      if (next16 < (book.used[k] << (16 - k))) {
        length = k;
        break;
      }
    }
    const uint32_t code = next16 >> (16 - length);
    symbol = book.symbols[book.first_symbol[length] + code - 2 * book.used[length - 1]];
  }
  if (!bits.Skip(length)) Corrupt(name, "bits run out before the end code");
  return symbol;
}

}  // namespace

std::vector<uint8_t> UnpackHuffman(std::span<const uint8_t> packed, const std::string& name) {
  if (packed.size() < kStreamHeaderSize || packed[0] != kHuffmanKind || packed[1] != 0xFB) {
    Fatal("file '%s' is not compressed", name.c_str());
  }
  const uint32_t size = platform::LoadBE24(packed.data() + 2);

  BitReader bits(packed);
  bits.Skip(40);
  uint32_t escape = 0;
  if (!bits.Read(8, escape)) Corrupt(name, "bits run out before the escape byte");

  CodeBook book;
  ReadCodeLengths(bits, book, name);
  ReadSymbols(bits, book, name);
  BuildTable(book);

  std::vector<uint8_t> out;
  out.reserve(size);
  for (;;) {
    const uint8_t symbol = ReadSymbol(bits, book, name);
    if (symbol != escape) {
      if (out.size() >= size) Corrupt(name, "codes write past the declared size");
      out.push_back(symbol);
      continue;
    }
    uint32_t number = 0;
    if (!bits.ReadNumber(number, name)) Corrupt(name, "bits run out before the end code");
    const uint32_t run = number - 4;
    if (run > 0) {
      if (out.empty()) Corrupt(name, "a run repeats a byte before any byte is written");
      if (run > size - out.size()) Corrupt(name, "codes write past the declared size");
      const uint8_t last = out.back();
      out.insert(out.end(), run, last);
      continue;
    }
    uint32_t end = 0;
    if (!bits.Read(1, end)) Corrupt(name, "bits run out before the end code");
    if (end != 0) break;
    uint32_t literal = 0;
    if (!bits.Read(8, literal)) Corrupt(name, "bits run out before the end code");
    if (out.size() >= size) Corrupt(name, "codes write past the declared size");
    out.push_back(static_cast<uint8_t>(literal));
  }
  if (out.size() != size) Corrupt(name, "the end code comes before the declared size");
  return out;
}

}  // namespace gfxpak
