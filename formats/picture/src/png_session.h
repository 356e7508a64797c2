#pragma once
// The one place that knows how libpng reports errors. libpng calls our handler,
// which must not return; it keeps the message and jumps back to the setjmp of
// Run. A C++ exception may not cross libpng's C frames, and a jump may not skip
// a C++ destructor that matters, hence the rule for Run's body below.

#include <csetjmp>
#include <cstddef>
#include <string>

#include <png.h>

namespace formats::picture {

class PngSession {
 public:
  enum class Direction { kRead, kWrite };

  explicit PngSession(Direction direction);
  ~PngSession();
  PngSession(const PngSession&) = delete;
  PngSession& operator=(const PngSession&) = delete;

  // False when libpng could not even be set up; Message() says why.
  explicit operator bool() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

  // Calls body(); false when libpng (or the body, through png_error) reported
  // an error, the message kept for Message(). The body keeps everything it
  // makes in objects that outlive this call and creates nothing with a
  // destructor of its own: an error leaves its frame by a jump.
  template <typename Body>
  bool Run(Body&& body) {
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    body();
    return true;
  }

  std::string Message() const;

 private:
  static void OnError(png_structp png, png_const_charp message);
  static void OnWarning(png_structp png, png_const_charp message);

  Direction direction_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  char message_[256] = "";
};

}  // namespace formats::picture
