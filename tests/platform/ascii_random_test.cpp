#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/ascii.h"
#include "platform/seeded_random.h"

namespace {

TEST(Ascii, FoldsOnlyTheAsciiLettersWhateverTheLocale) {
  // A Latin-1 locale would fold 0xC4 to 0xE4 through tolower; names must not.
  std::setlocale(LC_ALL, "");
  const std::string upper = "PLAYERS_\xC4.VIV";
  const std::string lower = "players_\xE4.viv";
  EXPECT_EQ(platform::ToLowerAscii(upper), "players_\xC4.viv");
  EXPECT_FALSE(platform::EqualsIgnoreCaseAscii(upper, lower));
  EXPECT_TRUE(platform::EqualsIgnoreCaseAscii("Gamedata\\FACES.viv", "gamedata\\faces.VIV"));
  EXPECT_FALSE(platform::EqualsIgnoreCaseAscii("a", "ab"));
  // '@' and '[' lie just outside A-Z, '`' and '{' just outside a-z.
  EXPECT_FALSE(platform::EqualsIgnoreCaseAscii("@[", "`{"));
  EXPECT_EQ(platform::ToUpperAscii('z'), 'Z');
  EXPECT_EQ(platform::ToUpperAscii('{'), '{');
  EXPECT_TRUE(platform::EndsWithIgnoreCaseAscii("logo.PNG", ".png"));
  EXPECT_FALSE(platform::EndsWithIgnoreCaseAscii("png", ".png"));
  std::setlocale(LC_ALL, "C");
}

TEST(SeededRandom, GivesTheSameSequenceEverywhere) {
  // Committed files are made from these draws: a change of algorithm shows here
  // before it shows as a regenerated file that differs.
  platform::SeededRandom rng(0);
  EXPECT_EQ(rng.Next(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(rng.Next(), 0x6E789E6AA1B965F4ull);
  platform::SeededRandom a(platform::SeedFromName("db.viv")), b(platform::SeedFromName("db.viv"));
  for (int i = 0; i < 100; ++i) {
    const uint32_t x = a.Below(1000);
    EXPECT_LT(x, 1000u);
    EXPECT_EQ(x, b.Below(1000));
  }
  EXPECT_EQ(platform::SeedFromName(""), 0xCBF29CE484222325ull);
  EXPECT_NE(platform::SeedFromName("a"), platform::SeedFromName("b"));
}

}  // namespace
