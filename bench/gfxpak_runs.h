#pragma once
// gfxpak's commands timed as a user runs them, in this process: the median of a
// few runs, each in its folder with its output going nowhere.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gfxpak/cli.h"

namespace bench {

inline constexpr int kRepetitions = 5;

// The median time of `work`; `prepare` (clearing an output folder, say) runs
// before each repetition, untimed.
inline double MedianSeconds(const std::function<void()>& work, const std::function<void()>& prepare = [] {}) {
  std::vector<double> runs;
  for (int i = 0; i < kRepetitions; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    work();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// One gfxpak run with `args` in `folder`, its output to the null device.
inline void GfxpakIn(const std::filesystem::path& folder, std::vector<std::string> args) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  args.insert(args.begin(), "gfxpak");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* sink = std::fopen("/dev/null", "wb");
  gfxpak::Run(static_cast<int>(argv.size()), argv.data(), sink);
  std::fclose(sink);
  std::filesystem::current_path(before);
}

}  // namespace bench
