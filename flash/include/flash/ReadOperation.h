// SPDX-License-Identifier: MIT
#pragma once

#include "device/DeviceDiscovery.h"
#include "device/DeviceSession.h"
#include "device/ProgramState.h"
#include "device/WindowPort.h"
#include "platform/Clock.h"
#include "srec/FlashImage.h"

namespace flash {

struct SectorPhase;

// Read: copies the ticked sectors of the selected device, one upload per block, into a flash image,
// and saves what was read as an S-record file that the user names.
class ReadOperation {
  public:
    ReadOperation(device::WindowPort& window, platform::Clock& clock, device::DeviceSession& session,
                  device::DeviceDiscovery& devices, const device::ProgramState& state)
        : window_(window), clock_(clock), session_(session), devices_(devices), state_(state) {}

    // Lets a file error of the save (srec::FileError) pass, after closing the device.
    void BtnReadClick();

  private:
    bool readSector(const SectorPhase& phase, srec::FlashImage& image);

    device::WindowPort& window_;
    platform::Clock& clock_;
    device::DeviceSession& session_;
    device::DeviceDiscovery& devices_;
    const device::ProgramState& state_;
};

}  // namespace flash
