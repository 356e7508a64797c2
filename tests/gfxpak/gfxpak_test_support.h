#pragma once
// What the gfxpak tests share: the messages a call reported, the text of the
// fatal error it raised, a scratch folder to run in, the banner the program
// prints for a fatal error, and a run of the built program.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/picture/picture.h"
#include "gfxpak/console_reporter.h"
#include "gfxpak/fatal.h"
#include "gfxpak/reporter.h"
#include "run_program.h"
#include "test_support.h"

namespace gfxpak_test {

// A palettised picture's index a pixel; empty for true colour.
inline std::vector<uint8_t> Indices(const formats::picture::Picture& picture) {
  return picture.Palettised() ? picture.pixels : std::vector<uint8_t>{};
}

// The format code the progress lines tell pictures apart by: 1 palettised, 2
// true colour.
inline int Format(const formats::picture::Picture& picture) { return picture.Palettised() ? 1 : 2; }

// What a call reported, in order, as the console would have shown it; each
// report is also kept with its kind, and each failure as its value.
class Printed final : public gfxpak::Reporter {
 public:
  struct Report {
    gfxpak::ReportKind kind;
    std::string text;
  };
  Printed() = default;
  gfxpak::Reporter& get() { return *this; }
  std::string Text() const {
    std::string text;
    for (const Report& report : reports_) text += report.text;
    return text;
  }
  const std::vector<Report>& reports() const { return reports_; }
  const std::vector<gfxpak::FailureReport>& failures() const { return failures_; }

 protected:
  void Deliver(gfxpak::ReportKind kind, std::string_view text) override { reports_.push_back({kind, std::string(text)}); }
  void DeliverFailure(const gfxpak::FailureReport& failure) override {
    failures_.push_back(failure);
    reports_.push_back({gfxpak::ReportKind::kFailure, gfxpak::FailureText(failure)});
  }

 private:
  std::vector<Report> reports_;
  std::vector<gfxpak::FailureReport> failures_;
};

// The message of the fatal error `call` raises, or "(no fatal error)".
inline std::string FatalOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const gfxpak::FatalError& e) {
    return e.what();
  }
  return "(no fatal error)";
}

// Runs with a scratch folder as the current directory, as the program runs in
// the player's folder.
class InScratchFolder {
 public:
  InScratchFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~InScratchFolder() { std::filesystem::current_path(previous_); }
  InScratchFolder(const InScratchFolder&) = delete;
  InScratchFolder& operator=(const InScratchFolder&) = delete;
  const testing_support::TempDir& dir() const { return dir_; }

 private:
  testing_support::TempDir dir_;
  std::filesystem::path previous_;
};

// What the program prints for a fatal error.
inline std::string FatalBanner(const std::string& message) {
  return "***********\nFatal Error\n***********\n-- " + message + "\n";
}

#ifdef GFXPAK_EXE
// The built program run in `dir`, expected to end with `exit_code`: 1 when it
// failed in any part, 0 when it did all it was asked.
inline testing_support::ProgramResult RunGfxpak(const std::filesystem::path& dir,
                                                const std::vector<std::string>& args, int exit_code = 0) {
  auto r = testing_support::RunProgram(GFXPAK_EXE, args, dir.string());
  EXPECT_TRUE(r.started) << "start error " << r.start_error;
  std::string line = "gfxpak";
  for (const std::string& arg : args) line += " " + arg;
  EXPECT_EQ(r.exit_code, exit_code) << line << "\n" << r.output;
  return r;
}
#endif

}  // namespace gfxpak_test
