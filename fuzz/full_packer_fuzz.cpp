// The full packer must choose exactly the matches its rules describe, whatever
// the input, and its stream must come back whole (the packer checks that itself
// and ends with a fatal error otherwise).
//
// The first fuzz byte picks how the input is made from the rest: as it is; each
// byte reduced to a small alphabet, so that two-byte keys have long lists and
// many places share three to twenty bytes; or the rest repeated with changes, so
// that long matches, ties and the 32-entry blocks all come up.

#include <gfxpak/fatal.h>
#include <gfxpak/packers.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "../tests/gfxpak/full_packer_rules.h"
#include "fuzz_check.h"

namespace {

// The plain reading walks every entry of a key; keep a run short.
constexpr std::size_t kLimit = 24'000;

std::vector<uint8_t> MakeInput(std::span<const uint8_t> fuzz) {
  std::vector<uint8_t> out;
  if (fuzz.empty()) return out;
  const uint8_t mode = fuzz[0];
  const auto rest = fuzz.subspan(1);
  switch (mode % 3) {
    case 0:
      out.assign(rest.begin(), rest.end());
      break;
    case 1: {
      const unsigned alphabet = 2 + mode / 3 % 6;
      for (uint8_t b : rest) out.push_back(static_cast<uint8_t>('a' + b % alphabet));
      break;
    }
    default: {
      if (rest.empty()) break;
      const std::size_t copies = 2 + mode / 3 % 40;
      for (std::size_t k = 0; k < copies && out.size() < kLimit; ++k)
        for (std::size_t i = 0; i < rest.size() && out.size() < kLimit; ++i)
          out.push_back(static_cast<uint8_t>(rest[i] + ((i + k) % 17 == 0 ? k : 0)));
      break;
    }
  }
  if (out.size() > kLimit) out.resize(kLimit);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> input = MakeInput({data, size});
  std::vector<uint8_t> packed;
  try {
    packed = gfxpak::PackFull(input, nullptr);
  } catch (const gfxpak::FatalError&) {
    FUZZ_CHECK(!"the full packer failed its own check");
  }
  std::vector<gfxpak_test::Choice> chosen;
  FUZZ_CHECK(gfxpak_test::ChoicesOf(packed, chosen));
  FUZZ_CHECK(chosen == gfxpak_test::PlainChoices(input));
  return 0;
}
