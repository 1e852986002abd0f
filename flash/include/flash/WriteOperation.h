// SPDX-License-Identifier: MIT
#pragma once

#include "device/DeviceDiscovery.h"
#include "device/DeviceSession.h"
#include "device/ProgramState.h"
#include "device/WindowPort.h"
#include "flash/FlashPrimitives.h"
#include "platform/Clock.h"
#include "srec/FlashImage.h"

namespace flash {

struct SectorPhase;

// Write: loads an S-record file that the user chooses, then erases each ticked sector and programs
// every block of it that holds data, ends the download sequence with one abort request, and closes the
// device.
class WriteOperation {
  public:
    WriteOperation(device::WindowPort& window, platform::Clock& clock, device::DeviceSession& session,
                   device::DeviceDiscovery& devices, const device::ProgramState& state)
        : window_(window),
          clock_(clock),
          session_(session),
          devices_(devices),
          state_(state),
          primitives_(window, clock, session) {}

    // Lets a file error of the reader (srec::FileError) pass, after closing the device; nothing has been
    // erased then.
    void BtnWriteClick();

  private:
    enum class PhaseEnd { Written, EraseFailed, Abandoned };
    PhaseEnd writeSector(const SectorPhase& phase, const srec::FlashImage& image);

    device::WindowPort& window_;
    platform::Clock& clock_;
    device::DeviceSession& session_;
    device::DeviceDiscovery& devices_;
    const device::ProgramState& state_;
    FlashPrimitives primitives_;
};

}  // namespace flash
