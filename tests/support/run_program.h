#pragma once
// Runs one of our built programs as a user would, and captures what it prints.

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exit_code = -1000;  // the process's exit status as a signed number (-1 for 255 on Linux)
  std::string output;     // standard output, byte for byte
  bool started = false;
  int start_error = 0;  // the system's error code of the last failed start (Windows)
};

// Runs `program` with `args` in the folder `cwd` (empty: the current one). Standard
// input is empty; standard error is not captured.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = {});

}  // namespace testing_support
