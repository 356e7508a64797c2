#pragma once
// The corpus the benchmark programs measure on, made from fixed seeds so that every
// run on every machine measures the same bytes and nothing is shipped beside them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

// splitmix64. The standard distributions are allowed to differ between library
// implementations, so the corpus draws only on this to stay byte-identical.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  // Uniform in [lo, hi].
  int Range(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  bool Chance(double p) { return Unit() < p; }

 private:
  uint64_t state_;
};

// English-like prose: Zipf-distributed words in sentences and paragraphs.
Bytes MakeText(std::size_t size);
// The program's own executable, then the shared libraries mapped into it.
Bytes MakeBinary(const char* argv0, std::size_t size);
// Fixed-size records of a game-database table.
Bytes MakeTable(std::size_t size);
// An RGBA picture (at most 768x512) with gradients, flat panels and noise.
Bytes MakePixels(std::size_t size);

}  // namespace bench
