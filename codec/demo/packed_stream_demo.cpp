// Shows the packed-stream codec at work on a small generated example: a text part
// and a table part like the game's rosters, packed, unpacked and compared. Later
// the command-line tools take this place in the README's main command.

#include <cstdio>
#include <string>
#include <vector>

#include "codec/packed_stream.h"
#include "platform/console.h"
#include "platform/file.h"

namespace {

std::vector<uint8_t> MakeExample() {
  std::string text;
  const char* const players[] = {"Kovalev", "Lindqvist", "Morvu", "Hasek", "Tremblay", "Novak"};
  const char* const teams[] = {"Helsinki", "Quebec", "Prague", "Boston"};
  for (int line = 0; line < 400; ++line) {
    text += players[line % 6];
    text += " of ";
    text += teams[(line / 3) % 4];
    text += " scores in period " + std::to_string(line % 3 + 1) + ".\n";
  }
  std::vector<uint8_t> data(text.begin(), text.end());
  for (uint32_t id = 0; id < 2000; ++id) {  // fixed-size records
    const uint8_t record[16] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0,
                                static_cast<uint8_t>(id % 30), static_cast<uint8_t>(id % 7), 1, 0,
                                static_cast<uint8_t>(60 + id % 35), 0, 0, 0, 'N', 'H', 'L', 0};
    data.insert(data.end(), record, record + 16);
  }
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  platform::SetBinaryConsole();
  std::vector<uint8_t> raw = MakeExample();
  if (argc > 1 && !platform::ReadWholeFile(argv[1], raw)) {
    std::printf("cannot read '%s'\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> packed;
  if (!codec::PackTo(raw, packed)) {
    std::printf("cannot pack %zu bytes\n", raw.size());
    return 1;
  }
  std::vector<uint8_t> back;
  const bool same = codec::UnpackTo(packed, back) && back == raw;
  std::printf("example: %zu bytes\npacked:  %zu bytes (header %02X %02X, size field %u)\nunpacked again: %s\n",
              raw.size(), packed.size(), packed[0], packed[1], codec::GetUnpackedSize(packed),
              same ? "identical" : "DIFFERENT");
  return same ? 0 : 1;
}
