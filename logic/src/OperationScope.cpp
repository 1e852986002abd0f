// SPDX-License-Identifier: MIT
#include "logic/OperationScope.h"

#include "logic/Reporting.h"

namespace logic {

// Returns true if either sector is ticked. Otherwise it puts the prompt into the message lines and
// returns false, so callers stop before opening a scope.
bool sectorTickedOrSaySo(WindowPort& window) {
    if (window.sectorTicked(device::Sector::One) || window.sectorTicked(device::Sector::Two)) {
        return true;
    }
    showMessages(window, "Please select at least one sector first.");
    return false;
}

// Sector 1's fixed range comes first, then state.Sector2 as last read from the device. With both
// ticked this gives {kSector1Range, Sector2}; with neither ticked it gives an empty vector.
std::vector<device::SectorRange> tickedSectors(const WindowPort& window, const ProgramState& state) {
    std::vector<device::SectorRange> sectors;
    if (window.sectorTicked(device::Sector::One)) {
        sectors.push_back(device::kSector1Range);
    }
    if (window.sectorTicked(device::Sector::Two)) {
        sectors.push_back(state.Sector2);
    }
    return sectors;
}

// Returns nullopt when no row is selected. Otherwise it returns an opener for the device index
// that the row maps to, not for the row number itself.
std::optional<flash::Opener> selectedDevice(const WindowPort& window) {
    const int row = window.selectedDeviceRow();
    if (row < 0) {
        return std::nullopt;
    }
    return flash::byDeviceIndex(window.deviceIndexOfRow(row));
}

}  // namespace logic
