#pragma once

#include <cstdio>

#include "impbig/message_channel.h"

namespace impbig {

// Prints every message as "label: text" and CR LF.
class ConsoleSink : public MessageChannel {
 public:
  explicit ConsoleSink(std::FILE* out) : out_(out) {}
  void Print(const char* text, uint32_t level) override;

 private:
  std::FILE* out_;
};

}  // namespace impbig
