/*
 * Builds four kinds of benchmark input in memory: prose, machine code, table records and an RGBA
 * picture. Three come from a generator seeded with a constant inside each function, so the order
 * of draws is part of the result: adding, removing or moving one shifts what the later draws
 * return. The machine code is read from the running process's own files instead, so it follows the
 * build and the system. Prose and table names share the same syllable word maker. No result
 * exceeds the requested size, and only the prose is sure to reach it.
 */
#include "corpus.h"

#include "platform/ascii.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace bench {

namespace {


// ---------------------------------------------------------------------------------
// Corpus

// The most frequent words come first, so the Zipf ranks give them the lion's share as
// in real prose; the generated words below make up the long tail.
constexpr const char* kCommonWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "that", "was", "he", "for", "on",
    "are", "with", "as", "his", "they", "at", "be", "this", "from", "have", "or", "by",
    "one", "had", "not", "but", "what", "all", "were", "when", "we", "there", "can",
    "an", "your", "which", "their", "said", "if", "do", "will", "each", "about", "how",
    "up", "out", "them", "then", "she", "many", "some", "so", "these", "would", "other",
    "into", "has", "more", "her", "two", "like", "him", "see", "time", "could", "no",
    "make", "than", "first", "been", "its", "who", "now", "people", "my", "made", "over",
    "did", "down", "only", "way", "find", "use", "may", "long", "little", "very", "after",
    "called", "just", "where", "most", "know", "game", "team", "player", "season",
    "match", "league", "goal", "ball", "field", "coach", "score", "win", "played", "year",
    "club", "home", "away", "second", "half", "final", "point", "round", "against",
    "during", "before", "under", "while", "between", "through", "never", "always",
    "again", "still", "another", "because", "around", "should", "every", "great", "small",
    "large", "right", "left", "old", "new", "good", "last", "next", "young", "early",
    "late", "high", "strong", "fast", "city", "country", "world", "house", "night",
    "morning", "crowd", "stadium", "captain", "keeper", "defender", "striker", "transfer"};

constexpr const char* kSyllables[] = {
    "ka", "ro", "men", "tal", "vi", "es", "dor", "in", "lu", "ster", "pa", "gen", "ber",
    "al", "ic", "ou", "ne", "tri", "sa", "mo", "ly", "ing", "tion", "ed", "er", "ment",
    "con", "pre", "ver", "ab", "han", "gro", "el", "un", "der", "fal", "mi", "cor"};

constexpr std::size_t kVocabularySize = 4000;

// Draws the syllable count first, then one syllable at a time. Nothing rejects repeats, so a word
// can occur twice in the vocabulary and then holds the weight of both ranks.
std::string MakeWord(Rng& rng, int min_syllables, int max_syllables) {
  std::string word;
  const int count = rng.Range(min_syllables, max_syllables);
  for (int i = 0; i < count; ++i) word += kSyllables[rng.Below(std::size(kSyllables))];
  return word;
}

}  // namespace

// Wrapped at 72 columns.
Bytes MakeText(std::size_t size) {
  Rng rng(0x7E47);
  std::vector<std::string> vocabulary(std::begin(kCommonWords), std::end(kCommonWords));
  while (vocabulary.size() < kVocabularySize) vocabulary.push_back(MakeWord(rng, 1, 4));

  std::vector<double> cumulative(vocabulary.size());
  double total = 0;
  // Running sums of 1/rank: 1, 1.5, 1.833 and so on, reaching about 8.87 after 4,000 words, so
  // "the" gets about 11% of the draws. The sums must keep rising for the binary search below.
  for (std::size_t rank = 0; rank < vocabulary.size(); ++rank) {
    total += 1.0 / static_cast<double>(rank + 1);
    cumulative[rank] = total;
  }
  auto draw_word = [&]() -> const std::string& {
    const double x = rng.Unit() * total;
    // The first sum above x picks the word: 1.2 lies between 1 and 1.5 and gives index 1, "of".
    // The min keeps the index in range should x equal the total.
    const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), x);
    return vocabulary[std::min<std::size_t>(it - cumulative.begin(), vocabulary.size() - 1)];
  };

  std::string text;
  text.reserve(size + 4096);
  std::size_t column = 0;
  // The separator goes before a token, so no line ends in a space. At column 66 a 5-character
  // token gives 66 + 1 + 5 = 72 and stays; a 6-character one wraps.
  auto emit = [&](const std::string& token) {
    if (column > 0 && column + 1 + token.size() > 72) {
      text += '\n';
      column = 0;
    } else if (column > 0) {
      text += ' ';
      ++column;
    }
    text += token;
    column += token.size();
  };

  while (text.size() < size) {
    const int sentences = rng.Range(3, 9);
    for (int s = 0; s < sentences; ++s) {
      const int words = rng.Range(4, 22);
      for (int w = 0; w < words; ++w) {
        // The token is a copy, so the capital and punctuation added below never reach the
        // vocabulary.
        std::string token = rng.Chance(0.02) ? std::to_string(rng.Range(1, 2000)) : draw_word();
        if (w == 0) token[0] = platform::ToUpperAscii(token[0]);
        if (w + 1 < words) {
          if (rng.Chance(0.08)) token += ',';
          else if (rng.Chance(0.01)) token += ';';
        } else {
          // One draw decides among all three endings: 85% full stops, 8% question marks, 7%
          // exclamation marks.
          const double end = rng.Unit();
          token += end < 0.85 ? '.' : end < 0.93 ? '?' : '!';
        }
        emit(token);
      }
    }
    text += "\n\n";
    column = 0;
  }
  // The loop adds whole paragraphs and may overshoot; this cut makes the length exact, even in
  // mid-word.
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

namespace {

// A file that cannot be opened gives an empty result, just as an empty file does; MakeBinary
// relies on that to try its fallback.
Bytes ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Machine code and its tables: the program's own executable is always at hand. It is
// far smaller than the other kinds, so the shared libraries mapped into this process
// follow it, in name order (load addresses vary from run to run, names do not).
Bytes MakeBinary(const char* argv0, std::size_t size) {
  Bytes bytes = ReadWholeFile("/proc/self/exe");
  if (bytes.empty() && argv0 != nullptr) bytes = ReadWholeFile(argv0);

  // A library usually has several mappings, one line each; the set keeps each path once and
  // sorted.
  std::set<std::string> libraries;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // The path runs from the first slash to the end of the line, so spaces in it survive.
    // Anonymous mappings have no slash and are skipped.
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos && path.find(" (deleted)") == std::string::npos)
      libraries.insert(std::move(path));
  }
  for (const std::string& path : libraries) {
    if (bytes.size() >= size) break;
    const Bytes library = ReadWholeFile(path.c_str());
    bytes.insert(bytes.end(), library.begin(), library.end());
  }
  // Libraries are appended whole, so the last one may overshoot. With too few files the result
  // stays shorter than asked.
  if (bytes.size() > size) bytes.resize(size);
  return bytes;
}

namespace {

// Appends the low `width` bytes, lowest first: 100000 (0x186A0) in 4 bytes becomes A0 86 01 00.
// Width must not exceed 4, the size of the value.
void PutLe(Bytes& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// A game-database table: fixed 64-byte player records of small integers, short
// zero-padded names and flag bytes.
Bytes MakeTable(std::size_t size) {
  constexpr std::size_t kRecordSize = 64;
  constexpr std::size_t kNameSize = 20;
  Rng rng(0x7AB1E);
  std::vector<std::string> first_names;
  std::vector<std::string> last_names;
  for (int i = 0; i < 120; ++i) first_names.push_back(MakeWord(rng, 1, 2));
  for (int i = 0; i < 600; ++i) last_names.push_back(MakeWord(rng, 2, 3));

  Bytes table;
  table.reserve(size);
  // Only whole records are written: 512 KiB holds 8,192, and a size below 64 gives an empty table.
  for (uint32_t id = 0; table.size() + kRecordSize <= size; ++id) {
    const std::size_t start = table.size();
    PutLe(table, 100000 + id, 4);

    std::string name = first_names[rng.Below(static_cast<uint32_t>(first_names.size()))];
    name[0] = platform::ToUpperAscii(name[0]);
    name += ' ';
    name += last_names[rng.Below(static_cast<uint32_t>(last_names.size()))];
    name[name.find(' ') + 1] =
        platform::ToUpperAscii(name[name.find(' ') + 1]);
    // Also cuts long names: 8 letters, a space and 12 letters make 21 characters, of which 19
    // remain.
    name.resize(kNameSize - 1);  // pads with NULs, keeps one terminator
    table.insert(table.end(), name.begin(), name.end());
    table.push_back(0);

    PutLe(table, rng.Below(48), 2);                          // team
    table.push_back(static_cast<uint8_t>(rng.Below(6)));    // position
    uint8_t flags = 0;                                       // injured, suspended, captain, ...
    // Each bit is set independently, so about 61% of the records (0.94 to the 8th power) have no
    // flag at all.
    for (int bit = 0; bit < 8; ++bit)
      if (rng.Chance(0.06)) flags = static_cast<uint8_t>(flags | (1u << bit));
    table.push_back(flags);
    table.push_back(static_cast<uint8_t>(rng.Range(17, 38)));  // age
    // Nationality, heavily skewed to a handful of countries.
    table.push_back(static_cast<uint8_t>(rng.Chance(0.7) ? rng.Below(4) : rng.Below(120)));
    PutLe(table, static_cast<uint32_t>(rng.Range(165, 205)), 2);  // height in cm
    // The twelve ratings and the wage all derive from this value, which ties the fields of a
    // record together. A rating of 90 + 12 is capped at 99.
    const int overall = rng.Range(45, 90);
    for (int r = 0; r < 12; ++r)
      table.push_back(static_cast<uint8_t>(std::clamp(overall + rng.Range(-12, 12), 1, 99)));
    PutLe(table, static_cast<uint32_t>(overall * overall) * 500u / 10u * 10u, 4);  // wage
    // A decimal date: 2001 gives 20010630.
    PutLe(table, static_cast<uint32_t>(rng.Range(1997, 2003) * 10000 + 630), 4);   // contract end
    PutLe(table, static_cast<uint32_t>(rng.Range(1, 40)), 2);                      // shirt
    // The fields above take 54 bytes; zeros fill the last 10. New fields must fit there, or this
    // would cut them off.
    table.resize(start + kRecordSize, 0);
  }
  return table;
}

// A 768x512 RGBA picture: sky gradient, flat interface panels, a translucent box, a
// radial sun and a noisy ground.
Bytes MakePixels(std::size_t size) {
  constexpr int kWidth = 768;
  constexpr int kHeight = 512;
  Rng rng(0x919E15);
  Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  // Needed because the sun overshoots: at its centre red is 80 + 195 = 275, stored as 255.
  auto clamp8 = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int r = 0;
      int g = 0;
      int b = 0;
      int a = 255;
      if (y < 32) {  // status bar
        r = 24; g = 24; b = 32;
      } else if (y < kHeight * 2 / 3) {  // sky
        r = 60 + (90 * y + 30 * x) / (kHeight + kWidth);
        g = 110 + (80 * y + 20 * x) / (kHeight + kWidth);
        b = 230 - (40 * y) / kHeight;
        const int dx = x - 620;
        const int dy = y - 90;
        const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
        if (d < 60) {  // sun, brightest in the middle
          const int glow = static_cast<int>(195.0 * (1.0 - d / 60.0));
          r += glow; g += glow; b += glow / 3;
        }
      } else {  // ground
        r = 90 + rng.Range(-14, 14);
        // The ground starts at row 341 (1024 / 3, rounded down) and its green rises by one every
        // four rows. Noise is drawn even for pixels the box covers later, so moving the box leaves
        // the remaining noise unchanged.
        g = 120 + (y - kHeight * 2 / 3) / 4 + rng.Range(-14, 14);
        b = 50 + rng.Range(-10, 10);
      }
      if (x >= 40 && x < 300 && y >= 80 && y < 260) {  // opaque menu panel with a border
        const bool border = x < 42 || x >= 298 || y < 82 || y >= 258;
        r = border ? 250 : 200; g = border ? 220 : 200; b = border ? 60 : 210;
      } else if (x >= 360 && x < 560 && y >= 180 && y < 440) {  // translucent box
        r = 0; g = 0; b = 0; a = 128;
      } else if (x >= 360 && x < 568 && y >= 440 && y < 448) {  // its soft shadow
        // Only alpha changes, from 159 in row 440 to 243 in row 447, so the shadow fades downwards
        // over the ground's own colour.
        a = 255 - (448 - y) * 12;
      }
      uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = clamp8(r);
      p[1] = clamp8(g);
      p[2] = clamp8(b);
      p[3] = clamp8(a);
    }
  }
  // The picture is always drawn whole, 1,572,864 bytes, then cut from the bottom: 512 KiB keeps
  // 170 full rows and part of the next.
  if (pixels.size() > size) pixels.resize(size);
  return pixels;
}


}  // namespace bench
