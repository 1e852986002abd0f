// SPDX-License-Identifier: MIT
#include "device/DeviceSession.h"

namespace device {
namespace {

// Whether a status passes a check: bStatus 0 and one of the states that the check accepts.
bool passes(StatusCheck check, const DfuStatus& status) {
    // bStatus is tested first, so a non-zero status fails every check whatever the state.
    if (status.bStatus != DFU_STATUS_OK) {
        return false;
    }
    switch (check) {
        case StatusCheck::Idle:
            return status.bState == dfuIDLE;
        case StatusCheck::IdleOrDownloadIdle:
            return status.bState == dfuIDLE || status.bState == dfuDNLOAD_IDLE;
        case StatusCheck::DownloadBusy:
            return status.bState == dfuDNBUSY;
        case StatusCheck::DownloadIdle:
            return status.bState == dfuDNLOAD_IDLE;
    }
    return false;
}

}  // namespace

bool isIdleAndOk(const DfuStatus& status) {
    return status.bStatus == DFU_STATUS_OK && status.bState == dfuIDLE;
}

bool DeviceSession::open(std::uint32_t deviceIndex) {
    // On failure, succeeded records it, tells it and calls CloseDevice, which returns at once if
    // the open left the device closed.
    return succeeded(device_.open(deviceIndex));
}

void DeviceSession::CloseDevice() {
    if (!isOpen()) {
        return;
    }
    // This is set before the close, even one that fails, so that CloseDeviceOnExit does not close
    // a second time.
    closeWasLastCall_ = true;
    if (dfu::Result result = device_.close(); !result) {
        // A failed close goes to closeFailed, not to fail, so firstFailure_ is left as it is.
        events_.closeFailed(result);
    }
}

void DeviceSession::closeSilently() {
    if (isOpen()) {
        // The close's answer is ignored. Neither closeWasLastCall_ nor the events are touched.
        device_.close();
        device_.release();
    }
}

bool DeviceSession::EnterIdleState() {
    if (!isOpen()) {
        return false;
    }
    std::optional<DfuStatus> status = readStatus();
    if (!status) {
        return false;
    }
    if (isIdleAndOk(*status)) {
        return true;
    }
    // One request only: a clear leaves dfuERROR, an abort every other state (also dfuIDLE with a
    // failed status).
    bool sent = status->bState == dfuERROR ? clrStatus() : abort();
    if (!sent) {
        return false;
    }
    status = readStatus();
    // When the device is still not idle, the result is false, nothing is told, and the device
    // stays open.
    return status && isIdleAndOk(*status);
}

std::optional<DfuStatus> DeviceSession::readStatus() {
    DfuStatus status{};
    if (!succeeded(device_.getStatus(status))) {
        return std::nullopt;
    }
    return status;
}

std::optional<DfuStatus> DeviceSession::check(StatusCheck check) {
    std::optional<DfuStatus> status = readStatus();
    if (!status) {
        return std::nullopt;
    }
    if (!passes(check, *status)) {
        fail(CheckFailed{check, *status});
        return std::nullopt;
    }
    return status;
}

bool DeviceSession::upload(std::span<std::uint8_t> buffer, std::uint16_t blockNumber) {
    return succeeded(device_.upload(buffer, blockNumber));
}

bool DeviceSession::dnload(std::span<const std::uint8_t> data, std::uint16_t blockNumber) {
    return succeeded(device_.dnload(data, blockNumber));
}

bool DeviceSession::abort() {
    return succeeded(device_.abort());
}

bool DeviceSession::clrStatus() {
    return succeeded(device_.clrStatus());
}

void DeviceSession::fail(const Failure& failure) {
    // Only the first failure is kept. Later ones are told but do not replace it.
    if (!firstFailure_) {
        firstFailure_ = failure;
    }
    // The failure is told before the close, so events see it ahead of any closeFailed.
    events_.failed(failure);
    CloseDevice();
}

bool DeviceSession::succeeded(const dfu::Result& result) {
    // A request has just been sent, so this is cleared. If the request failed, fail's CloseDevice
    // sets it again.
    closeWasLastCall_ = false;
    if (result) {
        return true;
    }
    fail(CallFailed{result});
    return false;
}

}  // namespace device
