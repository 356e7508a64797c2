#include "gfxpak/shpi_writer.h"

#include <algorithm>

#include "gfxpak/output_file.h"
#include "gfxpak/fatal.h"
#include "gfxpak/packers.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_layout.h"
#include "platform/bytes.h"
#include "platform/file.h"

namespace gfxpak {
namespace {

// The gap area keeps its bytes where the reader found them but is no entry.
bool IsGap(const ShpiItem& item) { return item.name == "----"; }

// A name and the directory ID alike are four characters, padded with zero bytes.
static_assert(kShpiNameSize == kShpiDirectoryIdSize);
void PutFourCharacters(std::vector<uint8_t>& out, std::size_t at, const std::string& text) {
  for (std::size_t i = 0; i < kShpiNameSize; ++i) out[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace

std::vector<uint8_t> BuildShpi(const std::vector<ShpiItem>& items, const std::string& directory_id) {
  const std::size_t listed = static_cast<std::size_t>(std::count_if(items.begin(), items.end(),
                                                                    [](const ShpiItem& item) { return !IsGap(item); }));
  const std::size_t directory_end = kShpiHeaderSize + listed * kShpiDirectoryEntrySize;

  std::size_t data_length = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    data_length += items[i].data.size();
    if (i + 1 < items.size()) data_length = (data_length + 3) & ~std::size_t{3};
  }

  std::vector<uint8_t> out(directory_end + data_length, 0);
  std::copy(kShpiSignature.begin(), kShpiSignature.end(), out.begin());
  platform::StoreLE32(out.data() + kShpiTotalSizeField, static_cast<uint32_t>(out.size()));
  platform::StoreLE32(out.data() + kShpiEntryCountField, static_cast<uint32_t>(listed));
  PutFourCharacters(out, kShpiDirectoryIdField, directory_id);

  // The directory offset is a multiple of 8, so padding the running offset pads
  // the data offset within the file alike.
  std::size_t at = directory_end;
  std::size_t slot = kShpiHeaderSize;
  for (const ShpiItem& item : items) {
    if (!IsGap(item)) {
      PutFourCharacters(out, slot, item.name);
      platform::StoreLE32(out.data() + slot + kShpiEntryOffsetField, static_cast<uint32_t>(at));
      slot += kShpiDirectoryEntrySize;
    }
    std::copy(item.data.begin(), item.data.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    at = std::min(out.size(), (at + item.data.size() + 3) & ~std::size_t{3});
  }
  return out;
}

void writeshpi(const std::vector<ShpiItem>& items, const std::string& directory_id, const std::string& file,
               int flags, bool real_packing, Reporter& report) {
  std::vector<uint8_t> bytes = BuildShpi(items, directory_id);
  if (flags & kShpiPackWhole) bytes = packstream(bytes, real_packing, report);
  // A failure is fatal here, so its message is the fatal one alone. A file
  // reached through a symbolic link is written where the link leads.
  if (!WriteOutputFile(platform::LinkTarget(file), bytes, report, /*print_failure=*/false)) {
    Fatal("couldn't open '%s' for writing\n", file.c_str());
  }
  report.Result("%s successfully created\n", file.c_str());
}

}  // namespace gfxpak
