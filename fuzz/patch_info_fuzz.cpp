// Arbitrary bytes as a patch information file, read by ParsePatchInfo.
//
// What comes out holds no line end and no comment or empty pack line, is made of
// the input's own bytes, and, written back as an information file of its own,
// reads back the same: the parser keeps nothing it would not read again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "gfxpak/patch_file.h"

namespace {

bool HasLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::optional<gfxpak::PatchInfo> info = gfxpak::ParsePatchInfo({data, size});
  if (!info) return 0;

  // Two marker lines at least, and what lies between and after them.
  std::size_t used = 2 * std::string_view("!message").size() + info->message.size();
  FUZZ_CHECK(!HasLineEnd(info->message));
  for (const std::string& pack : info->packs) {
    FUZZ_CHECK(!pack.empty() && pack[0] != ';' && pack[0] != '#');
    FUZZ_CHECK(!HasLineEnd(pack));
    used += pack.size();
  }
  FUZZ_CHECK(used <= size);

  // The message as one line reads back as itself, unless that line would be
  // taken for a comment or a marker: such a message is left out.
  const bool message_survives =
      info->message.empty() || (info->message[0] != ';' && info->message[0] != '#' && info->message != "!message");
  const std::string message = message_survives ? info->message : "";
  std::string again = "!message\r\n" + message + "\r\n!message\n";
  for (const std::string& pack : info->packs) again += pack + "\n";
  const std::optional<gfxpak::PatchInfo> reread = gfxpak::ParsePatchInfo(Bytes(again));
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(reread->message == message);
  FUZZ_CHECK(reread->packs == info->packs);
  return 0;
}
