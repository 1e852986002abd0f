// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/Sectors.h"

namespace cli {

// The sectors that the user asked for with -s ("1", "2" or "1,2"); nothing means every sector the
// board has.
struct SectorChoice {
    bool one = false;
    bool two = false;
};
// Parses -s; nothing for anything else.
std::optional<SectorChoice> parseSectors(const std::string& text);

// "sector 1"
std::string nameOf(device::Sector sector);

// The chosen sectors of a board, in the order the operations work on them (sector 1 first); an error
// text when the choice names a sector the board does not have.
struct TickedSectors {
    std::vector<device::SectorRange> sectors;
    std::string error;
};
TickedSectors tickSectors(const device::SectorMap& map, const std::optional<SectorChoice>& choice);

}  // namespace cli
