// SPDX-License-Identifier: MIT
#include "logic/OperationScope.h"

#include "logic/Reporting.h"

namespace logic {

bool sectorTickedOrSaySo(WindowPort& window) {
    if (window.sectorTicked(device::Sector::One) || window.sectorTicked(device::Sector::Two)) {
        return true;
    }
    showMessages(window, "Please select at least one sector first.");
    return false;
}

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

bool OperationScope::openSelectedDevice(const WindowPort& window) {
    const int row = window.selectedDeviceRow();
    if (row < 0 || !session_.open(window.deviceIndexOfRow(row))) {
        return false;
    }
    closer_.emplace(session_);
    return true;
}

}  // namespace logic
