#pragma once
// The reporting path of the archive object: a channel formats a message once and
// hands the text to its listeners, then, when the level is in its mask, to its
// own Print.

#include <cstdint>
#include <vector>

namespace impbig {

enum MessageLevel : uint32_t {
  kLevelUnknown = 0,
  kLevelInfo = 1,
  kLevelWarning = 2,
  kLevelError = 4,
  kLevelCritical = 8,
  kLevelDebug = 16,
  kLevelLog = 32,
};

// "info", "warning", ...; an empty label for a value that is no level.
const char* LevelLabel(uint32_t level);

class MessageChannel {
 public:
  // A formatted message is cut to this many characters.
  static constexpr int kMaxMessage = 4095;

  MessageChannel() = default;
  virtual ~MessageChannel();
  MessageChannel(const MessageChannel&) = delete;
  MessageChannel& operator=(const MessageChannel&) = delete;

  virtual void SetMask(uint32_t mask) { mask_ = mask; }
  // What this channel itself does with a message; the base does nothing.
  virtual void Print(const char* text, uint32_t level);

  // Makes `listener` receive everything posted here (once, however often attached).
  void Attach(MessageChannel* listener);
  void Detach(MessageChannel* listener);

  // Formats like printf and dispatches; an empty or missing format posts nothing.
  void Post(uint32_t level, const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  void Dispatch(const char* text, uint32_t level);

  uint32_t mask() const { return mask_; }

 private:
  uint32_t mask_ = 0xFFFFFFFFu;
  std::vector<MessageChannel*> listeners_;
  std::vector<MessageChannel*> parents_;
};

}  // namespace impbig
