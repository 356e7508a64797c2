// Arbitrary bytes as an archive file: read by the BIG reader from memory, then
// opened, listed, exported and rebuilt by the archive object. Besides memory safety:
// what the reader accepts, the table writer writes back byte for byte, and the
// archive object opens with the same records; what it opens has every entry inside
// the file, an export writes the entry's stored or unpacked size, and a rebuilt
// archive opens again with the same entries.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "codec/packed_stream.h"
#include "formats/big/big_reader.h"
#include "formats/big/big_writer.h"
#include "fuzz_check.h"
#include "process_folder.h"
#include "impbig/eabig.h"
#include "impbig/impbig_cli.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;

// Exports unpack up to 16 MB each; a few are enough to reach every code path.
constexpr int kMaxExports = 32;

const fs::path& WorkDir() {
  static const fs::path dir = [] {
    fs::path d = ProcessFolder("big-reader-fuzz");
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

namespace big = formats::big;

// What the reader accepts: every record inside the file, and header and records
// written back by the table writer exactly as they were read.
void CheckReader(std::span<const uint8_t> bytes, big::Archive& read, bool& accepted) {
  const big::Problem problem = big::ReadArchive(bytes, read);
  accepted = problem.ok();
  if (!accepted) {
    FUZZ_CHECK(problem.entry == -1 || (problem.entry >= 0 && problem.entry < read.header.entry_count));
    return;
  }
  big::TableWriter writer;
  for (const big::Record& r : read.records) {
    FUZZ_CHECK(r.offset >= 1 && r.size >= 0 && int64_t{r.offset} + r.size <= static_cast<int64_t>(bytes.size()));
    FUZZ_CHECK(r.name.size() <= big::kMaxNameLength);
    FUZZ_CHECK(writer.Add(r.name, r.offset, r.size) == r.position);
  }
  big::TableOptions options;
  options.length_order = read.header.length_order;
  options.header_length = read.header.header_length;
  options.entry_count = read.header.entry_count;
  const std::vector<uint8_t> table = writer.Finish(read.header.archive_length, options);
  const std::size_t written = table.size() - big::kTableTrailerSize;
  FUZZ_CHECK(written <= bytes.size() && std::equal(table.begin(), table.begin() + written, bytes.begin()));
}

std::FILE* NullSink() {
  static std::FILE* sink = std::fopen((WorkDir() / "list.txt").string().c_str(), "wb");
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Working copies that an earlier input's failure left behind would otherwise
  // use up the sibling names.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(WorkDir(), ec)) {
    if (entry.path().filename().string().starts_with("~")) {
      platform::ClearReadOnly(entry.path().string());
      fs::remove(entry.path(), ec);
    }
  }
  const std::string archive = (WorkDir() / "in.viv").string();
  const std::string exported = (WorkDir() / "out.bin").string();
  if (!platform::WriteWholeFile(archive, std::span<const uint8_t>(data, size))) return 0;

  big::Archive read;
  bool accepted = false;
  CheckReader(std::span<const uint8_t>(data, size), read, accepted);
  // A file packed as a whole is read once unpacked; any other the archive object
  // takes exactly as the reader does.
  const bool packed_whole = size >= big::kHeaderSize && codec::IsPacked(std::span<const uint8_t>(data, size));

  int count = 0;
  {
    impbig::EABig big;
    const bool opened = big.Open(archive);
    if (!packed_whole) FUZZ_CHECK(opened == accepted);
    if (!opened) return 0;
    if (!packed_whole) {
      FUZZ_CHECK(big.entries().size() == read.records.size());
      for (std::size_t i = 0; i < read.records.size(); ++i) {
        const impbig::BigEntry& e = big.entries()[i];
        const big::Record& r = read.records[i];
        FUZZ_CHECK(e.name == r.name && e.offset == r.offset && e.size == r.size && e.tableOffset == r.position);
      }
    }
    FUZZ_CHECK(big.HeaderLength() >= 19);
    count = big.EntryCount();
    for (const impbig::BigEntry& e : big.entries()) {
      FUZZ_CHECK(e.offset >= 1 && e.size >= 0);
      FUZZ_CHECK(int64_t{e.offset} + e.size <= big.fileLength());
      FUZZ_CHECK(e.name.size() <= 258);
    }
    std::rewind(NullSink());
    const char* argv[] = {"impbig", "/l", archive.c_str()};
    FUZZ_CHECK(impbig::Run(3, argv, NullSink()) == 0);

    for (int i = 0; i < big.EntryCount() && i < kMaxExports; ++i) {
      const impbig::BigEntry e = big.EntryAt(i);
      FUZZ_CHECK(big.GetEntry(e.name) >= 0 || e.name.empty());
      if (!big.ExportEntry(i, exported)) continue;
      const int64_t expected = e.unpackedSize > 0 ? e.unpackedSize : std::max<int32_t>(e.size, 0);
      FUZZ_CHECK(static_cast<int64_t>(fs::file_size(exported)) == expected);
    }
    if (!big.Rebuild()) return 0;
  }
  impbig::EABig again;
  FUZZ_CHECK(again.Open(archive));
  // A packed archive too large to pack back keeps its old content.
  const bool packed = size >= 2 && data[0] == 0x10 && data[1] == 0xFB;
  if (!packed) {
    FUZZ_CHECK(again.EntryCount() == count);
    for (const impbig::BigEntry& e : again.entries()) FUZZ_CHECK(e.offset % 16 == 0);
  }
  return 0;
}
