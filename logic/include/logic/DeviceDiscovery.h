// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "logic/DeviceInfoPanel.h"
#include "logic/WindowPort.h"

namespace logic {

// The list of attached DFU devices (USB product ID DF11h) and its hot-plug: the window hears of every
// device change, hands it to the device library, and rebuilds the list when the library says that the
// set of devices has changed.
class DeviceDiscovery {
  public:
    DeviceDiscovery(WindowPort& window, DeviceInfoPanel& information)
        : window_(window), information_(information) {}

    // Asks the platform for a device-change message to the window for every DFU device change.
    void registerForNotifications();

    void WMDeviceChange(std::uint32_t wParam, std::uint32_t lParam);
    void WMDfuDevicesChanged();

    // Rebuilds the list from the library's enumeration; when it finds a device, selects row 0 and
    // reads its information.
    void RefreshDeviceList();

    // While an operation holds the open device, a change of the device set must not rebuild the list:
    // the rebuild would reset the sector boxes and the sector map, and open and close a device through
    // the handle that the operation is using. While a Hold lives, a devices-changed message is
    // remembered instead; one refresh runs when the last Hold ends.
    class Hold {
      public:
        explicit Hold(DeviceDiscovery& list) : list_(list) { ++list_.holds_; }
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        DeviceDiscovery& list_;
    };

  private:
    WindowPort& window_;
    DeviceInfoPanel& information_;
    int holds_ = 0;
    bool refreshPending_ = false;
};

}  // namespace logic
