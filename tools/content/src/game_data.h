#pragma once
// Made-up game data: the database archive and the two roster files. Their real
// formats belong to the game; the stand-ins only have the outer shape that the
// installer and the tools see.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace content {

// The archive's tables, in the order the game's own archive holds them.
inline constexpr std::array<std::string_view, 21> kDatabaseTables = {
    "nhl2009.tdb",     "nhl2009PC.tdb",  "nhl2009PCrost.tdb", "nhl_ahl.tdb",       "nhl_del.tdb",
    "nhl_elit.tdb",    "nhl_ext.tdb",    "nhl_sml.tdb",       "nhl_sup.tdb",       "nhl_tourn.tdb",
    "nhlawards.tdb",   "nhlbioatt.tdb",  "nhlonlinerost.tdb", "nhlplayers.tdb",    "nhlrost.tdb",
    "nhlsch_2.tdb",    "nhlsch_l.tdb",   "nhlsch_m.tdb",      "nhlsch_s.tdb",      "nhlstats.tdb",
    "nhltourneystats.tdb",
};

// The game's archive keeps its first data at 512 and counts only the header and
// the records in its header length (no padding bytes), which gives 473 for the
// names above; its length field is big-endian. The stand-in copies that layout,
// so the tools meet what they meet in players' game folders.
inline constexpr uint32_t kDatabaseFirstData = 512;
inline constexpr uint32_t kDatabaseAlignment = 16;

// db.viv: every table made up and packed. False when packing fails.
bool MakeDatabaseArchive(std::vector<uint8_t>& out);

// The roster save and its companion: the leading bytes the game writes, then
// made-up bytes.
std::vector<uint8_t> MakeExhibition();
std::vector<uint8_t> MakeExhibitionCompanion();

}  // namespace content
