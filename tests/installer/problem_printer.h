#pragma once
// How a failing test shows a problem the checks found: its kind, path and text.

#include <installer/problem.h>

#include <ostream>

namespace installer {

inline void PrintTo(const Problem& problem, std::ostream* out) {
  *out << "{kind " << problem.kind << ", " << problem.path << ": " << problem.text << "}";
}

}  // namespace installer
