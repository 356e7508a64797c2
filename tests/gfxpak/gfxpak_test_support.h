#pragma once
// What the gfxpak tests share: the messages a call printed, the text of the
// fatal error it raised, the banner the program prints for one, and a run of
// the built program.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gfxpak/fatal.h"
#include "run_program.h"
#include "test_support.h"

namespace gfxpak_test {

// What a call printed, read back from a scratch file (tmpfile() wants the root
// of the drive on Windows).
class Printed {
 public:
  Printed() : file_(std::fopen(dir_.File("printed").c_str(), "w+b")) {}
  ~Printed() {
    if (file_) std::fclose(file_);
  }
  Printed(const Printed&) = delete;
  Printed& operator=(const Printed&) = delete;
  std::FILE* get() const { return file_; }
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

 private:
  testing_support::TempDir dir_;
  std::FILE* file_;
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

// What the program prints for a fatal error.
inline std::string FatalBanner(const std::string& message) {
  return "***********\nFatal Error\n***********\n-- " + message + "\n";
}

#ifdef GFXPAK_EXE
// The built program run in `dir`; every run ends with exit code 0.
inline testing_support::ProgramResult RunGfxpak(const std::filesystem::path& dir,
                                                const std::vector<std::string>& args) {
  auto r = testing_support::RunProgram(GFXPAK_EXE, args, dir.string());
  EXPECT_TRUE(r.started) << "start error " << r.start_error;
  EXPECT_EQ(r.exit_code, 0);
  return r;
}
#endif

}  // namespace gfxpak_test
