#pragma once
// The full packer's match choices read plainly off its rules, for the tests and
// the fuzz target to hold the real packer to: every entry a two-byte key ever
// had, in order, with the newest of every 32 (and the newest overall) left out
// of the search. Slow on purpose: nothing clever to get wrong.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "../codec/command_trace.h"

namespace gfxpak_test {

struct Choice {
  uint32_t start, length, distance;
  bool operator==(const Choice&) const = default;
};

inline std::vector<Choice> PlainChoices(std::span<const uint8_t> d) {
  struct Entry {
    uint32_t pos, run;
  };
  std::vector<std::vector<Entry>> lists(65536);
  auto add = [&](uint32_t p) {
    auto& list = lists[d[p] + 256u * d[p + 1]];
    if (!list.empty() && list.back().pos + 1 + list.back().run == p && list.back().run < 65534)
      ++list.back().run;
    else
      list.push_back({p, 0});
  };
  std::vector<Choice> choices;
  const std::size_t n = d.size();
  if (n <= 4) return choices;
  add(0);
  for (uint32_t pos = 1; pos < n - 3;) {
    add(pos);
    const auto& list = lists[d[pos] + 256u * d[pos + 1]];
    const uint32_t limit = static_cast<uint32_t>(std::min<std::size_t>(1028, n - 1 - pos));
    uint32_t best = 0, from = 0;
    for (std::size_t j = list.size() - 1; j-- > 0;) {
      if (j % 32 == 31) continue;
      const uint32_t c = list[j].pos;
      if (pos - c > 131072) break;
      uint32_t length = 0;
      while (length < limit && d[c + length] == d[pos + length]) ++length;
      if (length < 3) continue;
      if (length > best) {
        best = length;
        from = c;
        if (length == limit) break;
      }
    }
    const uint32_t distance = pos - from;
    if ((best >= 3 && distance <= 1024) || (best >= 4 && distance <= 16384) ||
        (best >= 5 && distance <= 131072)) {
      choices.push_back({pos, best, distance});
      for (uint32_t q = pos + 1; q < pos + best; ++q) add(q);
      pos += best;
    } else {
      ++pos;
    }
  }
  return choices;
}

// The matches a packed stream holds; false when it is cut short.
inline bool ChoicesOf(std::span<const uint8_t> packed, std::vector<Choice>& out) {
  std::vector<codec_test::Command> commands;
  if (!codec_test::TraceCommands(packed, commands)) return false;
  out.clear();
  for (const auto& c : commands)
    if (c.length != 0) out.push_back({c.match_start, c.length, c.distance});
  return true;
}

}  // namespace gfxpak_test
