// SPDX-License-Identifier: MIT
#include "flash/SectorPhase.h"

namespace flash {

// Sector 1 has a fixed start and size, while Sector 2 takes both from the program state. The block
// count is size divided by kBlockSize, which drops any partial block.
SectorPhase phaseOf(device::Sector sector, const device::ProgramState& state) {
    if (sector == device::Sector::One) {
        return {sector, device::kSector1Start, device::kSector1Size / device::kBlockSize};
    }
    return {sector, state.Sector2Start, static_cast<std::uint16_t>(state.Sector2Size / device::kBlockSize)};
}

}  // namespace flash
