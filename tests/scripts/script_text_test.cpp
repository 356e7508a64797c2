// The two scripts as files: the Windows command processor reads them as plain
// ASCII with CR LF line ends, and the installer carries them byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_check.h"
#include "script_tables.h"

namespace {

// Bytes become chars one for one, with no line-end translation here, so the CR and LF checks below
// see what the conversion was given.
std::string Script(const char* name) {
  const archive_check::Bytes bytes = archive_check::ReadFile(std::filesystem::path(MORVU_PAYLOAD_DIR) / name);
  return std::string(bytes.begin(), bytes.end());
}

// Splits at CR LF pairs only; a lone LF would stay inside its line. The text after the last pair
// is added even when empty: "a\r\nb" gives "a" and "b", "a\r\n" gives "a" and "", and an empty
// text gives one empty line, so lines[0] always exists.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

TEST(Scripts, AreAsciiWithCrLfAndNoLineEndAfterTheLastLine) {
  const struct {
    const char* name;
    const char* first_bytes;
  } scripts[] = {{"BHimport23.bat", "genbhnhl"}, {"addon_installer23.bat", "@echo Of"}};
  for (const auto& s : scripts) {
    SCOPED_TRACE(s.name);
    const std::string text = Script(s.name);
    // Fatal, because back() below needs a text that is not empty.
    ASSERT_GT(text.size(), 100u);
    // With position 0, rfind tries only the start of the text, so this is a starts-with test.
    EXPECT_EQ(text.rfind(s.first_bytes, 0), 0u);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      ASSERT_TRUE(c == '\t' || c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << i;
      if (c == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "CR alone at " << i;
      }
      if (c == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "LF alone at " << i;
      }
    }
    // The loop has already refused a CR without its LF, so looking for LF alone also rules out a
    // closing CR.
    EXPECT_NE(text.back(), '\n');
  }
}

TEST(Scripts, RefreshScriptEndsWithItsBannerAndPause) {
  const std::vector<std::string> lines = Lines(Script("BHimport23.bat"));
  const std::vector<std::string> closing = {"@echo off", "echo.      ", "echo MORVU ROSTER 2022-2023 ", "echo. ", "",
                                            "pause"};
  // Guards the step back from end() in the next check.
  ASSERT_GE(lines.size(), closing.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(closing.size()), lines.end()), closing);
  // Command echo stays on for the three stages.
  for (std::size_t i = 0; i + closing.size() < lines.size(); ++i) EXPECT_NE(lines[i].find("echo"), 0u) << lines[i];
}

TEST(Scripts, AddonInstallerTakesItsSectionsInOrder) {
  const std::vector<std::string> lines = Lines(Script("addon_installer23.bat"));
  std::vector<std::string> labels;
  for (const std::string& line : lines) {
    // The whole rest of the line is the label, so even a trailing space would fail the comparison
    // below.
    if (!line.empty() && line[0] == ':') labels.push_back(line.substr(1));
  }
  ASSERT_GE(labels.size(), script_tables::kAddonLabels.size());
  // The section labels come first; the helpers called from the sections follow EXIT.
  for (std::size_t i = 0; i < script_tables::kAddonLabels.size(); ++i)
    EXPECT_EQ(labels[i], script_tables::kAddonLabels[i]);
  EXPECT_EQ(lines[0], "@echo Off");
}

}  // namespace
