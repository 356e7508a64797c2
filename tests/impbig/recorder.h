#pragma once

#include <string>
#include <vector>

#include "impbig/eabig.h"
#include "impbig/message_channel.h"

namespace big_test {

// Listens to an archive's channel and keeps each report as "label: text".
class Recorder : public impbig::MessageChannel {
 public:
  explicit Recorder(impbig::EABig& archive) { archive.messages().Attach(this); }
  void Print(const char* text, uint32_t level) override {
    lines.push_back(std::string(impbig::LevelLabel(level)) + ": " + text);
  }
  std::string Last() const { return lines.empty() ? std::string() : lines.back(); }
  std::vector<std::string> lines;
};

}  // namespace big_test
