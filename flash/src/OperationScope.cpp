// SPDX-License-Identifier: MIT
#include "flash/OperationScope.h"

#include "device/Reporting.h"

namespace flash {

// Returns true when either sector box is ticked. Otherwise it shows the request to tick one and
// returns false.
bool sectorTickedOrSaySo(device::WindowPort& window) {
    if (window.sectorTicked(device::Sector::One) || window.sectorTicked(device::Sector::Two)) {
        return true;
    }
    device::showMessages(window, "Please select at least one sector first.");
    return false;
}

}  // namespace flash
