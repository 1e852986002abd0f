#pragma once

#include "device/DeviceDiscovery.h"
#include "device/DeviceSession.h"
#include "device/WindowPort.h"

namespace flash {

// True when the user has ticked a sector; otherwise says so, and the operation does not start.
bool sectorTickedOrSaySo(device::WindowPort& window);

// An operation's hold on its device. While it lives, a change of the device set does not rebuild the
// list under the operation (one refresh follows when it ends), and a device that it opened is closed
// on every path out of the operation, a file error included.
class OperationScope {
  public:
    OperationScope(device::DeviceDiscovery& devices, device::DeviceSession& session)
        : hold_(devices), session_(session) {}
    ~OperationScope() {
        if (opened_) {
            session_.CloseDevice();
        }
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    // Opens the device of the selected row; a failed open has been shown and closed already.
    bool openSelectedDevice() { return opened_ = session_.openSelectedDevice(); }

  private:
    device::DeviceDiscovery::Hold hold_;
    device::DeviceSession& session_;
    bool opened_ = false;
};

}  // namespace flash
