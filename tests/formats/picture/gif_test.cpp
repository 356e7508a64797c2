/*
 * Checks DecodeGif and EncodeGif, mostly on files built byte by byte in memory. CodePacker turns
 * LZW codes into bytes, LiteralCodes and Codes choose the codes, and Header, PutControl and
 * PutImage append blocks to one growing buffer, so the order of calls is the order of blocks in
 * the file. Decoded and Encoded add an expectation of success and hand the result on. Written
 * pictures are checked both by reading them back and at fixed byte offsets. Damaged, refused and
 * cut files go straight to DecodeGif, whose outcome, and in places its reason or size, is
 * compared.
 */
#include <formats/picture/gif_reader.h>
#include <formats/picture/gif_writer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace {

using formats::picture::Colour;
using formats::picture::DecodeGif;
using formats::picture::EncodeGif;
using formats::picture::Limits;
using formats::picture::Picture;
using formats::picture::ReadResult;
using Bytes = std::vector<uint8_t>;
using Outcome = ReadResult::Outcome;

// Codes packed lowest bit first, as a GIF's image data holds them.
class CodePacker {
 public:
  // The code must fit in `width` bits: nothing masks it, so a higher bit would run into the next
  // code. Fewer than 8 bits wait between calls, so even a 12-bit code needs only 19 bits of bits_.
  // Codes 4 and 1 at width 3 give 4 | 1 << 3 = 12.
  void Put(uint32_t code, int width) {
    bits_ |= code << count_;
    count_ += width;
    for (; count_ >= 8; count_ -= 8, bits_ >>= 8) bytes_.push_back(static_cast<uint8_t>(bits_));
  }
  Bytes Done() {
    // The last 1 to 7 bits go out as a byte with zeros above them. They also stay in bits_, so a
    // second call would append that byte again.
    if (count_ > 0) bytes_.push_back(static_cast<uint8_t>(bits_));
    return bytes_;
  }

 private:
  Bytes bytes_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

// Each value as a literal, never a string: the simplest stream a decoder must
// take. The width still grows as the decoder's table fills (one entry a code
// after the first), up to 12 bits, where the full table stops growing.
Bytes LiteralCodes(int code_size, const std::vector<uint32_t>& values) {
  const uint32_t clear = 1u << code_size;
  CodePacker packer;
  int width = code_size + 1;
  // The codes right after the literals are clear and end, so the first free entry is clear + 2,
  // which is 6 for a code size of 2.
  uint32_t next = clear + 2;
  packer.Put(clear, width);
  for (std::size_t i = 0; i < values.size(); ++i) {
    packer.Put(values[i], width);
    // With a code size of 2, next goes 6, 7, 8 over the first three values, so the code after the
    // third is 4 bits wide. The test against 4096 comes before the increment, so a full table
    // neither counts on nor widens.
    if (i > 0 && next < 4096 && ++next == (1u << width) && width < 12) ++width;
  }
  packer.Put(clear + 1, width);
  return packer.Done();
}

// Codes of one fixed width, for hand-made streams.
Bytes Codes(int width, const std::vector<uint32_t>& codes) {
  // A width of 3 fits a code size of 2 only until the table reaches 8 entries; the streams made
  // here have their pixels, or their error, by then.
  CodePacker packer;
  for (uint32_t code : codes) packer.Put(code, width);
  return packer.Done();
}

void Put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Flag bits for a table of `colours` (a power of two, 2 to 256) and the table.
uint8_t TableFlags(const std::vector<Colour>& colours) {
  if (colours.empty()) return 0;
  // n rises until 2 << n reaches the number of colours: 4 colours give 1 and so 0x81, 256 give 7
  // and so 0x87. A reader learns the table's length from n alone, so PutTable has to write exactly
  // that many entries.
  uint8_t n = 0;
  while ((2u << n) < colours.size()) ++n;
  return static_cast<uint8_t>(0x80 | n);
}
// Alpha is dropped, since a GIF table has no room for it; transparency comes from PutControl.
void PutTable(Bytes& out, const std::vector<Colour>& colours) {
  for (const Colour& c : colours) out.insert(out.end(), {c.r, c.g, c.b});
}

// Without a global table the flag byte is 0 and no table follows. The fixed part is 13 bytes, the
// offset where a table starts.
Bytes Header(unsigned width, unsigned height, const std::vector<Colour>& global = {}) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, width);
  Put16(out, height);
  out.insert(out.end(), {TableFlags(global), 0, 0});
  PutTable(out, global);
  return out;
}

// Has to be appended before the image it applies to. Its four data bytes are the flags, a two-byte
// delay of 0 and the index, which counts only when the lowest flag bit is set.
void PutControl(Bytes& out, uint8_t flags, uint8_t index) {
  out.insert(out.end(), {0x21, 0xF9, 4, flags, 0, 0, index, 0});
}

// Tests fill this by position, as in {2, 1, 2, codes}, so reordering the fields would change their
// meaning. The code size is written as it stands, which lets tests ask for sizes a decoder must
// refuse.
struct Image {
  unsigned width = 1;
  unsigned height = 1;
  int code_size = 2;
  Bytes codes;
  std::vector<Colour> local = {};
  bool interlaced = false;
};

void PutImage(Bytes& out, const Image& image) {
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, image.width);
  Put16(out, image.height);
  // 0x40 only marks the rows as interlaced and reorders nothing, so the codes must already be in
  // pass order.
  out.push_back(static_cast<uint8_t>(TableFlags(image.local) | (image.interlaced ? 0x40 : 0)));
  PutTable(out, image.local);
  out.push_back(static_cast<uint8_t>(image.code_size));
  // Sub-blocks of 7, so that joining them is exercised on small images too.
  for (std::size_t at = 0; at < image.codes.size(); at += 7) {
    const std::size_t size = std::min<std::size_t>(7, image.codes.size() - at);
    out.push_back(static_cast<uint8_t>(size));
    out.insert(out.end(), image.codes.begin() + static_cast<std::ptrdiff_t>(at),
               image.codes.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  // A length of 0 ends the sub-blocks, and is written even when there are no codes.
  out.push_back(0);
}

// A file of one image over a global table, with the trailer.
Bytes SimpleGif(const Image& image, const std::vector<Colour>& global) {
  Bytes out = Header(image.width, image.height, global);
  PutImage(out, image);
  out.push_back(0x3B);
  return out;
}

const std::vector<Colour> kFour = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 255}};

// EXPECT_EQ does not stop the test, so the picture is returned even after a failure and the
// caller's comparison still runs.
Picture Decoded(const Bytes& gif) {
  ReadResult result = DecodeGif(gif);
  EXPECT_EQ(result.outcome, Outcome::kPicture) << result.reason;
  return result.picture;
}

Bytes Encoded(const Picture& picture) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(EncodeGif(picture, out, error)) << error;
  return out;
}

// What a written picture reads back as: 256 colours, black past the
// picture's own, and only the transparent one not opaque.
Picture AsWritten(Picture picture, int transparent) {
  // Resizing comes first so that the added entries also get alpha 255 in the loop. A negative
  // index means that no colour is transparent.
  picture.palette.resize(256);
  for (Colour& c : picture.palette) c.a = 255;
  if (transparent >= 0) picture.palette[static_cast<std::size_t>(transparent)].a = 0;
  return picture;
}

// Deterministic noise, so that LZW strings stay short and the table fills fast.
uint32_t Noise(uint32_t& state) {
  // Unsigned arithmetic wraps at 32 bits. The low half is dropped because the low bits of such a
  // generator repeat after short periods.
  state = state * 1103515245u + 12345u;
  return state >> 16;
}

TEST(GifPicture, WrittenPicturesReadBack) {
  uint32_t state = 1;
  Picture noise{300, 70, {}, {}, {}};  // 21,000 pixels of 256 colours: the table fills and clears many times
  for (int i = 0; i < 256; ++i) noise.palette.push_back({static_cast<uint8_t>(i), 1, 2, 255});
  for (int i = 0; i < 300 * 70; ++i) noise.pixels.push_back(static_cast<uint8_t>(Noise(state)));
  Picture mixed{128, 96, kFour, {}, {}};  // runs, repeats and noise: long strings and the code just being made
  for (int i = 0; i < 128 * 96; ++i)
    mixed.pixels.push_back(static_cast<uint8_t>(i < 4000 ? 2 : i < 8000 ? (i / 3) % 4 : Noise(state) % 4));
  Picture flat{4096, 3, {{1, 2, 3, 255}}, Bytes(4096 * 3, 0), {}};
  Picture translucent{3, 2, {{255, 0, 0, 255}, {0, 0, 0, 40}, {9, 9, 9, 128}}, {0, 1, 2, 2, 1, 0}, {}};

  const std::pair<const char*, const Picture*> cases[] = {
      {"noise", &noise}, {"mixed", &mixed}, {"flat", &flat}, {"translucent", &translucent}};
  for (const auto& [name, picture] : cases) {
    SCOPED_TRACE(name);
    // The alphas are 255, 40 and 128: the lowest, at index 1, becomes the transparent one, while
    // the 128 at index 2 reads back as 255.
    const int transparent = picture == &translucent ? 1 : -1;
    EXPECT_EQ(Decoded(Encoded(*picture)), AsWritten(*picture, transparent));
  }
}

TEST(GifPicture, WriterLayout) {
  const Picture picture{0x123, 2, {{1, 2, 3, 255}, {4, 5, 6, 255}}, Bytes(0x123 * 2, 1), {}};
  const Bytes gif = Encoded(picture);
  // The width 0x123 is stored low byte first, and the low three bits of 0xF7 are 7, for 2 << 7 =
  // 256 colours although the picture has two.
  const Bytes head = {'G', 'I', 'F', '8', '9', 'a', 0x23, 0x01, 2, 0, 0xF7, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0};
  EXPECT_EQ(Bytes(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  EXPECT_EQ(Bytes(gif.begin() + 19, gif.begin() + 13 + 768), Bytes(768 - 6, 0)) << "missing colours are black";
  const Bytes image = {0x2C, 0, 0, 0, 0, 0x23, 0x01, 2, 0, 0, 8};
  // The header's 13 bytes and the table's 768 put the control extension at 781. Its 8 bytes put
  // the image block at 789, and that block's 10 bytes and the code size end at 800.
  EXPECT_EQ(Bytes(gif.begin() + 789, gif.begin() + 800), image);
  // gif[800] is the sub-block's length, at most 255. That is enough here because 582 equal pixels
  // are covered by ever longer strings.
  EXPECT_EQ(gif[800] + 801u + 1 + 1, gif.size()) << "one sub-block, its terminator, the trailer";
  EXPECT_EQ(gif[gif.size() - 2], 0);
  EXPECT_EQ(gif.back(), 0x3B);
}

TEST(GifPicture, ControlExtensionNamesTheLowestAlpha) {
  struct Case {
    std::vector<uint8_t> alphas;
    Bytes control;
  };
  // The lowest alpha below 255 is named, and the first of equals: 255, 90, 7, 7, 30 gives index 2.
  // When every colour is opaque the extension is still there, with its flag clear.
  const Case cases[] = {
      {{255, 255, 255}, {0x21, 0xF9, 4, 0, 0, 0, 0, 0}},
      {{255, 200, 255}, {0x21, 0xF9, 4, 1, 0, 0, 1, 0}},
      {{255, 90, 7, 7, 30}, {0x21, 0xF9, 4, 1, 0, 0, 2, 0}},
      {{0, 0, 255}, {0x21, 0xF9, 4, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Picture picture{1, 1, {}, {0}, {}};
    for (uint8_t a : c.alphas) picture.palette.push_back({1, 1, 1, a});
    const Bytes gif = Encoded(picture);
    EXPECT_EQ(Bytes(gif.begin() + 781, gif.begin() + 789), c.control) << int{c.alphas[1]};
  }
}

TEST(GifPicture, WriterRefusesTrueColourAndBrokenPictures) {
  // In turn: three bytes a pixel and no palette, an index of 1 into a palette of one, and a width
  // that does not fit in 16 bits.
  const Picture refused[] = {
      {1, 1, {}, {1, 2, 3}, {}},
      {2, 1, {{0, 0, 0, 255}}, {0, 1}, {}},
      {70000, 1, {{0, 0, 0, 255}}, Bytes(70000, 0), {}},
  };
  for (const Picture& picture : refused) {
    // The byte already in the buffer shows that a refusal leaves the caller's output as it was.
    Bytes out = {42};
    std::string error;
    EXPECT_FALSE(EncodeGif(picture, out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out, Bytes{42});
  }
}

TEST(GifPicture, InterlacedRowsArePutBackInOrder) {
  // Ten rows of two pixels, each pixel its row's number, stored in the four
  // passes' order: 0 8 | 4 | 2 6 | 1 3 5 7 9.
  std::vector<uint32_t> stored;
  for (uint32_t row : {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}) stored.insert(stored.end(), {row, row});
  const Picture picture = Decoded(SimpleGif({2, 10, 4, LiteralCodes(4, stored), {}, true}, {}));
  Bytes expected;
  for (uint8_t row = 0; row < 10; ++row) expected.insert(expected.end(), {row, row});
  EXPECT_EQ(picture.pixels, expected);
  EXPECT_EQ(picture.palette.size(), 10u) << "no table: black entries up to the highest index";
}

TEST(GifPicture, TheImagesOwnTableAndSizeWin) {
  const std::vector<Colour> local = {{1, 1, 1, 255}, {2, 2, 2, 255}};
  Bytes gif = Header(50, 40, kFour);  // the screen's size is not the picture's
  // The local table has two colours and the global one four, so the palette shows which was used.
  PutImage(gif, {3, 1, 2, LiteralCodes(2, {1, 0, 1}), local});
  const Picture picture = Decoded(gif);
  EXPECT_EQ(picture, (Picture{3, 1, local, {1, 0, 1}, {}}));
}

TEST(GifPicture, TransparentIndexGivesItsColourAlphaZero) {
  std::vector<Colour> sixteen(16, Colour{5, 6, 7, 255});
  // Index 7 lies inside the table of sixteen, where it keeps its red of 5, and past the table of
  // two, where the palette has to be padded with black to reach it.
  for (const auto& global : {sixteen, std::vector<Colour>{{5, 6, 7, 255}, {8, 8, 8, 255}}}) {
    Bytes gif = Header(2, 1, global);
    const Bytes comment = {0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0};
    gif.insert(gif.end(), comment.begin(), comment.end());
    PutControl(gif, 0x05, 7);  // disposal bits beside the transparency flag
    PutImage(gif, {2, 1, 2, LiteralCodes(2, {0, 1})});
    const Picture picture = Decoded(gif);
    ASSERT_GE(picture.palette.size(), 8u);
    EXPECT_EQ(picture.palette[7].a, 0);
    EXPECT_EQ(picture.palette[6].a, 255);
    EXPECT_EQ(picture.palette[7].r, global.size() > 7 ? 5 : 0);
  }
  // Without the flag the index means nothing.
  Bytes gif = Header(2, 1, kFour);
  PutControl(gif, 0x04, 1);
  PutImage(gif, {2, 1, 2, LiteralCodes(2, {0, 1})});
  EXPECT_EQ(Decoded(gif).palette, kFour);
}

TEST(GifPicture, OnlyTheFirstImageIsRead) {
  Bytes gif = Header(4, 4, kFour);
  PutImage(gif, {2, 1, 2, LiteralCodes(2, {3, 2})});
  PutControl(gif, 1, 0);  // speaks for the second image only
  PutImage(gif, {4, 4, 2, Codes(3, {4, 7, 7, 7}), kFour});  // corrupt, and never decoded
  gif.push_back(0x3B);
  // The global colours are all opaque, so index 0 would come back with alpha 0 if the later
  // control extension had been applied.
  EXPECT_EQ(Decoded(gif), (Picture{2, 1, kFour, {3, 2}, {}}));
}

TEST(GifPicture, CodeSizesOutsideTwoToElevenAreRefusedWithTheSize) {
  for (int code_size : {0, 1, 12, 255}) {
    const ReadResult result = DecodeGif(SimpleGif({5, 3, code_size, Bytes(20, 0)}, kFour));
    EXPECT_EQ(result.outcome, Outcome::kRefused) << code_size;
    // The size is reported although there is no picture.
    EXPECT_EQ(result.width, 5);
    EXPECT_EQ(result.height, 3);
  }
}

TEST(GifPicture, LzwStreams) {
  struct Case {
    const char* what;
    int code_size;
    Bytes codes;
    unsigned pixels;
    Bytes expected;  // empty: damaged, for the reason below
    std::string reason = {};
  };
  std::vector<uint32_t> long_row;  // 5000 literals: widths up to 12 bits and a table full without a clear
  // Entries start at 258, so the table is full after 3839 values and the other 1161 codes must
  // still be read at 12 bits.
  for (uint32_t i = 0; i < 5000; ++i) long_row.push_back(i * 7 % 256);
  // With a code size of 2, 4 is clear, 5 is end and 6 the first free entry. In 4, 1, 6 the last
  // code names the entry it is making, which stands for the previous string plus its own first
  // pixel, so 1 1. A clear makes 6 free again: in the second case it becomes 3 3, not 1 2.
  const Case cases[] = {
      {"string made by the code itself", 2, Codes(3, {4, 1, 6, 5}), 3, {1, 1, 1}},
      {"clear in the middle", 2, Codes(3, {4, 1, 2, 4, 3, 6, 5}), 4, {1, 2, 3, 3}},
      {"pixels past the image", 2, Codes(3, {4, 1, 2, 3, 5}), 2, {1, 2}},
      {"no end code", 2, Codes(3, {4, 1, 2}), 2, {1, 2}},
      {"widest codes", 11, LiteralCodes(11, {255, 0, 3}), 3, {255, 0, 3}},
      {"code past the next free one", 2, Codes(3, {4, 1, 7}), 2, {}, "corrupt LZW data"},
      {"string before any literal", 2, Codes(3, {4, 6}), 1, {}, "corrupt LZW data"},
      {"end code too soon", 2, Codes(3, {4, 1, 5, 1}), 2, {}, "file ends inside the pixels"},
      {"data too short", 2, Codes(3, {4, 1}), 2, {}, "file ends inside the pixels"},
      {"index no table holds", 9, LiteralCodes(9, {300}), 1, {}, "colour index past 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult result = DecodeGif(SimpleGif({c.pixels, 1, c.code_size, c.codes}, {}));
    if (c.expected.empty()) {
      EXPECT_EQ(result.outcome, Outcome::kDamaged);
      EXPECT_EQ(result.reason, c.reason);
    } else {
      EXPECT_EQ(result.picture.pixels, c.expected) << result.reason;
    }
  }
  const Picture picture = Decoded(SimpleGif({100, 50, 8, LiteralCodes(8, long_row)}, {}));
  EXPECT_EQ(picture.pixels, Bytes(long_row.begin(), long_row.end()));
}

TEST(GifPicture, ATrailerIsNotNeededButTheImageIs) {
  Bytes gif = SimpleGif({2, 1, 2, LiteralCodes(2, {3, 2})}, kFour);
  gif.pop_back();
  EXPECT_EQ(Decoded(gif).pixels, (Bytes{3, 2}));
  Bytes empty = Header(2, 1, kFour);
  PutControl(empty, 1, 0);
  empty.push_back(0x3B);
  EXPECT_EQ(DecodeGif(empty).outcome, Outcome::kDamaged);
  EXPECT_EQ(DecodeGif(empty).reason, "no image in the file");
}

TEST(GifPicture, EveryCutGivesAnErrorNotAPicture) {
  Bytes gif = Header(3, 2, kFour);
  gif.insert(gif.end(), {0x21, 0xFF, 2, 'x', 'y', 0});
  PutControl(gif, 1, 2);
  PutImage(gif, {3, 2, 2, LiteralCodes(2, {0, 1, 2, 3, 2, 1}), kFour, true});
  gif.push_back(0x3B);
  ASSERT_EQ(DecodeGif(gif).outcome, Outcome::kPicture);
  // The loop leaves out the cut that loses only the trailer, since that file still decodes. The
  // longest cut tried also loses the 0 that ends the sub-blocks.
  for (std::size_t size = 0; size + 1 < gif.size(); ++size) {
    const ReadResult result = DecodeGif(Bytes(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_EQ(result.outcome, Outcome::kDamaged) << "cut at " << size;
    EXPECT_FALSE(result.reason.empty());
  }
}

TEST(GifPicture, AHugeSizeOnATinyFileIsDamagedBeforeItsPixels) {
  Bytes gif = Header(30000, 30000, kFour);
  // Fifty bytes hold at most 44 codes of 9 bits, against 900,000,000 pixels claimed.
  PutImage(gif, {30000, 30000, 8, Bytes(50, 0xFF)});
  ASSERT_LE(gif.size(), 100u);
  const Limits roomy{65535, uint64_t{1} << 40};
  for (const Limits& limits : {Limits{}, roomy}) {
    const ReadResult result = DecodeGif(gif, limits);
    EXPECT_EQ(result.outcome, Outcome::kDamaged) << limits.max_side;
    EXPECT_TRUE(result.picture.pixels.empty());
  }
  // With the limits out of the way the reason has to come from the data's length. The first code
  // would be 511, a corrupt one, so this reason also shows that the length is weighed before codes
  // are decoded.
  EXPECT_EQ(DecodeGif(gif, roomy).reason, "file ends inside the pixels");
}

}  // namespace
