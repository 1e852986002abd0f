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

bool OperationScope::openSelectedDevice() {
    const int row = context_.window.selectedDeviceRow();
    if (row < 0 || !context_.session.open(context_.window.deviceIndexOfRow(row))) {
        return false;
    }
    closer_.emplace(context_.session);
    return true;
}

}  // namespace logic
