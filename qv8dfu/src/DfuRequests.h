// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "qv8dfu/Transport.h"
#include "uQV8DFU.h"

// The DFU 1.0 class requests, encoded once for every transport. Each function sends one request to the
// DFU interface of an open device and returns a result code of uQV8DFU.h.
namespace qv8dfu {

class DfuInterface {
  public:
    DfuInterface(Connection& connection, std::uint8_t interfaceNumber)
        : connection_(connection), interfaceNumber_(interfaceNumber) {}

    // DFU_UPLOAD (section 6.2): buffer.size() bytes of block blockNumber.
    std::uint32_t upload(std::uint16_t blockNumber, std::span<std::uint8_t> buffer);
    // DFU_DNLOAD (section 6.1.1): the data as block blockNumber.
    std::uint32_t dnload(std::uint16_t blockNumber, std::span<const std::uint8_t> data);
    // DFU_GETSTATUS (section 6.1.2).
    std::uint32_t getstatus(DfuStatus& status);
    // DFU_CLRSTATUS (section 6.1.3).
    std::uint32_t clrstatus();
    // DFU_ABORT (section 6.1.5).
    std::uint32_t abort();

  private:
    // Sends the request with wIndex = the DFU interface and wLength = data.size(); a transfer that moves
    // fewer bytes than that is a short transfer.
    std::uint32_t transfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                           std::span<std::uint8_t> data);

    Connection& connection_;
    std::uint8_t interfaceNumber_;
};

}  // namespace qv8dfu
