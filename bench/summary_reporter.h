#pragma once
// What the benchmark programs share: the console output plus a note of each
// benchmark's figures, so that a program can print its ratios to a reference
// measured in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#if defined(__unix__)
#include <unistd.h>
#endif

namespace bench {

// With repetitions the median aggregate is taken; otherwise the median of the runs.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // Aggregates carry their statistic in the name ("_median"); file them under
      // the benchmark's own name.
      Figures& f = figures_[run.run_name.str()];
      const auto counter = run.counters.find("bytes_per_second");
      const double rate = counter == run.counters.end() ? NAN : counter->second.value;
      const double seconds = run.iterations > 0 ? run.real_accumulated_time / static_cast<double>(run.iterations) : NAN;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") {
          f.rate.median = rate;
          f.seconds.median = seconds;
        }
      } else {
        f.rate.samples.push_back(rate);
        f.seconds.samples.push_back(seconds);
      }
    }
  }

  bool Empty() const { return figures_.empty(); }

  // Bytes per second, NaN when the benchmark did not run (filtered out or failed).
  double Rate(const std::string& name) const { return Pick(name, &Figures::rate); }
  // Wall-clock seconds per iteration, NaN when the benchmark did not run.
  double Seconds(const std::string& name) const { return Pick(name, &Figures::seconds); }

 private:
  struct Values {
    double median = NAN;
    std::vector<double> samples;
  };
  struct Figures {
    Values rate;
    Values seconds;
  };

  double Pick(const std::string& name, Values Figures::*which) const {
    const auto it = figures_.find(name);
    if (it == figures_.end()) return NAN;
    const Values& v = it->second.*which;
    if (!std::isnan(v.median)) return v.median;
    std::vector<double> samples = v.samples;
    if (samples.empty()) return NAN;
    std::sort(samples.begin(), samples.end());
    const std::size_t mid = samples.size() / 2;
    return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
  }

  std::map<std::string, Figures> figures_;
};

inline benchmark::ConsoleReporter::OutputOptions ConsoleOptions() {
#if defined(__unix__)
  if (isatty(STDOUT_FILENO)) return benchmark::ConsoleReporter::OO_Color;
#endif
  return benchmark::ConsoleReporter::OO_None;
}

// benchmark::Initialize with a default --benchmark_min_time that the command line
// may override; false on unrecognised arguments.
inline bool Initialize(int argc, char** argv, const char* default_min_time) {
  std::vector<char*> args(argv, argv + argc);
  static std::string min_time;
  min_time = std::string("--benchmark_min_time=") + default_min_time;
  const bool given = std::any_of(args.begin(), args.end(), [](const char* arg) {
    return std::string_view(arg).starts_with("--benchmark_min_time");
  });
  if (!given) args.insert(args.begin() + 1, min_time.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

}  // namespace bench
