// SPDX-License-Identifier: MIT
#pragma once

#include "device/DeviceSession.h"
#include "logic/DeviceDiscovery.h"
#include "logic/KeptLines.h"
#include "logic/ProgramState.h"
#include "logic/WindowPort.h"
#include "logic/WindowReporter.h"
#include "platform/Clock.h"

namespace logic {

// The window's Read: copies the ticked sectors of the selected device into a flash image, and saves
// what was read as an S-record file that the user names.
class ReadOperation {
  public:
    ReadOperation(KeptLines& window, WindowReporter& reporter, platform::Clock& clock,
                  device::DeviceSession& session, DeviceDiscovery& devices, const ProgramState& state)
        : window_(window),
          reporter_(reporter),
          clock_(clock),
          session_(session),
          devices_(devices),
          state_(state) {}

    // Lets a file error of the save (srec::FileError) pass, after closing the device.
    void BtnReadClick();

  private:
    KeptLines& window_;
    WindowReporter& reporter_;
    platform::Clock& clock_;
    device::DeviceSession& session_;
    DeviceDiscovery& devices_;
    const ProgramState& state_;
};

}  // namespace logic
