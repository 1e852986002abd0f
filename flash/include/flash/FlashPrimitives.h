#pragma once

#include <array>
#include <cstdint>

#include "device/DeviceSession.h"
#include "device/LoaderFacts.h"
#include "device/WindowPort.h"
#include "platform/Clock.h"

namespace flash {

using Block = std::array<std::uint8_t, device::kBlockSize>;

// The block number of the erase request for a sector: 1 and 2 name the program's sectors, any other
// number asks the loader to erase all of its flash.
std::uint16_t eraseBlockNumber(std::uint8_t sector);

// The two requests that change the device's flash, each confirmed by a status check after every
// step. A failure is shown and closes the device, except where a result says otherwise.
class FlashPrimitives {
  public:
    FlashPrimitives(device::WindowPort& window, platform::Clock& clock, device::DeviceSession& session)
        : window_(window), clock_(clock), session_(session) {}

    // Erases a sector of the open device, which must be in dfuIDLE, and waits for the time the device
    // announces, with progress. True when the device is back in dfuIDLE with status OK. False without
    // a message when no device is open, or when the device is not idle after the final abort (the
    // device then stays open).
    bool EraseSector(std::uint8_t sector);

    // Downloads one block to a device address and waits until the device has written it; the device
    // stays in dfuDNLOAD-IDLE, ready for the next block.
    bool ProgramBlock(const Block& data, std::uint16_t address);

  private:
    device::WindowPort& window_;
    platform::Clock& clock_;
    device::DeviceSession& session_;
};

}  // namespace flash
