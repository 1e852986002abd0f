// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "qv8dfu/Transport.h"

namespace qv8dfu::webusb {

// A device opened through WebUSB with its DFU interface claimed. The interface is released and the
// device closed by close() or, failing that, by the destructor.
class WebUsbConnection final : public Connection {
  public:
    // Opens the device (unless it is open already, for a descriptor read) and claims the interface.
    static TransportError open(DeviceKey device, std::uint8_t interfaceNumber,
                               std::unique_ptr<Connection>& connection);

    ~WebUsbConnection() override;

    TransferResult controlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data) override;
    TransportError close() override;
    bool gone() const override;

  private:
    WebUsbConnection(DeviceKey device, std::uint8_t interfaceNumber);

    DeviceKey device_;
    std::uint8_t interfaceNumber_;
    bool open_ = true;
};

}  // namespace qv8dfu::webusb
