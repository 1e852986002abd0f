// SPDX-License-Identifier: MIT
#include "SectorChoice.h"

namespace cli {

std::optional<SectorChoice> parseSectors(const std::string& text) {
    // Only these four exact texts are accepted: "1, 2", "1,1" or any other spacing gives nullopt.
    if (text == "1") {
        return SectorChoice{true, false};
    }
    if (text == "2") {
        return SectorChoice{false, true};
    }
    if (text == "1,2" || text == "2,1") {
        return SectorChoice{true, true};
    }
    return std::nullopt;
}

std::string nameOf(device::Sector sector) {
    return "sector " + std::to_string(static_cast<int>(sector));
}

TickedSectors tickSectors(const device::SectorMap& map, const std::optional<SectorChoice>& choice) {
    TickedSectors ticked;
    // No choice means every sector the board has, so sector 1 is always on the list.
    if (!choice || choice->one) {
        ticked.sectors.push_back(map.sector1);
    }
    if (!choice || choice->two) {
        if (map.sector2) {
            ticked.sectors.push_back(*map.sector2);
        } else if (choice) {
            ticked.sectors.clear();
            ticked.error = "the board has no sector 2 (its flash is smaller than " +
                           std::to_string(device::kSmallestFlashWithSector2Kb) + " KB)";
        }
    }
    return ticked;
}

}  // namespace cli
