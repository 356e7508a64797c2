#pragma once
// The corpus the benchmark programs measure on, made from fixed seeds so that every
// run on every machine measures the same bytes and nothing is shipped beside them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/seeded_random.h"

namespace bench {

using Bytes = std::vector<uint8_t>;

using Rng = platform::SeededRandom;

// English-like prose: Zipf-distributed words in sentences and paragraphs.
Bytes MakeText(std::size_t size);
// The program's own executable, then the shared libraries mapped into it.
Bytes MakeBinary(const char* argv0, std::size_t size);
// Fixed-size records of a game-database table.
Bytes MakeTable(std::size_t size);
// An RGBA picture (at most 768x512) with gradients, flat panels and noise.
Bytes MakePixels(std::size_t size);

}  // namespace bench
