// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "device/DeviceSession.h"
#include "device/LoaderFacts.h"
#include "flash/FlashEvents.h"
#include "platform/Clock.h"

namespace flash {

using Block = std::array<std::uint8_t, device::kBlockSize>;

// The longest waits that a device may announce in bwPollTimeout, far beyond what a working loader
// needs (a sector erase takes at most 70 s, a block a few milliseconds) and short enough that a faulty
// board cannot hang the program for hours. A longer announced wait is a device fault.
inline constexpr std::uint32_t kEraseWaitLimitMs = 120'000;
inline constexpr std::uint32_t kProgramWaitLimitMs = 1'000;
// Waits run in steps of this length; after each, the window is painted and a board that has been
// unplugged ends the wait.
inline constexpr std::uint32_t kWaitStepMs = 100;

// The block number of the erase request for a sector: 1 and 2 name the program's sectors, any other
// number asks the loader to erase all of its flash.
std::uint16_t eraseBlockNumber(std::uint8_t sector);

// The two requests that change the device's flash, each confirmed by a status check after every
// step. A failure is told through the session and closes the device, except where a result says
// otherwise.
class FlashPrimitives {
  public:
    FlashPrimitives(FlashEvents& events, platform::Clock& clock, device::DeviceSession& session)
        : events_(events), clock_(clock), session_(session) {}

    // Erases a sector of the open device, which must be in dfuIDLE, and waits for the time the device
    // announces, in steps. True when the device is back in dfuIDLE with status OK. False without a
    // failure when no device is open, or when the device is not idle after the final abort (the
    // device then stays open). A wait over kEraseWaitLimitMs is a failure.
    bool EraseSector(std::uint8_t sector);

    // Downloads one block to a device address and waits until the device has written it; the device
    // stays in dfuDNLOAD-IDLE, ready for the next block. A wait over kProgramWaitLimitMs is a failure.
    // When the caller knows from the last status read that the device is ready (dfuIDLE or
    // dfuDNLOAD-IDLE with status OK, and nothing sent since), the status read before the download may be
    // left out: USB DFU 1.0 needs only the two after it.
    enum class Readiness { Check, Known };
    bool ProgramBlock(const Block& data, std::uint16_t address, Readiness readiness = Readiness::Check);

  private:
    // The start that both downloads share (USB DFU 1.0, section 6.1.1): the status check before it
    // unless skipped, the download, the dfuDNBUSY check after it, and the busy time that the device
    // announced there, if it is within the limit. Nothing when a step failed (told, device closed).
    std::optional<std::uint32_t> download(std::span<const std::uint8_t> data, std::uint16_t blockNumber,
                                          std::optional<device::StatusCheck> before,
                                          std::uint32_t waitLimitMs);
    // Sleeps for milliseconds in steps of at most kWaitStepMs, ending after the step in which the
    // device was seen to leave: the status read that follows then reports the loss.
    void waitInSteps(std::uint32_t milliseconds);

    FlashEvents& events_;
    platform::Clock& clock_;
    device::DeviceSession& session_;
};

}  // namespace flash
