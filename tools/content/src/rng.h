#pragma once
// A seeded generator with a fixed algorithm (SplitMix64). The standard library's
// engines are fixed too, but its distributions are not, and the stand-ins must
// come out byte for byte the same with every compiler and library.

#include <cstdint>
#include <string_view>

namespace content {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // In [0, bound); the tiny modulo bias does not matter for made-up data.
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
  int Between(int low, int high) { return low + static_cast<int>(Below(static_cast<uint32_t>(high - low + 1))); }

 private:
  uint64_t state_;
};

// A seed from a name (FNV-1a), so each table's bytes depend on its name only.
inline uint64_t SeedFromName(std::string_view name) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (char c : name) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001B3ull;
  }
  return h;
}

}  // namespace content
