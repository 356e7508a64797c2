#pragma once
// What the DDS and texture reference tests share: the folder of fixtures the
// host made with ImageMagick, its manifest.txt, and how far our pixels are from
// ImageMagick's.
//
// manifest.txt: a first line "# tools: ..." naming the versions used, then one
// line a file, fields separated by tabs:
//   source  FILE  WIDTH  HEIGHT
//   im      FILE  KIND  WIDTH  HEIGHT  LEVELS

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace testing_support {

struct FixtureEntry {
  std::string role;  // source, im
  std::string file;
  std::string kind;  // im: how ImageMagick stored the pixels
  int width = 0;
  int height = 0;
  int levels = 1;
};

// The first argument that is not one of GoogleTest's flags, else the
// environment variable `variable`.
inline std::string FixtureFolder(const char* variable) {
  const std::vector<std::string> args = ::testing::internal::GetArgvs();
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i].rfind("--", 0) != 0) return args[i];
  const char* env = std::getenv(variable);
  return env ? env : "";
}

inline std::vector<std::string> TabFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// A test of the fixtures in the folder FixtureFolder finds. Without a manifest
// there (make_fixtures.sh leaves none without ImageMagick) every test skips,
// saying "no WHAT fixtures", which ctest takes for a skip.
class ReferenceFixtures : public ::testing::Test {
 protected:
  ReferenceFixtures(std::string what, const char* variable) : what_(std::move(what)), variable_(variable) {}

  void SetUp() override {
    folder_ = FixtureFolder(variable_);
    std::vector<uint8_t> bytes;
    if (folder_.empty() || !platform::ReadWholeFile(folder_ + "/manifest.txt", bytes))
      GTEST_SKIP() << "no " << what_ << " fixtures: pass their folder or set " << variable_;
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(text, line)) {
      if (line.empty()) continue;
      if (line[0] == '#') {
        tools_ = line;
        continue;
      }
      const std::vector<std::string> f = TabFields(line);
      if (f[0] == "source" && f.size() == 4) {
        entries_.push_back({f[0], f[1], "", std::atoi(f[2].c_str()), std::atoi(f[3].c_str()), 1});
      } else if (f[0] == "im" && f.size() == 6) {
        entries_.push_back(
            {f[0], f[1], f[2], std::atoi(f[3].c_str()), std::atoi(f[4].c_str()), std::atoi(f[5].c_str())});
      } else {
        FAIL() << "manifest line not understood: " << line;
      }
    }
  }

  std::vector<FixtureEntry> Of(const std::string& role) const {
    std::vector<FixtureEntry> out;
    for (const FixtureEntry& entry : entries_)
      if (entry.role == role) out.push_back(entry);
    return out;
  }

  std::vector<uint8_t> Read(const std::string& file) const {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(folder_ + "/" + file, bytes)) << "cannot read " << file;
    return bytes;
  }

  std::string folder_;
  std::string tools_;
  std::vector<FixtureEntry> entries_;

 private:
  std::string what_;
  const char* variable_;
};

// How far two RGBA pictures are apart, and how much was compared.
struct Difference {
  int max = 0;
  std::size_t pixels = 0;
  std::size_t pixels_off = 0;
  std::string first;  // the first pixel that differs, for the message
};

// `got` is ours, `want` ImageMagick's.
inline Difference Compare(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width) {
  Difference d;
  d.pixels = std::min(got.size(), want.size()) / 4;
  for (std::size_t i = 0; i < d.pixels * 4; i += 4) {
    int worst = 0;
    for (std::size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int{got[i + c]} - int{want[i + c]}));
    if (worst == 0) continue;
    d.max = std::max(d.max, worst);
    if (d.pixels_off++ == 0) {
      std::ostringstream where;
      const std::size_t pixel = i / 4;
      where << "(" << pixel % static_cast<std::size_t>(width) << ", " << pixel / static_cast<std::size_t>(width)
            << "): ours " << int{got[i]} << " " << int{got[i + 1]} << " " << int{got[i + 2]} << " " << int{got[i + 3]}
            << ", ImageMagick's " << int{want[i]} << " " << int{want[i + 1]} << " " << int{want[i + 2]} << " "
            << int{want[i + 3]};
      d.first = where.str();
    }
  }
  return d;
}

inline std::string Describe(const Difference& d) {
  std::ostringstream out;
  out << d.pixels_off << " of " << d.pixels << " pixels differ, by " << d.max << " at most";
  if (d.pixels_off > 0) out << "; first at " << d.first;
  return out.str();
}

}  // namespace testing_support
