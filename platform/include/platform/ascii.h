#pragma once
// Letter case the way Windows file systems and the game's archives see it: only
// the 26 ASCII letters fold. The C library's tolower follows the locale, and a
// name must not match differently on a player's machine than on ours.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

// True when the two differ at most in the case of ASCII letters.
constexpr bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

// True when `s` ends with `suffix`, letters of either case.
constexpr bool EndsWithIgnoreCaseAscii(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsIgnoreCaseAscii(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace platform
