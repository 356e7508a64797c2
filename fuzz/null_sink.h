#pragma once
// Somewhere for the reports of the code under test to go.

#include "gfxpak/reporter.h"

inline gfxpak::Reporter& NullSink() {
  static gfxpak::SilentReporter sink;
  return sink;
}
