/*
 * Packs or unpacks one whole file held in memory: ReadSource loads the first operand, the codec
 * call makes a new buffer, and WriteOutputFile stores that under the second. A source that cannot
 * be read is reported and ends the command before any output is written.
 */
#include <new>

#include "commands.h"
#include "gfxpak/fatal.h"
#include "gfxpak/output_file.h"
#include "gfxpak/packers.h"
#include "gfxpak/streams.h"
#include "platform/file.h"

namespace gfxpak::commands {

namespace {

bool ReadSource(const std::string& path, std::vector<uint8_t>& data, Reporter& report) {
  platform::File in;
  if (!in.Open(path, "rb")) {
    report.Fail(Failure::kCannotReadSource, path);
    return false;
  }
  const int64_t size = in.Size();
  // Must come before the cast below, which would turn a negative size into an enormous unsigned
  // one.
  if (size < 0) {
    report.Fail(Failure::kCannotReadSource, path);
    return false;
  }
  try {
    data.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    Fatal("couldn't allocate %d bytes", static_cast<int>(size));
  }
  // A short read counts as failure, so zero filler from the assign never passes for file data.
  if (!in.ReadExact(data.data(), data.size())) {
    report.Fail(Failure::kCannotReadSource, path);
    return false;
  }
  return true;
}

}  // namespace

Handled Compress(Invocation& invocation, Reporter& report) {
  if (invocation.operands.size() < 2) return Handled::kNotEnough;
  const std::string& source = invocation.operands[0];
  std::vector<uint8_t> data;
  if (!ReadSource(source, data, report)) return Handled::kDone;
  const std::vector<uint8_t> packed = packstream(data, invocation.settings.real_packing, report);
  WriteOutputFile(invocation.operands[1], packed, report);
  return Handled::kDone;
}

Handled Decompress(Invocation& invocation, Reporter& report) {
  if (invocation.operands.size() < 2) return Handled::kNotEnough;
  const std::string& source = invocation.operands[0];
  std::vector<uint8_t> data;
  if (!ReadSource(source, data, report)) return Handled::kDone;
  // Fatal throws, so unrecognised data reaches neither unpackstream nor the output file.
  if (!IsRecognisedStream(data)) Fatal("file '%s' is not compressed", source.c_str());
  const std::vector<uint8_t> unpacked = unpackstream(data, source);
  WriteOutputFile(invocation.operands[1], unpacked, report);
  return Handled::kDone;
}

}  // namespace gfxpak::commands
