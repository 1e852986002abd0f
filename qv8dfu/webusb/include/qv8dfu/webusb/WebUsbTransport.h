// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qv8dfu/Transport.h"

namespace qv8dfu::webusb {

// The transport for real devices in a web browser: WebUSB, compiled to WebAssembly with the library.
//
// The devices are those that the page may use: the ones its user granted it (or a policy of the
// browser did); the library keeps those with a DFU interface. Device order: the order in which the
// page first saw them. Device keys: a counter of the browser's side, never given to another device.
//
// WebUSB gives no raw descriptors: they are read from the device with GET_DESCRIPTOR requests, the
// device and configuration descriptors once while it stays attached. A device that no connection holds
// is opened for the read and closed after it. WebUSB tells nobody where a device is plugged in, so there
// is no port path.
//
// The browser's answers are promises: each call waits for its promise through Asyncify, so a page makes
// one library call at a time (and each as an asynchronous call of the module).
class WebUsbTransport final : public Transport {
  public:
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
    ~WebUsbTransport() override;

  private:
    // The descriptors that do not change while a device stays attached.
    struct Described {
        std::array<std::uint8_t, 18> device{};
        std::vector<std::uint8_t> configuration;
    };

    TransportError described(DeviceKey device, const Described*& found);
    static void onBrowserChange(void* transport, int arrived);

    std::map<DeviceKey, Described> described_;
    HotplugCallback onChange_;
};

}  // namespace qv8dfu::webusb

namespace qv8dfu {

// The transport for real devices, for the library: WebUSB, or the reason why the page has none.
TransportChoice makeWebUsbTransport();

}  // namespace qv8dfu
