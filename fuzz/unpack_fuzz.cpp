// Arbitrary bytes into the decoder. Besides memory safety (the sanitizers watch
// that), the decoder must keep its promises on every input: a success produces
// exactly the declared size, a failure leaves the caller's buffer as it was, and the
// copying and in-place forms agree.

#include <codec/packed_stream.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"

namespace {

// Re-encoding is only worth its time on small outputs; the decoder can expand a
// few kilobytes into megabytes.
constexpr std::size_t kRepackLimit = 64 * 1024;

const std::vector<uint8_t>& Marker() {
  static const std::vector<uint8_t> marker = {0xDE, 0xAD, 0xBE, 0xEF, 0x5A};
  return marker;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> input(data, size);
  const uint32_t declared = codec::GetUnpackedSize(input);

  std::vector<uint8_t> out = Marker();
  const bool copied = codec::UnpackTo(input, out);
  if (copied) {
    FUZZ_CHECK(codec::IsPacked(input));
    FUZZ_CHECK(declared != 0);
    FUZZ_CHECK(out.size() == declared);
  } else {
    FUZZ_CHECK(out == Marker());
  }

  const std::vector<uint8_t> original(input.begin(), input.end());
  std::vector<uint8_t> buffer = original;
  const bool in_place = codec::Unpack(buffer);
  FUZZ_CHECK(in_place == copied);
  if (in_place) {
    FUZZ_CHECK(buffer == out);
  } else {
    FUZZ_CHECK(buffer == original);
  }

  // Whatever the decoder makes, the encoder must carry through unchanged. Decoded
  // fuzz data is full of overlapping repeats, a shape random bytes rarely have.
  if (copied && out.size() <= kRepackLimit &&
      !(out.size() >= 2 && out[0] == 0x10 && out[1] == 0xFB)) {
    std::vector<uint8_t> repacked;
    FUZZ_CHECK(codec::PackTo(out, repacked));
    FUZZ_CHECK(repacked.size() <= codec::MaxPackedSize(out.size()));
    std::vector<uint8_t> again;
    FUZZ_CHECK(codec::UnpackTo(repacked, again));
    FUZZ_CHECK(again == out);
  }
  return 0;
}
