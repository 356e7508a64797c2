/*
 * Runs a table of list-file lines through impbig::SplitListLine and compares the words that come
 * back, covering quotes, comments, line ends and the limits on words.
 */
#include <gtest/gtest.h>

#include "impbig/impbig_cli.h"

namespace {

using Words = std::vector<std::string>;

// Two limits are pinned here: words after the eighth are dropped, and 300 characters without a
// break are cut after 259, the other 41 becoming a word of their own.
TEST(ListFile, SplitsLinesIntoWords) {
  struct Case {
    std::string line;
    Words words;
  } const cases[] = {
      {"goalies.bh gamedata\\goalies.bh /c\r\n", {"goalies.bh", "gamedata\\goalies.bh", "/c"}},
      {"  \t a  b\n", {"a", "b"}},
      {"# a comment b", {}},
      {"   // also a comment", {}},
      {"a // not a comment here", {"a", "//", "not", "a", "comment", "here"}},
      {"     ", {}},
      {"", {}},
      {"\"name with space.bh\" \"C:\\my files\\x.bh\" /c", {"name with space.bh", "C:\\my files\\x.bh", "/c"}},
      {"\"unclosed quote runs to the end", {"unclosed quote runs to the end"}},
      {"\"\" b", {"", "b"}},
      {"tab\tinside word", {"tab\tinside", "word"}},
      {"a\rb c", {"a"}},  // the line ends at its first carriage return
      {"1 2 3 4 5 6 7 8 9 10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {std::string(300, 'w') + " x", {std::string(259, 'w'), std::string(41, 'w'), "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(impbig::SplitListLine(c.line), c.words) << c.line;
}

}  // namespace
