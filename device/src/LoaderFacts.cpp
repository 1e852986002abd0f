// SPDX-License-Identifier: MIT
#include "device/LoaderFacts.h"

namespace device {

std::optional<Sector2Range> sector2For(unsigned flashKb) {
    if (flashKb < kSmallestFlashWithSector2Kb) {
        return std::nullopt;
    }
    // For example, 16 KB gives flashStart 0xC000, so sector 2 is 0xC000 with size 0x2000. 60 KB
    // gives 0x1000 with size 0xD000.
    const std::uint32_t flashStart = kAddressSpaceEnd - flashKb * 1024;
    return Sector2Range{static_cast<std::uint16_t>(flashStart),
                        static_cast<std::uint16_t>(kSector1Start - flashStart)};
}

}  // namespace device
