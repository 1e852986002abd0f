// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "device/Failure.h"
#include "device/Sectors.h"

namespace flash {

// The parts of an operation that a face shows: erasing a sector, programming its blocks, reading them.
enum class PhaseKind { Erase, Program, Read };

struct Phase {
    PhaseKind kind;
    device::SectorRange sector;
};

// The step at which an operation stopped short.
enum class Step { Opening, GettingIdle, ReadingInformation, Erasing, Programming, Reading, EndingDownload };

struct StoppedAt {
    Step step;
    device::Sector sector = device::Sector::One;
    std::optional<std::uint16_t> address;  // the block's, while programming or reading
};

// What the flash operations tell while they run, in the order it happens. Each face turns these into
// what its user sees (message lines and a progress bar, progress lines, JSON); no face needs a text of
// the engine's. Every method is called on the thread that runs the operation.
class FlashEvents : public device::SessionEvents {
  public:
    // A phase begins: for an erase before the device is brought to dfuIDLE for it, for programming and
    // reading before the first block.
    virtual void phaseStarted(const Phase& /*phase*/) {}
    // The phase ended well.
    virtual void phaseEnded(const Phase& /*phase*/) {}
    // The phase ended at a failed step (told through failed() before, unless the device simply did not
    // come back to dfuIDLE): where it stopped, and the sectors of this operation whose erase has failed
    // so far (a sector whose erase just failed included).
    virtual void phaseFailed(const Phase& /*phase*/, const StoppedAt& /*where*/,
                             std::span<const device::Sector> /*eraseFailed*/) {}

    // The erase wait, in steps of kWaitStepMs: how many steps the device announced; before each step's
    // sleep; after it; and the end of the wait, also after no step at all.
    virtual void eraseWaitStarted(int /*steps*/) {}
    virtual void eraseWaitStepStarting() {}
    virtual void eraseWaitStepDone(int /*step*/) {}
    virtual void eraseWaitEnded() {}

    // Block number `block` (from 0) of the phase's sector comes next, blank or not.
    virtual void blockStarting(std::uint16_t /*block*/) {}
    // A block has been programmed or read: its device address.
    virtual void blockTransferred(std::uint16_t /*address*/) {}

  protected:
    ~FlashEvents() = default;
};

}  // namespace flash
