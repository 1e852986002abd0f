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

// The window's Write: loads an S-record file that the user chooses, then erases each ticked sector and
// programs every block of it that holds data, ends the download sequence with one abort request, and
// closes the device.
class WriteOperation {
  public:
    WriteOperation(KeptLines& window, WindowReporter& reporter, platform::Clock& clock,
                   device::DeviceSession& session, DeviceDiscovery& devices, const ProgramState& state)
        : window_(window),
          reporter_(reporter),
          clock_(clock),
          session_(session),
          devices_(devices),
          state_(state) {}

    // Lets a file error of the reader (srec::FileError) pass, after closing the device; nothing has been
    // erased then.
    void BtnWriteClick();

  private:
    KeptLines& window_;
    WindowReporter& reporter_;
    platform::Clock& clock_;
    device::DeviceSession& session_;
    DeviceDiscovery& devices_;
    const ProgramState& state_;
};

}  // namespace logic
