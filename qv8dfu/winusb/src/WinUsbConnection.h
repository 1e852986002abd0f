// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "AttachedDevice.h"
#include "WinUsbSession.h"
#include "qv8dfu/Transport.h"

namespace qv8dfu::winusb {

// An opened device whose DFU interface WinUSB holds. Closed by close() or, failing that, the destructor.
class WinUsbConnection final : public Connection {
  public:
    WinUsbConnection(std::shared_ptr<WinUsbSystem> system, std::shared_ptr<AttachedDevice> device,
                     std::shared_ptr<WinUsbSession> session);
    ~WinUsbConnection() override;

    TransferResult controlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data) override;
    TransportError close() override;
    bool gone() const override { return device_->hasLeft(*system_); }

  private:
    std::shared_ptr<WinUsbSystem> system_;
    std::shared_ptr<AttachedDevice> device_;
    std::shared_ptr<WinUsbSession> session_;
};

}  // namespace qv8dfu::winusb
