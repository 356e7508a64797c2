#pragma once
// The one generator behind every piece of made-up data: benchmark corpora, test
// data, the game folder and the stand-in content. Its algorithm (SplitMix64) is
// fixed here rather than taken from <random>, whose distributions may differ
// between standard libraries: the same seed gives the same bytes with every
// compiler, and committed files made from it can be checked by regenerating them.

#include <cstdint>
#include <string_view>

namespace platform {

class SeededRandom {
 public:
  explicit SeededRandom(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n) from the high bits, without a division.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  // Uniform in [lo, hi].
  int Range(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  bool Chance(double p) { return Unit() < p; }

  // In [0, n) as the remainder of a whole draw. Slightly biased, and kept only
  // because files already made with it must come out the same.
  uint32_t Remainder(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t state_;
};

// A seed from a name (FNV-1a, 64 bits), so that data labelled by a name depends on
// that name only.
constexpr uint64_t SeedFromName(std::string_view name) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (char c : name) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001B3ull;
  }
  return h;
}

}  // namespace platform
