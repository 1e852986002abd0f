// SPDX-License-Identifier: MIT
#include "device/Sectors.h"

namespace device {

SectorMap sectorMapFor(unsigned flashKb) {
    SectorMap map;
    if (flashKb >= kSmallestFlashWithSector2Kb) {
        // Flash is placed so that it ends at kAddressSpaceEnd; sector 2 spans from its start up to
        // kSector1Start, and smaller flash has no sector 2.
        const std::uint32_t flashStart = kAddressSpaceEnd - flashKb * 1024;
        map.sector2 = SectorRange{Sector::Two, static_cast<std::uint16_t>(flashStart),
                                  static_cast<std::uint16_t>(kSector1Start - flashStart)};
    }
    return map;
}

}  // namespace device
