#pragma once
// A property check that stays on in every build type: the replay programs are built
// as Release on Windows, where assert() would vanish and a broken property would pass.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__,    \
                   #condition);                                                      \
      std::abort();                                                                  \
    }                                                                                \
  } while (false)
