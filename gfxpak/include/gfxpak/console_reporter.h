#pragma once
// The command layer's reporter: everything the core reports goes to the console
// as it comes, its kind aside.

#include <cstdio>
#include <string>
#include <string_view>

#include "gfxpak/reporter.h"

namespace gfxpak {

// The program's own words for a failure, its line end included.
std::string FailureText(const FailureReport& failure);

class ConsoleReporter final : public Reporter {
 public:
  explicit ConsoleReporter(std::FILE* out) : out_(out) {}

 protected:
  void Deliver(ReportKind, std::string_view text) override { std::fwrite(text.data(), 1, text.size(), out_); }
  void DeliverFailure(const FailureReport& failure) override { Deliver(ReportKind::kFailure, FailureText(failure)); }

 private:
  std::FILE* out_;
};

}  // namespace gfxpak
