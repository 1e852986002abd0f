// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "device/DeviceDiscovery.h"
#include "device/DeviceSession.h"
#include "device/WindowPort.h"

namespace flash {

// True when the user has ticked a sector; otherwise says so, and the operation does not start.
bool sectorTickedOrSaySo(device::WindowPort& window);

// An operation's hold on its device. While it lives, a change of the device set does not rebuild the
// list under the operation (one refresh follows when it ends), and a device that it opened is closed
// on every path out of the operation, a file error included, unless the operation has already tried
// to close it.
class OperationScope {
  public:
    OperationScope(device::DeviceDiscovery& devices, device::DeviceSession& session)
        : hold_(devices), session_(session) {}
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    // Opens the device of the selected row; a failed open has been shown and closed already.
    bool openSelectedDevice() {
        if (!session_.openSelectedDevice()) {
            return false;
        }
        closer_.emplace(session_);
        return true;
    }

  private:
    device::DeviceDiscovery::Hold hold_;
    device::DeviceSession& session_;
    // Declared after the hold, so that the device is closed before a remembered refresh runs.
    std::optional<device::CloseDeviceOnExit> closer_;
};

}  // namespace flash
