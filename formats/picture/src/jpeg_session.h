#pragma once
// The one place that knows how libjpeg reports errors. Its fatal-error handler
// must not return: ours formats the message and jumps back to the setjmp of
// Run. A C++ exception may not cross libjpeg's C frames, and a jump may not
// skip a C++ destructor that matters, hence the rule for Run's body below.

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <string>

#include <jpeglib.h>

namespace formats::picture {

class JpegErrors {
 public:
  // Takes over the error reports of `info` (before it is created).
  void Attach(jpeg_common_struct* info);

  // Calls body(); false when libjpeg (or the body, through Fail) reported an
  // error, the message kept for Message(). The body keeps everything it makes
  // in objects that outlive this call and creates nothing with a destructor of
  // its own: an error leaves its frame by a jump.
  template <typename Body>
  bool Run(Body&& body) {
    if (setjmp(escape_) != 0) return false;
    body();
    return true;
  }

  // For the body: ends Run with our own message.
  [[noreturn]] void Fail(const char* message);

  // From now on libjpeg's warnings of missing or corrupt data end Run too (it
  // would go on and make the missing pixels up): the end of the data with
  // `cut_short`, corrupt data with libjpeg's own words. Decoders only.
  void FailOnDamage(const char* cut_short) { cut_short_ = cut_short; }

  std::string Message() const { return message_[0] != '\0' ? message_ : "libjpeg failed"; }

 private:
  static void OnFatalError(j_common_ptr info);
  static void OnMessage(j_common_ptr info, int level);

  jpeg_error_mgr manager_{};  // first: libjpeg hands back a pointer to it
  std::jmp_buf escape_{};
  char message_[JMSG_LENGTH_MAX] = "";
  const char* cut_short_ = nullptr;
};

// A decompressor that is destroyed with this object, whatever state an error
// left it in.
struct JpegDecompressor {
  JpegDecompressor() { errors.Attach(reinterpret_cast<jpeg_common_struct*>(&info)); }
  ~JpegDecompressor() { jpeg_destroy_decompress(&info); }
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;

  jpeg_decompress_struct info{};
  JpegErrors errors;
};

struct JpegCompressor {
  JpegCompressor() { errors.Attach(reinterpret_cast<jpeg_common_struct*>(&info)); }
  ~JpegCompressor() { jpeg_destroy_compress(&info); }
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;

  jpeg_compress_struct info{};
  JpegErrors errors;
};

}  // namespace formats::picture
