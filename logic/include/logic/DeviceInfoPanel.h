// SPDX-License-Identifier: MIT
#pragma once

#include "device/DeviceInformation.h"
#include "flash/Jobs.h"
#include "logic/ProgramState.h"
#include "logic/WindowPort.h"
#include "logic/WindowReporter.h"

namespace logic {

// Empties the "Device Informations" fields and disables and unticks both sector boxes.
void clearDeviceInformation(WindowPort& window);

// The "Device Informations" group and the sector boxes: whenever a row becomes the selected one, its
// device's description of itself is read and shown, and the sector boxes and sector 2 follow from its
// flash size.
class DeviceInfoPanel {
  public:
    DeviceInfoPanel(WindowPort& window, WindowReporter& reporter, flash::Jobs& jobs, ProgramState& state)
        : window_(window), reporter_(reporter), jobs_(jobs), state_(state) {}

    // Reads the device of the selected row and shows what it says; the device is open only for the
    // length of the call.
    void ReadDeviceInfo();
    void LstBxDFUDevicesClick() { ReadDeviceInfo(); }

    // Whether the last read found a flash size out of range and took the default size instead.
    bool flashSizeDefaulted() const { return flashSizeDefaulted_; }

  private:
    // The panel's steps in the engine's information job.
    class InfoSteps;
    void show(const device::DeviceInformation& information);

    WindowPort& window_;
    WindowReporter& reporter_;
    flash::Jobs& jobs_;
    ProgramState& state_;
    bool flashSizeDefaulted_ = false;
};

}  // namespace logic
