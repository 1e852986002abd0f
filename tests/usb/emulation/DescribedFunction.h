// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "EmulatedFunction.h"

namespace vondrel::usbemu {

// An emulated function that answers the standard requests a host sends to endpoint 0 (GET_DESCRIPTOR
// for the device, configuration and string descriptors) from its descriptors and a string table, and
// hands every class request to classRequest().
class DescribedFunction : public EmulatedFunction {
  public:
    // strings: string descriptor index to text (ASCII); index 0, the language table, is built in
    // (US English only).
    DescribedFunction(std::vector<std::uint8_t> descriptors, std::map<std::uint8_t, std::string> strings);

    std::vector<std::uint8_t> descriptors() const override { return descriptors_; }
    ControlReply control(const SetupPacket& setup, std::span<const std::uint8_t> dataOut) final;

  protected:
    virtual ControlReply classRequest(const SetupPacket& setup, std::span<const std::uint8_t> dataOut) = 0;

  private:
    ControlReply getDescriptor(const SetupPacket& setup) const;

    std::vector<std::uint8_t> descriptors_;
    std::map<std::uint8_t, std::string> strings_;
};

// The descriptors of a device in DFU mode: the device descriptor, one configuration with one DFU
// interface (class FEh, subclass 01h, protocol 02h, USB DFU 1.0 section 4.2.3) and its DFU functional
// descriptor (transfer size 8). iProduct is 1, iInterface 2.
std::vector<std::uint8_t> dfuModeDescriptors(std::uint16_t vendorId, std::uint16_t productId);

}  // namespace vondrel::usbemu
