// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "device/LoaderFacts.h"
#include "device/ProgramState.h"
#include "device/WindowPort.h"

namespace flash {

// The blocks of one sector, as the Read and Write operations step through them.
struct SectorPhase {
    device::Sector sector;
    std::uint16_t firstAddress;
    std::uint16_t blockCount;
};

// Sector 1 is fixed; sector 2 is where the last device information read put it.
SectorPhase phaseOf(device::Sector sector, const device::ProgramState& state);

// Steps through the blocks of a phase: the progress bar gets one step per block, and before each block
// the window is repainted and the position set to the block's step. step(address) handles one block;
// the loop stops and returns false at the first step that returns false, leaving the progress there.
template <typename Step>
bool forEachBlock(device::WindowPort& window, const SectorPhase& phase, Step&& step) {
    window.setProgressMax(phase.blockCount);
    for (std::uint16_t block = 0; block < phase.blockCount; ++block) {
        window.Update();
        window.setProgressPosition(block + 1);
        auto address = static_cast<std::uint16_t>(phase.firstAddress + block * device::kBlockSize);
        if (!step(address)) {
            return false;
        }
    }
    return true;
}

}  // namespace flash
