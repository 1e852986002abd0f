// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <memory>
#include <string>

#include "qv8dfu/Transport.h"
#include "qv8dfu/usb/LibusbHandles.h"
#include "qv8dfu/usb/UsbHotplugWatcher.h"

namespace qv8dfu::usb {

// The transport for real devices: libusb-1.0 on the platform's USB stack.
//
// Device order: by bus number, then by port path (the hub ports from the root hub down to the
// device), then by device address. A device keeps its place relative to the others for as long as it
// stays attached in the same port; a new device takes the place of its port.
//
// Device keys: a counter, given to a device the first time an enumeration sees it and never again to
// another. The transport keeps a libusb reference to every listed device, so that libusb cannot reuse
// the device object of a device that has gone for one that arrives.
class UsbTransport final : public Transport {
  public:
    // Starts libusb. Returns null, with the reason in failure, when it cannot.
    static std::unique_ptr<UsbTransport> create(std::string& failure);

    TransportError enumerate(std::vector<DeviceKey>& devices) override;
    TransportError deviceDescriptor(DeviceKey device, std::array<std::uint8_t, 18>& descriptor) override;
    TransportError configurationDescriptor(DeviceKey device, std::vector<std::uint8_t>& descriptor) override;
    TransportError stringDescriptor(DeviceKey device, std::uint8_t index, std::uint16_t languageId,
                                    std::vector<std::uint8_t>& descriptor) override;
    TransportError portPath(DeviceKey device, std::string& path) override;
    TransportError open(DeviceKey device, std::uint8_t interfaceNumber,
                        std::unique_ptr<Connection>& connection) override;
    TransportError startHotplug(HotplugCallback onChange) override;
    void stopHotplug() override;
    ~UsbTransport() override;

  private:
    explicit UsbTransport(ContextPtr context);
    libusb_device* find(DeviceKey device) const;

    // The library's one libusb context, for enumeration, transfers and hot-plug alike. Declared first,
    // destroyed last: the watcher stops before it goes.
    ContextPtr context_;
    UsbHotplugWatcher watcher_{context_.get()};
    std::map<DeviceKey, DevicePtr> known_;
    // Set by the watcher's thread, read by the connections.
    DepartureMarks departures_;
    DeviceKey nextKey_ = 1;
};

}  // namespace qv8dfu::usb

namespace qv8dfu {

// The transport for real devices, for the library: libusb, or the reason why it cannot start.
TransportChoice makeUsbTransport();

}  // namespace qv8dfu
