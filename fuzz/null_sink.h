#pragma once
// Somewhere for the messages of the code under test to go, on both systems (the
// replay programs run under Wine too).

#include <cstdio>

inline std::FILE* NullSink() {
#ifdef _WIN32
  static std::FILE* sink = std::fopen("NUL", "wb");
#else
  static std::FILE* sink = std::fopen("/dev/null", "wb");
#endif
  return sink;
}
