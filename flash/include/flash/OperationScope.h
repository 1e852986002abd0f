#pragma once

#include "device/Connection.h"
#include "device/DeviceList.h"
#include "device/WindowPort.h"

namespace flash {

// True when the user has ticked a sector; otherwise says so, and the operation does not start.
bool sectorTickedOrSaySo(device::WindowPort& window);

// An operation's hold on its device. While it lives, a change of the device set does not rebuild the
// list under the operation (one refresh follows when it ends), and a device that it opened is closed
// on every path out of the operation, a file error included.
class OperationScope {
  public:
    OperationScope(device::DeviceList& devices, device::Connection& connection)
        : hold_(devices), connection_(connection) {}
    ~OperationScope() {
        if (opened_) {
            connection_.CloseDevice();
        }
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    // Opens the device of the selected row; a failed open has been shown and closed already.
    bool openSelectedDevice() { return opened_ = connection_.openSelectedDevice(); }

  private:
    device::DeviceList::Hold hold_;
    device::Connection& connection_;
    bool opened_ = false;
};

}  // namespace flash
