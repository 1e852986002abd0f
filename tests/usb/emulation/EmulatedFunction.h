// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qv8dfu/UsbDfu.h"

// The device side of an emulated USB device: what answers the control transfers that arrive at its
// endpoint 0. The testbed turns usbdevfs URBs into calls of this interface.
namespace vondrel::usbemu {

// The 8-byte SETUP packet of a control transfer (USB 2.0, section 9.3), as the library and the simulated
// loader know it.
using SetupPacket = qv8dfu::SetupPacket;

// How the device answers one control transfer.
struct ControlReply {
    enum class Outcome {
        Complete,  // data stage done; for device-to-host transfers `data` holds what the device sent
        Stall,     // the device stalls endpoint 0
        NoAnswer,  // the device never completes the transfer: the host must time out and cancel it
        Gone,      // the device is unplugged while the transfer runs
    };
    Outcome outcome = Outcome::Complete;
    std::vector<std::uint8_t> data;

    static ControlReply complete(std::vector<std::uint8_t> bytes = {}) {
        return {Outcome::Complete, std::move(bytes)};
    }
    static ControlReply stall() { return {Outcome::Stall, {}}; }
};

class EmulatedFunction {
  public:
    virtual ~EmulatedFunction() = default;

    // The 18-byte device descriptor followed by the complete configuration descriptor (with its
    // interface, functional and endpoint descriptors), as the kernel exposes them in sysfs.
    virtual std::vector<std::uint8_t> descriptors() const = 0;

    // One control transfer. For host-to-device transfers `dataOut` holds the data stage.
    virtual ControlReply control(const SetupPacket& setup, std::span<const std::uint8_t> dataOut) = 0;
};

}  // namespace vondrel::usbemu
