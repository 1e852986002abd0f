// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "qv8dfu/Transport.h"
#include "qv8dfu/usb/DepartureMarks.h"
#include "qv8dfu/usb/LibusbHandles.h"

namespace qv8dfu::usb {

// An opened device with its DFU interface claimed. The interface is released and the device closed by
// close() or, failing that, by the destructor.
class UsbConnection final : public Connection {
  public:
    // Opens the device, lets libusb detach a kernel driver from the interface while it is claimed (and
    // attach it again afterwards), and claims the interface.
    // departure is set once the hot-plug watcher has seen the device leave.
    static TransportError open(libusb_device* device, std::uint8_t interfaceNumber,
                               DepartureMarks::Mark departure, std::unique_ptr<Connection>& connection);

    ~UsbConnection() override;

    TransferResult controlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data) override;
    TransportError close() override;
    bool gone() const override { return *departure_; }

  private:
    UsbConnection(HandlePtr handle, std::uint8_t interfaceNumber, DepartureMarks::Mark departure);

    HandlePtr handle_;
    std::uint8_t interfaceNumber_;
    DepartureMarks::Mark departure_;
};

}  // namespace qv8dfu::usb
