// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <memory>
#include <string>

#include "qv8dfu/Transport.h"

namespace qv8dfu::winusb {

struct AttachedDevice;
class WinUsbSystem;

// The transport for real devices on Windows: the device interfaces of the DFU class that SetupAPI lists,
// each a device (or the DFU function of a composite device) bound to WinUSB.
//
// Device order: by port path (root hub, then the hub ports down to the device), then by device interface
// path; a device whose location names no USB port comes after the others.
//
// Device keys: a counter, given to a device interface the first time an enumeration sees it and never
// again to another. A device is the same while the system lists the same device node (instance ID) with
// the same arrival time and no connection has seen it leave: a device plugged out and in again between
// two enumerations has a new arrival time, hence a new key.
//
// Port paths: "BUS-PORT.PORT..." from the device node's location paths. The bus is the place of the
// device's root hub among the root hubs that the system lists, in the order of their location paths
// (the first is 1): stable for as long as the computer's USB host controllers stay the same.
//
// Hot-plug: none from here. On Windows the platform layer registers the program's windows with the
// system for the DFU device interface class, so the system itself sends each of them WM_DEVICECHANGE
// when a loader comes or goes; a second notification from the library would bring every change twice.
// startHotplug therefore succeeds and never calls its callback. A connection learns that its device
// has gone from the system's device nodes, or from a transfer that answers that the device is not
// connected.
class WinUsbTransport final : public Transport {
  public:
    explicit WinUsbTransport(std::shared_ptr<WinUsbSystem> system);
    ~WinUsbTransport() override;

    TransportError enumerate(std::vector<DeviceKey>& devices) override;
    TransportError deviceDescriptor(DeviceKey device, std::array<std::uint8_t, 18>& descriptor) override;
    TransportError configurationDescriptor(DeviceKey device, std::vector<std::uint8_t>& descriptor) override;
    TransportError stringDescriptor(DeviceKey device, std::uint8_t index, std::uint16_t languageId,
                                    std::vector<std::uint8_t>& descriptor) override;
    TransportError portPath(DeviceKey device, std::string& path) override;
    // Refuses (Other) a device whose WinUSB interface is not interfaceNumber: on a composite device the
    // DFU function is a device interface of its own, whose first interface is the DFU interface.
    TransportError open(DeviceKey device, std::uint8_t interfaceNumber,
                        std::unique_ptr<Connection>& connection) override;
    TransportError startHotplug(HotplugCallback onChange) override;
    void stopHotplug() override;

  private:
    AttachedDevice* find(DeviceKey device) const;
    // Reads a descriptor through the device's open connection, or else through a session of its own.
    TransportError readDescriptor(AttachedDevice& device, std::uint8_t type, std::uint8_t index,
                                  std::uint16_t languageId, std::vector<std::uint8_t>& descriptor);

    std::shared_ptr<WinUsbSystem> system_;
    std::map<DeviceKey, std::shared_ptr<AttachedDevice>> known_;
    DeviceKey nextKey_ = 1;
};

}  // namespace qv8dfu::winusb

namespace qv8dfu {

// The transport for real devices on Windows, for the library: WinUSB, or the reason why it cannot start.
TransportChoice makeWinUsbTransport();

}  // namespace qv8dfu
