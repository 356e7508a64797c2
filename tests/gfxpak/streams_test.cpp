/*
 * Tests the decoders behind unpackstream: Huffman streams, byte-pair streams and packed streams
 * handed to the codec. HuffmanWriter writes the header and code table in its constructor, takes
 * chained calls for the coded part and delivers the bytes through Finish; BitWriter beneath it
 * packs the bits. BytePair joins a pair table and coded bytes into a stream of the other kind.
 * Corrupt Huffman and byte-pair streams go through both their own decoder and unpackstream, and
 * the two must fail with the same text.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/packed_stream.h"
#include "gfxpak/fatal.h"
#include "gfxpak/streams.h"
#include "test_support.h"

namespace {

using testing_support::B;
using testing_support::Bytes;
using testing_support::Hex;

// ---------------------------------------------------------------------------
// A small writer of Huffman streams, for tests only: it takes the symbols in list
// order with their code lengths (shortest first, as the codes are canonical) and
// writes the counts, the symbol steps and then whatever codes a test asks for.

class BitWriter {
 public:
  // Appends the lowest bits of value, the highest of them first. used_ counts the bits filled in
  // the last byte, and 0 means that the next bit opens a new one. New bytes start as zero, so only
  // one bits need setting and an unfinished last byte is padded with zeros.
  void Put(uint64_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) & 7;
    }
  }

  // Variable-length number: k zero bits, a one, k + 2 bits (k + 3 from k = 16 on).
  void Number(uint64_t value) {
    // top is the position of the highest one bit. 6 is binary 110, so top is 2 and the form is the
    // one, then 10, with no zeros in front. 101 has top 6 and gives four zeros, the one, then
    // 100101.
    unsigned top = 0;
    while ((value >> (top + 1)) != 0) ++top;
    // Values below 4 have no form, and top - 2 would wrap round for 0 to 3. That is why the
    // callers add 3 or 4 to what they store.
    ASSERT_GE(value, 4u);
    unsigned zeros = top - 2;
    // The short form ends at 2^18 - 1, with 15 zeros and 17 bits; the long one starts at 2^19,
    // with 16 zeros and 19 bits. Values from 2^18 to 2^19 - 1 fit neither, so the assertion stops
    // them.
    if (zeros >= 16) {
      ASSERT_GE(top, 19u) << "no form for " << value;
      zeros = top - 3;
    }
    Put(0, zeros);
    Put(1, 1);
    // The one bit just written stands for 2^top, so only the remainder follows.
    Put(value - (uint64_t{1} << top), top);
  }

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  unsigned used_ = 0;
};

// One line of a code table. Among symbols of equal length, list order decides which code each one
// gets.
struct Code {
  uint8_t symbol;
  unsigned length;
};

// Builds one Huffman stream, the table first and then the codes in call order. It does not compare
// the output with the declared size, nor ask for a full table or an end code, so the tests can
// also make broken streams with it.
class HuffmanWriter {
 public:
  HuffmanWriter(uint32_t size, uint8_t escape, const std::vector<Code>& codes) : escape_(escape) {
    bits_.Put(0x30FB, 16);
    bits_.Put(size, 24);
    bits_.Put(escape, 8);
    unsigned longest = 0;
    // Lengths run from 1 to 16 and index the array directly, hence 17 places; place 0 stays zero.
    std::array<unsigned, 17> counts{};
    for (const Code& c : codes) {
      counts[c.length]++;
      longest = std::max(longest, c.length);
    }
    // One count for each length up to the longest, zeros included, each stored plus 4. No
    // terminator follows: the counts end where the code space is full.
    for (unsigned k = 1; k <= longest; ++k) bits_.Number(counts[k] + 4);

    std::array<bool, 256> taken{};
    // Starting from 255 makes the first step land on 0, so 'a' (0x61) as the first symbol is 98
    // steps away and is stored as 101.
    unsigned previous = 255;
    for (const Code& c : codes) {
      unsigned steps = 0;
      unsigned value = previous;
      // Values that already have a code are passed without being counted. After 'z' (0x7A) and
      // then 'y' (0x79), the symbol 0x80 lies seven values on, but 0x7A is taken, so it is 6
      // steps. A symbol must not be listed twice, as its own value would then go uncounted.
      do {
        value = (value + 1) & 0xFF;
        if (!taken[value]) ++steps;
      } while (value != c.symbol);
      taken[value] = true;
      previous = value;
      bits_.Number(steps + 3);
    }

    uint32_t first = 0;
    uint32_t next = 0;
    unsigned length = 0;
    for (const Code& c : codes) {
      while (length < c.length) {
        // The first code of a length is twice the value after the last code of the length before.
        // With one code of length 1 and one of length 2 these are 0 and binary 10, and length 3
        // would start at 6. If nothing comes before length 9, that start doubles six more times to
        // 384, and 128 codes end at 511, the last 9-bit value.
        first = 2 * (first + counts[length]);
        next = first;
        ++length;
        if (length == 1) first = next = 0;
      }
      code_[c.symbol] = next++;
      length_[c.symbol] = c.length;
    }
  }

  // Writes the symbol's own code. The escape must not be passed here as data, since a decoder
  // takes its code as the start of one of the forms below.
  HuffmanWriter& Byte(uint8_t b) {
    EXPECT_NE(length_[b], 0u) << "no code for " << int{b};
    bits_.Put(code_[b], length_[b]);
    return *this;
  }
  // Repeats the byte before it count more times, so 'a' and Run(3) make "aaaa". The count must be
  // at least 1, because a stored zero count introduces the escaped-byte and end forms.
  HuffmanWriter& Run(uint64_t count) {
    Byte(escape_);
    bits_.Number(count + 4);
    return *this;
  }
  // An escape with a zero count, a 0 bit, then the byte itself in eight bits. This carries values
  // without a code and the escape's own value.
  HuffmanWriter& Escaped(uint8_t b) {
    Byte(escape_);
    bits_.Number(4);
    bits_.Put(0, 1);
    bits_.Put(b, 8);
    return *this;
  }
  // Differs from an escaped byte in the single bit after the zero count, and nothing follows it.
  HuffmanWriter& End() {
    Byte(escape_);
    bits_.Number(4);
    bits_.Put(1, 1);
    return *this;
  }
  HuffmanWriter& Text(const std::string& text) {
    for (char ch : text) Byte(static_cast<uint8_t>(ch));
    return *this;
  }
  // Unused bits of the last byte are zero. Without an end code before them a decoder goes on to
  // read them as codes.
  Bytes Finish() const { return bits_.bytes(); }

 private:
  BitWriter bits_;
  uint8_t escape_;
  std::array<uint32_t, 256> code_{};
  std::array<unsigned, 256> length_{};
};

// Lengths 1, 2, ..., 15, 16, 16 fill the code space exactly: every length up to
// the longest allowed, half of them past the 8-bit table.
std::vector<Code> SkewedCodes() {
  std::vector<Code> codes;
  for (unsigned k = 1; k <= 16; ++k) codes.push_back({static_cast<uint8_t>('A' + k - 1), k});
  codes.push_back({'~', 16});  // the escape
  return codes;
}

// The five bytes the kinds share: the kind, 0xFB and the size in three bytes, highest first, so
// 0x123456 gives 12 34 56. The size must stay below 2^24, as its top byte is not masked.
Bytes Header(uint8_t kind, uint32_t size) {
  return B({kind, 0xFB, static_cast<int>(size >> 16), static_cast<int>((size >> 8) & 0xFF),
            static_cast<int>(size & 0xFF)});
}

Bytes Repeat(uint8_t byte, std::size_t count) { return Bytes(count, byte); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The error text of a call expected to end with the fatal error.
template <typename F>
std::string FatalMessage(F&& call) {
  try {
    call();
  } catch (const gfxpak::FatalError& e) {
    return e.what();
  }
  // No expected message reads like this, so a call that returns normally fails the comparison.
  return "(no fatal error)";
}

// After the size 4 and the escape 0x7E the bits are: 110 (6, two codes of length 1), 00001100101
// (101, 98 steps to 'a'), 000100000 (32, 29 steps to 0x7E), 0 ('a'), 1 111 (escape, run of 3), 1
// 100 1 (escape, zero count, end). The final bit opens the byte 0x80, whose other seven bits are
// padding.
const Bytes kPartVector = B({0x30, 0xFB, 0x00, 0x00, 0x04, 0x7E, 0xC1, 0x94, 0x40, 0xFC, 0x80});

// ---------------------------------------------------------------------------

TEST(HuffmanStream, DecodesTheWorkedExample) {
  EXPECT_EQ(gfxpak::UnpackHuffman(kPartVector, "x"), B("aaaa"));
  EXPECT_EQ(gfxpak::unpackstream(kPartVector, "x"), B("aaaa"));
  // The writer the other tests rely on makes the same bytes.
  const Bytes written =
      HuffmanWriter(4, 0x7E, {{0x61, 1}, {0x7E, 1}}).Byte('a').Run(3).End().Finish();
  EXPECT_EQ(Hex(written), Hex(kPartVector));
}

struct HuffmanCase {
  const char* name;
  Bytes stream;
  Bytes expected;
};

TEST(HuffmanStream, DecodesWrittenStreams) {
  // 256 codes of 8 bits use up both the code space and the byte values. The escape occupies the
  // code of 0x00, so that one value has to go through Escaped, and it comes last in the expected
  // data.
  std::vector<Code> all_bytes;
  for (unsigned b = 0; b < 256; ++b) all_bytes.push_back({static_cast<uint8_t>(b), 8});
  Bytes every_byte;
  HuffmanWriter every_writer(256, 0x00, all_bytes);
  for (unsigned b = 1; b < 256; ++b) {
    every_writer.Byte(static_cast<uint8_t>(b));
    every_byte.push_back(static_cast<uint8_t>(b));
  }
  every_writer.Escaped(0x00);
  every_byte.push_back(0x00);

  // Symbol order is list order, so the symbols can step backwards round the values.
  const std::string skewed_text = "ABCDEFGHIJKLMNOPPONMLKJIHGFEDCBAPAPOP";
  // 130 symbols: one of length 1, one of 2, then 128 of 9 bits.
  std::vector<Code> nine_bit = {{'z', 1}, {'y', 2}};
  Bytes nine_bit_data;
  for (unsigned b = 0; b < 128; ++b) nine_bit.push_back({static_cast<uint8_t>(b + 0x80), 9});
  // Steps of 3 run from 0x80 to 0xFE and miss 0xFF, which is the escape here. 43 values, each
  // followed by 'z' and 'y', give 129 bytes with code lengths 9, 1 and 2 in turn, so the long
  // codes start at varying bit positions.
  for (unsigned b = 0x80; b < 0xFF; b += 3) {
    nine_bit_data.insert(nine_bit_data.end(), {static_cast<uint8_t>(b), 'z', 'y'});
  }
  HuffmanWriter nine_writer(static_cast<uint32_t>(nine_bit_data.size()), 0xFF, nine_bit);
  for (uint8_t b : nine_bit_data) nine_writer.Byte(b);
  const Bytes nine_stream = nine_writer.End().Finish();

  // The size given to the writer is the full decoded length: 262140 is one byte plus a run of
  // 262139. That run is stored as 262143, the largest number with 15 zero bits.
  const HuffmanCase cases[] = {
      {"byte without a code through the escape", HuffmanWriter(3, 0x7E, {{0x61, 1}, {0x7E, 1}})
                                                     .Byte('a').Escaped('z').Byte('a').End().Finish(),
       B("aza")},
      {"the escape byte's own value", HuffmanWriter(2, 0x7E, {{0x7E, 1}, {0x61, 1}})
                                          .Escaped(0x7E).Byte('a').End().Finish(),
       B({0x7E, 0x61})},
      {"codes of every length up to 16", HuffmanWriter(37, '~', SkewedCodes())
                                             .Text(skewed_text).End().Finish(),
       B(skewed_text)},
      {"long-code run and escape", HuffmanWriter(7, '~', SkewedCodes())
                                       .Byte('P').Run(4).Escaped('~').Byte('O').End().Finish(),
       B("PPPPP~O")},
      {"256 symbols of 8 bits", every_writer.End().Finish(), every_byte},
      {"many 9-bit codes", nine_stream, nine_bit_data},
      {"empty", HuffmanWriter(0, 0x7E, {{0x7E, 1}, {0x61, 1}}).End().Finish(), Bytes{}},
      {"longest ordinary run number", HuffmanWriter(262140, 0x7E, {{0x7E, 1}, {0x61, 1}})
                                          .Byte('a').Run(262139).End().Finish(),
       Repeat('a', 262140)},
      // A number from 16 zero bits on carries k + 3 bits: 2^19 + 75,716 here.
      {"run past 2^19", HuffmanWriter(600001, 0x7E, {{0x7E, 1}, {0x61, 1}})
                            .Byte('a').Run(600000).End().Finish(),
       Repeat('a', 600001)},
      // Bits after the end code are padding.
      {"trailing bytes", Concat(kPartVector, B({0xFF, 0x00})), B("aaaa")},
  };
  for (const HuffmanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes out = gfxpak::UnpackHuffman(c.stream, "x");
    EXPECT_EQ(out.size(), c.expected.size());
    EXPECT_TRUE(out == c.expected) << Hex(out) << "\n" << Hex(c.expected);
  }
}

struct CorruptCase {
  const char* name;
  Bytes stream;
  const char* problem;
};

// Writes a stream that stops after its counts, so impossible tables can be tried. Three codes of
// length 1 are one too many; 512 codes of 9 bits fill the space exactly but exceed the 256 byte
// values. The one bits at the end keep the reader from running out before it has judged the
// counts.
Bytes CountsOnly(uint32_t size, const std::vector<uint64_t>& counts) {
  BitWriter bits;
  bits.Put(0x30FB, 16);
  bits.Put(size, 24);
  bits.Put(0x7E, 8);
  for (uint64_t n : counts) bits.Number(n + 4);
  bits.Put(0xFFFF, 16);
  return bits.bytes();
}

TEST(HuffmanStream, RefusesCorruptStreams) {
  // The last byte holds just one meaningful bit, the one that tells the end code from an escaped
  // byte.
  Bytes cut = kPartVector;
  cut.pop_back();
  // Byte 4 is the low byte of the size. The codes write four bytes, so a declared 3 is overrun and
  // a declared 5 is not reached.
  Bytes small = kPartVector;
  small[4] = 3;
  Bytes large = kPartVector;
  large[4] = 5;
  // After a valid table for 'a' and the escape, the escape code, 25 zero bits.
  BitWriter zeros;
  zeros.Put(0x30FB, 16);
  zeros.Put(4, 24);
  zeros.Put(0x7E, 8);
  // The same table numbers as in kPartVector: two codes of length 1, 98 steps to 'a', 29 to the
  // escape.
  zeros.Number(6);
  zeros.Number(101);
  zeros.Number(32);
  zeros.Put(0, 1);        // 'a'
  zeros.Put(1, 1);        // escape
  zeros.Put(0, 25);
  // Bits must remain behind the zeros, or the stream would fail for running out and not for the
  // number.
  zeros.Put(0xFF, 8);

  // 'P' has a 16-bit code; with its last 8 bits gone, the 8 left start a 9-bit code.
  Bytes long_code_cut = HuffmanWriter(4, '~', SkewedCodes()).Byte('P').Finish();
  long_code_cut.pop_back();

  // In the case without a code for the escape, the padding bits read as more 'a's; the size of 100
  // leaves room for them, so the bits run out before the size is passed. In the case of ones only,
  // the first three bits are the number 7, which claims three codes of length 1.
  const CorruptCase cases[] = {
      {"bits run out before the end code", cut, "bits run out before the end code"},
      {"codes write past the size", small, "codes write past the declared size"},
      {"end before the size", large, "the end code comes before the declared size"},
      {"header only", Header(0x30, 4), "bits run out before the escape byte"},
      {"counts never fill the space", CountsOnly(4, std::vector<uint64_t>(16, 0)),
       "code lengths do not fill the code space by length 16"},
      {"one code of length 1, then none", CountsOnly(4, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       "code lengths do not fill the code space by length 16"},
      {"three codes of length 1", CountsOnly(4, {3}), "code lengths overfill the code space"},
      {"512 codes of 9 bits", CountsOnly(4, {0, 0, 0, 0, 0, 0, 0, 0, 512}),
       "more codes than byte values"},
      {"counts cut short", B({0x30, 0xFB, 0, 0, 4, 0x7E, 0x00}),
       "bits run out in the code-length counts"},
      {"symbols cut short", B({0x30, 0xFB, 0, 0, 4, 0x7E, 0xC1, 0x94}),
       "bits run out in the symbol list"},
      {"run before any byte",
       HuffmanWriter(4, 0x7E, {{0x61, 1}, {0x7E, 1}}).Run(3).End().Finish(),
       "a run repeats a byte before any byte is written"},
      {"run past the size",
       HuffmanWriter(4, 0x7E, {{0x61, 1}, {0x7E, 1}}).Byte('a').Run(4).End().Finish(),
       "codes write past the declared size"},
      {"escaped byte past the size",
       HuffmanWriter(1, 0x7E, {{0x61, 1}, {0x7E, 1}}).Byte('a').Escaped('b').End().Finish(),
       "codes write past the declared size"},
      {"no code for the escape",
       HuffmanWriter(100, 0x7E, {{0x61, 1}, {0x62, 1}}).Byte('a').Finish(),
       "bits run out before the end code"},
      {"a long code cut off", long_code_cut,
       "bits run out before the end code"},
      {"number with 25 zero bits", zeros.bytes(), "a number has more than 24 leading zero bits"},
      {"ones only", Concat(Header(0x30, 4), Repeat(0xFF, 40)), "code lengths overfill the code space"},
  };
  for (const CorruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The message carries the name passed in, and unpackstream must hand the decoder's text on
    // unchanged.
    const std::string expected = std::string("file 'bad.qfs' is corrupt (Huffman stream: ") + c.problem + ")";
    EXPECT_EQ(FatalMessage([&] { gfxpak::UnpackHuffman(c.stream, "bad.qfs"); }), expected);
    EXPECT_EQ(FatalMessage([&] { gfxpak::unpackstream(c.stream, "bad.qfs"); }), expected);
  }
}

// ---------------------------------------------------------------------------

Bytes BytePair(uint32_t size, uint8_t escape, const std::vector<std::array<uint8_t, 3>>& pairs,
               const Bytes& coded) {
  Bytes out = Header(0x46, size);
  // Behind the header come the escape, the number of pairs in one byte, so at most 255, and for
  // each pair its code, left part and right part.
  out.push_back(escape);
  out.push_back(static_cast<uint8_t>(pairs.size()));
  for (const auto& p : pairs) out.insert(out.end(), p.begin(), p.end());
  out.insert(out.end(), coded.begin(), coded.end());
  return out;
}

TEST(BytePairStream, DecodesStreams) {
  // Code 0x80 is "ab", 0x81 is 0x80 + 'c' = "abc", 0x82 is 0x81 0x81 = "abcabc".
  const std::vector<std::array<uint8_t, 3>> nested = {
      {0x80, 'a', 'b'}, {0x81, 0x80, 'c'}, {0x82, 0x81, 0x81}};
  // A chain 200 codes deep: code i+1 is (code i, 0xF0).
  std::vector<std::array<uint8_t, 3>> chain = {{0, 0xF1, 0xF0}};
  // Each code puts one more 0xF0 behind the one before, so code 199 gives 0xF1 and 200 times 0xF0.
  // The codes stop at 199, which leaves 0xF0 and 0xF1 plain bytes.
  for (int i = 1; i < 200; ++i) {
    chain.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i - 1), 0xF0});
  }
  const Bytes chain_expected = Concat(B({0xF1}), Repeat(0xF0, 200));

  // An escape makes the next byte plain, so 0xFF 0x80 is the byte 0x80 and not "ab"; an escape and
  // a zero are the end mark. A pair code wins over the escape: where both have the same value the
  // byte is expanded, and no end mark can be written. Inside a pair the escape's value is an
  // ordinary byte.
  const HuffmanCase cases[] = {
      {"nested codes and an escaped byte",
       BytePair(12, 0xFF, nested, B({0x82, 'z', 0xFF, 0x80, 0x81, 0xFF, 'q', 0xFF, 0x00})),
       B({'a', 'b', 'c', 'a', 'b', 'c', 'z', 0x80, 'a', 'b', 'c', 'q'})},
      {"no pairs", BytePair(3, 0xFF, {}, B({'a', 'b', 'c', 0xFF, 0x00})), B("abc")},
      {"escape of the escape byte", BytePair(2, 0xFF, {}, B({0xFF, 0xFF, 'a', 0xFF, 0x00})),
       B({0xFF, 'a'})},
      // A code with the escape's value is a code; such a stream ends with its bytes.
      {"code equal to the escape", BytePair(5, 0xFF, {{0xFF, 'a', 'b'}}, B({0xFF, 0xFF, 'c'})),
       B("ababc")},
      {"pair parts equal to the escape", BytePair(4, 0xFE, {{0x80, 0xFE, 0xFE}}, B({0x80, 0x80, 0xFE, 0})),
       B({0xFE, 0xFE, 0xFE, 0xFE})},
      {"last definition counts", BytePair(2, 0xFF, {{0x80, 'a', 'a'}, {0x80, 'b', 'c'}}, B({0x80, 0xFF, 0})),
       B("bc")},
      {"200 levels of nesting", BytePair(201, 0xFF, chain, B({199, 0xFF, 0})), chain_expected},
      {"no end mark, exactly the size", BytePair(2, 0xFF, {{0x80, 'a', 'b'}}, B({0x80})), B("ab")},
      {"empty", BytePair(0, 0xFF, {}, B({0xFF, 0x00})), Bytes{}},
      {"bytes after the end mark", BytePair(1, 0xFF, {}, B({'a', 0xFF, 0x00, 'b', 'c'})), B("a")},
  };
  for (const HuffmanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes out = gfxpak::UnpackBytePair(c.stream, "x");
    EXPECT_TRUE(out == c.expected) << Hex(out, 300) << "\n" << Hex(c.expected, 300);
    EXPECT_TRUE(gfxpak::unpackstream(c.stream, "x") == out);
  }
}

TEST(BytePairStream, RefusesCorruptStreams) {
  // 40 levels of doubling stand for 2^40 bytes; the length is known before any is written.
  std::vector<std::array<uint8_t, 3>> doubling = {{0, 'a', 'a'}};
  // Code i stands for 2^(i+1) bytes, which makes 2^40 for code 39.
  for (int i = 1; i < 40; ++i) {
    doubling.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i - 1), static_cast<uint8_t>(i - 1)});
  }
  // 255 codes each doubling the one before: lengths that overflow 64 bits uncapped.
  std::vector<std::array<uint8_t, 3>> huge = {{1, 0, 0}};
  // Code 1 is two zero bytes and code i stands for 2^i bytes, up to 2^255. Code 0 has no pair, so
  // as a part it is a plain byte, though the same value is the escape among the coded bytes.
  for (int i = 2; i < 256; ++i) {
    huge.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i - 1), static_cast<uint8_t>(i - 1)});
  }

  // Codes that expand to themselves are refused even where the coded bytes do not use them. Bytes
  // that simply stop at the declared size are accepted, but an escape with nothing behind it is
  // refused, although the four bytes before it already fill the size.
  const CorruptCase cases[] = {
      {"header only", Header(0x46, 4), "the pair table is cut short"},
      {"table cut short", Concat(Header(0x46, 4), B({0xFF, 2, 0x80, 'a', 'b', 0x81})),
       "the pair table is cut short"},
      {"code naming itself", BytePair(4, 0xFF, {{0x80, 'a', 0x80}}, B({'a', 0xFF, 0})),
       "a pair code expands to itself"},
      {"codes naming each other", BytePair(4, 0xFF, {{0x80, 'a', 0x81}, {0x81, 0x82, 'b'}, {0x82, 0x80, 'c'}},
                                           B({'a', 0xFF, 0})),
       "a pair code expands to itself"},
      {"plain bytes past the size", BytePair(2, 0xFF, {}, B({'a', 'b', 'c', 0xFF, 0})),
       "codes write past the declared size"},
      {"code past the size", BytePair(2, 0xFF, {{0x80, 'a', 'b'}}, B({'a', 0x80, 0xFF, 0})),
       "codes write past the declared size"},
      {"escaped byte past the size", BytePair(1, 0xFF, {}, B({'a', 0xFF, 'b', 0xFF, 0})),
       "codes write past the declared size"},
      {"2^40 bytes of pairs", BytePair(1000, 0xFF, doubling, B({39, 0xFF, 0})),
       "codes write past the declared size"},
      {"255 levels of doubling", BytePair(0xFFFFFF, 0x00, huge, B({255, 0x00, 0})),
       "codes write past the declared size"},
      {"end mark before the size", BytePair(4, 0xFF, {}, B({'a', 0xFF, 0})),
       "the end mark comes before the declared size"},
      {"bytes run out before the size", BytePair(4, 0xFF, {}, B({'a', 'b'})),
       "the coded bytes run out before the declared size"},
      {"ends inside an escape", BytePair(4, 0xFF, {}, B({'a', 'b', 'c', 'd', 0xFF})),
       "the stream ends inside an escape"},
  };
  for (const CorruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = std::string("file 'bad.qfs' is corrupt (byte-pair stream: ") + c.problem + ")";
    EXPECT_EQ(FatalMessage([&] { gfxpak::UnpackBytePair(c.stream, "bad.qfs"); }), expected);
    EXPECT_EQ(FatalMessage([&] { gfxpak::unpackstream(c.stream, "bad.qfs"); }), expected);
  }
}

// ---------------------------------------------------------------------------

TEST(UnpackStream, RecognisesTheThreeKinds) {
  // A known kind, 0xFB as the second byte and five bytes in all are enough; a bare header counts,
  // even if nothing could be decoded from it.
  const struct {
    Bytes bytes;
    bool recognised;
  } cases[] = {
      {Header(0x10, 1), true},      {Header(0x30, 1), true},
      {Header(0x46, 0), true},      {Header(0x32, 1), false},
      {Header(0x11, 1), false},     {B({0x10, 0xFA, 0, 0, 1}), false},
      {B({0x10, 0xFB, 0, 0}), false}, {B({0x46, 0xFB}), false},
      {Bytes{}, false},             {B("plain text"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gfxpak::IsRecognisedStream(c.bytes), c.recognised) << Hex(c.bytes);
  }
  EXPECT_EQ(gfxpak::StreamUnpackedSize(Header(0x30, 0x123456)), 0x123456u);
  // An empty stream declares 0 as well, so a result of 0 does not tell whether the stream was
  // recognised.
  EXPECT_EQ(gfxpak::StreamUnpackedSize(Header(0x32, 0x123456)), 0u);
}

TEST(UnpackStream, RefusesWhatIsNotCompressed) {
  const Bytes cases[] = {Bytes{}, B("plain text"), Header(0x32, 4), B({0x10, 0xFB, 0, 0})};
  for (const Bytes& bytes : cases) {
    EXPECT_EQ(FatalMessage([&] { gfxpak::unpackstream(bytes, "plain.bin"); }),
              "file 'plain.bin' is not compressed")
        << Hex(bytes);
  }
  // Each decoder takes only its own kind.
  EXPECT_EQ(FatalMessage([&] { gfxpak::UnpackHuffman(Header(0x46, 0), "a"); }),
            "file 'a' is not compressed");
  // A sound Huffman stream is used here, so the refusal can only come from its kind.
  EXPECT_EQ(FatalMessage([&] { gfxpak::UnpackBytePair(kPartVector, "a"); }),
            "file 'a' is not compressed");
}

TEST(UnpackStream, HandsPackedStreamsToTheCodec) {
  const Bytes raw = B("a packed stream of the kind the archives use, repeated, repeated, repeated");
  Bytes packed;
  ASSERT_TRUE(codec::PackTo(raw, packed));
  EXPECT_EQ(gfxpak::unpackstream(packed, "x"), raw);

  Bytes corrupt = packed;
  // Byte 4 is the low byte of the size, so the 74 bytes of text are now declared as 75.
  corrupt[4] = static_cast<uint8_t>(corrupt[4] + 1);
  EXPECT_EQ(FatalMessage([&] { gfxpak::unpackstream(corrupt, "bad.dat"); }),
            "file 'bad.dat' is corrupt (packed stream does not decode to its declared size)");
}

// ---------------------------------------------------------------------------

Bytes ReadRealFile(const std::string& relative) {
  std::ifstream in(testing_support::RealDataPath(relative), std::ios::binary);
  // ASSERT_TRUE returns without a value and so fits only void functions. After a failure here the
  // result is empty, which is why callers check the size before they look at the first byte.
  EXPECT_TRUE(in.good()) << relative;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(UnpackStream, RealFiles) {
  MORVU_SKIP_WITHOUT_REAL_DATA();
  const Bytes al1 = ReadRealFile("other_streams/AL1.QFS");
  ASSERT_GE(al1.size(), 2u);
  EXPECT_EQ(al1[0], 0x30);
  const Bytes al1_unpacked = gfxpak::unpackstream(al1, "AL1.QFS");
  // Comparing with == inside EXPECT_TRUE makes a difference print this short note and not the
  // contents of both files.
  EXPECT_TRUE(al1_unpacked == ReadRealFile("shpi/AL1.FSH")) << "AL1.QFS differs from AL1.FSH";

  const Bytes pbs = gfxpak::unpackstream(ReadRealFile("other_streams/LDIABL.PBS"), "LDIABL.PBS");
  EXPECT_TRUE(pbs == ReadRealFile("other_streams/LDIABL.PBS.unpacked"));

  EXPECT_EQ(gfxpak::unpackstream(ReadRealFile("other_streams/MRX7.PDN"), "MRX7.PDN").size(), 460u);

  const Bytes al2 = ReadRealFile("other_streams/AL2.QFS");
  ASSERT_GE(al2.size(), 2u);
  EXPECT_EQ(al2[0], 0x46);
  const Bytes al2_unpacked = gfxpak::unpackstream(al2, "AL2.QFS");
  EXPECT_EQ(al2_unpacked.size(), 142986u);
  EXPECT_EQ(std::string(al2_unpacked.begin(), al2_unpacked.begin() + 4), "SHPI");

  const Bytes log = ReadRealFile("other_streams/LOG.QFS");
  // The name ends like those of the compressed files, but recognition goes by the leading bytes.
  EXPECT_FALSE(gfxpak::IsRecognisedStream(log));
  EXPECT_EQ(FatalMessage([&] { gfxpak::unpackstream(log, "LOG.QFS"); }),
            "file 'LOG.QFS' is not compressed");
}

}  // namespace
