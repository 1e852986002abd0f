// SPDX-License-Identifier: MIT
#include "DfuRequests.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ResultCodes.h"

namespace qv8dfu {

std::uint32_t DfuInterface::upload(std::uint16_t blockNumber, std::span<std::uint8_t> buffer) {
    // The buffer is the receive span, so wLength is buffer.size(); a device that sends fewer bytes
    // than that gives QVDFU_ERROR_SHORT_TRANSFER.
    return transfer(dfu::kRequestTypeIn, dfu::DFU_UPLOAD, blockNumber, buffer);
}

std::uint32_t DfuInterface::dnload(std::uint16_t blockNumber, std::span<const std::uint8_t> data) {
    // The transport takes one buffer for both directions; an outgoing request only reads it.
    std::array<std::uint8_t, QVDFU_MAX_TRANSFER> copy{};
    // data.size() must be at most QVDFU_MAX_TRANSFER for the copy to fit; Library::dnload admits
    // only lengths from 1 up to that limit before it gets here.
    std::copy(data.begin(), data.end(), copy.begin());
    return transfer(dfu::kRequestTypeOut, dfu::DFU_DNLOAD, blockNumber, std::span(copy).first(data.size()));
}

std::uint32_t DfuInterface::getstatus(DfuStatus& status) {
    std::array<std::uint8_t, dfu::kStatusLength> payload{};
    std::uint32_t result = transfer(dfu::kRequestTypeIn, dfu::DFU_GETSTATUS, 0, payload);
    if (result == QVDFU_SUCCESS) {
        // The status is copied only on success, so a failed or short request leaves the caller's
        // status as it was.
        std::memcpy(&status, payload.data(), payload.size());
    }
    return result;
}

std::uint32_t DfuInterface::clrstatus() {
    // There is no data stage: with an empty span wLength is 0, and moving 0 bytes counts as
    // success.
    return transfer(dfu::kRequestTypeOut, dfu::DFU_CLRSTATUS, 0, {});
}

std::uint32_t DfuInterface::abort() {
    return transfer(dfu::kRequestTypeOut, dfu::DFU_ABORT, 0, {});
}

std::uint32_t DfuInterface::transfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                     std::span<std::uint8_t> data) {
    SetupPacket setup{requestType, request, value, interfaceNumber_, static_cast<std::uint16_t>(data.size())};
    TransferResult result = connection_.controlTransfer(setup, data);
    if (result.error != TransportError::None) {
        return resultCode(result.error, DeviceRole::Open);
    }
    // With 8 bytes asked for, 8 moved gives QVDFU_SUCCESS and 5 moved gives
    // QVDFU_ERROR_SHORT_TRANSFER.
    return result.transferred < data.size() ? QVDFU_ERROR_SHORT_TRANSFER : QVDFU_SUCCESS;
}

}  // namespace qv8dfu
