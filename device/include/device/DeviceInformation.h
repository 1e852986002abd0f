// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/DeviceSession.h"
#include "device/ProgramState.h"
#include "device/WindowPort.h"

namespace device {

// Empties the "Device Informations" fields and disables and unticks both sector boxes.
void clearDeviceInformation(WindowPort& window);

// The device's description of itself: the DeviceInfoBlock in its flash, the product and version
// strings it points at, and the flash size, from which the sector map and the sector boxes follow.
class DeviceInformation {
  public:
    DeviceInformation(WindowPort& window, DeviceSession& session, ProgramState& state)
        : window_(window), session_(session), state_(state) {}

    // Reads the device of the selected row and shows what it says; the device is open only for the
    // length of the call.
    void ReadDeviceInfo();
    void LstBxDFUDevicesClick() { ReadDeviceInfo(); }

    // Whether the last read found a flash size out of range and took the default size instead.
    bool flashSizeDefaulted() const { return flashSizeDefaulted_; }

  private:
    // Reads exactly length bytes from the device, 8 at a time; the text ends at the first zero byte.
    std::optional<std::string> readString(std::uint16_t address, std::uint8_t length);
    void showFlashSize(unsigned reportedKb);

    WindowPort& window_;
    DeviceSession& session_;
    ProgramState& state_;
    bool flashSizeDefaulted_ = false;
};

}  // namespace device
