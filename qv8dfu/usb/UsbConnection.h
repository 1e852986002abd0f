#pragma once

#include <cstdint>

#include "LibusbHandles.h"
#include "Transport.h"

namespace qv8dfu::usb {

// An opened device with its DFU interface claimed. The interface is released and the device closed by
// close() or, failing that, by the destructor.
class UsbConnection final : public Connection {
  public:
    // Opens the device, lets libusb detach a kernel driver from the interface while it is claimed (and
    // attach it again afterwards), and claims the interface.
    static TransportError open(libusb_device* device, std::uint8_t interfaceNumber,
                               std::unique_ptr<Connection>& connection);

    ~UsbConnection() override;

    TransferResult controlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data) override;
    TransportError close() override;

  private:
    UsbConnection(HandlePtr handle, std::uint8_t interfaceNumber);

    HandlePtr handle_;
    std::uint8_t interfaceNumber_;
};

}  // namespace qv8dfu::usb
