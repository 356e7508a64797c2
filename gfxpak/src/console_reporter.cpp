/*
 * Turns a failure report into the console text for it. FailureText picks the wording by failure
 * kind, and Line joins the fixed words with the report's strings, each cut at its first zero byte
 * by Shown.
 */
#include "gfxpak/console_reporter.h"

#include <initializer_list>
#include <string_view>

namespace gfxpak {

namespace {

// As printf's "%s" shows it: up to the first zero byte.
std::string_view Shown(const std::string& text) { return std::string_view(text.c_str()); }

// Appended part by part: "a" + b + "c" made GCC's -O3 warn of overlapping copies.
std::string Line(std::initializer_list<std::string_view> parts) {
  // The parts are only views, so their characters are copied into an owning string before the
  // caller's temporaries go away.
  std::string line;
  for (std::string_view part : parts) line += part;
  return line;
}

}  // namespace

// The result carries its own line breaks, so a caller adds none. For kEntrySkipped with subject
// "a.fsh" and detail "bad size" it is "skipped 'a.fsh': bad size" and a newline.
std::string FailureText(const FailureReport& f) {
  switch (f.failure) {
    case Failure::kCannotLoadDirectory:
      return Line({"Couldn't load directory '", Shown(f.subject), "'\n"});
    case Failure::kEntryNotFound:
      return Line({"can't find '", Shown(f.subject), "'\n"});
    case Failure::kEntrySkipped:
      return Line({"skipped '", Shown(f.subject), "': ", Shown(f.detail), "\n"});
    case Failure::kCannotScanPack:
      return Line({"couldn't scan packfile '", Shown(f.subject), "'\n"});
    // Here the detail names the container that was searched, not a reason as in the skipped-entry
    // text.
    case Failure::kNotInside:
      return Line({"couldn't find '", Shown(f.subject), "' inside '", Shown(f.detail), "'\n"});
    case Failure::kCannotScanDirectory:
      return Line({"couldn't scan directory '", Shown(f.subject), "'\n"});
    case Failure::kNoFaceFiles:
      return "no files found, exiting..\n";
    case Failure::kCannotOpen:
      return Line({"Couldn't open '", Shown(f.subject), "'\n"});
    case Failure::kCannotLoad:
      return Line({"Couldn't load '", Shown(f.subject), "'\n"});
    case Failure::kCannotEncodePicture:
      return Line({"couldn't write '", Shown(f.subject), "': ", Shown(f.detail), "\n"});
    case Failure::kCannotCreateOutput:
      return Line({"couldn't open '", Shown(f.subject), "' for writing\n"});
    case Failure::kCannotWriteOutput:
      return Line({"couldn't write '", Shown(f.subject), "'\n"});
    case Failure::kCannotReplaceOutput:
      return Line({"couldn't replace '", Shown(f.subject), "'\n"});
    case Failure::kCannotReadSource:
      return Line({"couldn't open '", Shown(f.subject), "' for reading\n"});
    case Failure::kCannotOpenPalette:
      return Line({"couldn't open palette file '", Shown(f.subject), "'\n"});
    case Failure::kNotImplemented:
      return "not implemented yet\n";
    case Failure::kUnknownCommand:
      return "\nunknown command or not enough parameters\n";
    // The message is taken from the detail; the subject is not shown.
    case Failure::kFatal:
      return Line({"***********\nFatal Error\n***********\n-- ", Shown(f.detail), "\n"});
  }
  // Reached only by a value that no case handles, which yields an empty string. With no default
  // label, compilers can warn when a new enumerator lacks a case.
  return {};
}

}  // namespace gfxpak
