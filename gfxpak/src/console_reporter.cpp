#include "gfxpak/console_reporter.h"

namespace gfxpak {

namespace {

// As printf's "%s" shows it: up to the first zero byte.
std::string Shown(const std::string& text) { return std::string(text.c_str()); }

std::string Quoted(const std::string& text) { return "'" + Shown(text) + "'"; }

}  // namespace

std::string FailureText(const FailureReport& f) {
  switch (f.failure) {
    case Failure::kCannotLoadDirectory:
      return "Couldn't load directory " + Quoted(f.subject) + "\n";
    case Failure::kEntryNotFound:
      return "can't find " + Quoted(f.subject) + "\n";
    case Failure::kEntrySkipped:
      return "skipped " + Quoted(f.subject) + ": " + Shown(f.detail) + "\n";
    case Failure::kCannotScanPack:
      return "couldn't scan packfile " + Quoted(f.subject) + "\n";
    case Failure::kNotInside:
      return "couldn't find " + Quoted(f.subject) + " inside " + Quoted(f.detail) + "\n";
    case Failure::kCannotScanDirectory:
      return "couldn't scan directory " + Quoted(f.subject) + "\n";
    case Failure::kNoFaceFiles:
      return "no files found, exiting..\n";
    case Failure::kCannotOpen:
      return "Couldn't open " + Quoted(f.subject) + "\n";
    case Failure::kCannotLoad:
      return "Couldn't load " + Quoted(f.subject) + "\n";
    case Failure::kCannotEncodePicture:
      return "couldn't write " + Quoted(f.subject) + ": " + Shown(f.detail) + "\n";
    case Failure::kCannotCreateOutput:
      return "couldn't open " + Quoted(f.subject) + " for writing\n";
    case Failure::kCannotWriteOutput:
      return "couldn't write " + Quoted(f.subject) + "\n";
    case Failure::kCannotReplaceOutput:
      return "couldn't replace " + Quoted(f.subject) + "\n";
    case Failure::kCannotReadSource:
      return "couldn't open " + Quoted(f.subject) + " for reading\n";
    case Failure::kCannotOpenPalette:
      return "couldn't open palette file " + Quoted(f.subject) + "\n";
    case Failure::kNotImplemented:
      return "not implemented yet\n";
    case Failure::kUnknownCommand:
      return "\nunknown command or not enough parameters\n";
    case Failure::kFatal:
      return "***********\nFatal Error\n***********\n-- " + Shown(f.detail) + "\n";
  }
  return {};
}

}  // namespace gfxpak
