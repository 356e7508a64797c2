/*
 * Carries formatted messages through linked channels. Post builds the text once, and Dispatch
 * hands it down to the listeners before the channel prints it itself. Each link is recorded at
 * both ends, in listeners_ and in parents_, so that whichever channel is destroyed first can
 * remove itself from the other.
 */
#include "impbig/message_channel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace impbig {

const char* LevelLabel(uint32_t level) {
  switch (level) {
    case kLevelUnknown: return "unknown";
    case kLevelInfo: return "info";
    case kLevelWarning: return "warning";
    case kLevelError: return "error";
    case kLevelCritical: return "critical";
    case kLevelDebug: return "debug";
    case kLevelLog: return "log";
    default: return "";
  }
}

MessageChannel::~MessageChannel() {
  for (MessageChannel* listener : listeners_) {
    auto& theirs = listener->parents_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
  }
  for (MessageChannel* parent : parents_) {
    auto& theirs = parent->listeners_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
  }
}

// Does nothing, so a plain channel merely forwards to its listeners.
void MessageChannel::Print(const char*, uint32_t) {}

void MessageChannel::Attach(MessageChannel* listener) {
  // A channel listening to itself would make Dispatch recurse without end; a listener held twice
  // would get each message twice.
  if (listener == nullptr || listener == this) return;
  if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  listeners_.push_back(listener);
  listener->parents_.push_back(this);
}

void MessageChannel::Detach(MessageChannel* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return;
  listeners_.erase(it);
  auto& theirs = listener->parents_;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void MessageChannel::Post(uint32_t level, const char* format, ...) {
  if (format == nullptr || *format == '\0') return;
  char text[kMaxMessage + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);  // cuts at kMaxMessage characters
  va_end(args);
  Dispatch(text, level);
}

void MessageChannel::Dispatch(const char* text, uint32_t level) {
  for (MessageChannel* listener : listeners_) listener->Dispatch(text, level);
  // The mask limits only this channel's own Print: a level it hides has already gone to the
  // listeners, which apply their own masks.
  if ((mask_ & level) != 0) Print(text, level);
}

}  // namespace impbig
