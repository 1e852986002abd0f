// SPDX-License-Identifier: MIT
#include "device/DeviceSession.h"

#include "device/Reporting.h"

namespace device {
namespace {

// What a check accepts (with bStatus 0) and the two lines it shows otherwise.
struct CheckRule {
    std::uint8_t acceptedState;
    std::uint8_t alsoAcceptedState;
    const char* line1;
    const char* line2;
};

CheckRule ruleOf(StatusCheck check) {
    switch (check) {
        case StatusCheck::Idle:
            return {dfuIDLE, dfuIDLE, "Error: State or Status are not correct.", "(must be IDLE/OK)"};
        case StatusCheck::IdleOrDownloadIdle:
            return {dfuIDLE, dfuDNLOAD_IDLE, "Error: State or Status are not correct.",
                    "(must be IDLE or DOWNLOAD_IDLE/OK)"};
        case StatusCheck::DownloadBusy:
            return {dfuDNBUSY, dfuDNBUSY, "Error: State or Status are not correct.",
                    "(must be DOWNLOAD_BUSY/OK)"};
        case StatusCheck::DownloadIdle:
            return {dfuDNLOAD_IDLE, dfuDNLOAD_IDLE, "Error: State or Status are not OK.",
                    "(must be DOWNLOAD_IDLE/OK)"};
    }
    return {};
}

}  // namespace

bool isIdleAndOk(const DfuStatus& status) {
    return status.bStatus == DFU_STATUS_OK && status.bState == dfuIDLE;
}

bool DeviceSession::open(std::uint32_t deviceIndex) {
    return handleResult(device_.open(deviceIndex));
}

bool DeviceSession::openSelectedDevice() {
    int row = window_.selectedDeviceRow();
    return row >= 0 && open(window_.deviceIndexOfRow(row));
}

void DeviceSession::CloseDevice() {
    if (!isOpen()) {
        return;
    }
    closeWasLastCall_ = true;
    if (dfu::Result result = device_.close(); !result) {
        showFailedCall(window_, result);
    }
}

void DeviceSession::closeSilently() {
    if (isOpen()) {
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
    return status && isIdleAndOk(*status);
}

std::optional<DfuStatus> DeviceSession::readStatus() {
    DfuStatus status{};
    if (!handleResult(device_.getStatus(status))) {
        return std::nullopt;
    }
    return status;
}

std::optional<DfuStatus> DeviceSession::check(StatusCheck check) {
    std::optional<DfuStatus> status = readStatus();
    if (!status) {
        return std::nullopt;
    }
    CheckRule rule = ruleOf(check);
    bool accepted = status->bState == rule.acceptedState || status->bState == rule.alsoAcceptedState;
    if (status->bStatus != DFU_STATUS_OK || !accepted) {
        showMessages(window_, rule.line1, rule.line2);
        CloseDevice();
        return std::nullopt;
    }
    return status;
}

bool DeviceSession::upload(std::span<std::uint8_t> buffer, std::uint16_t blockNumber) {
    return handleResult(device_.upload(buffer, blockNumber));
}

bool DeviceSession::dnload(std::span<const std::uint8_t> data, std::uint16_t blockNumber) {
    return handleResult(device_.dnload(data, blockNumber));
}

bool DeviceSession::abort() {
    return handleResult(device_.abort());
}

bool DeviceSession::clrStatus() {
    return handleResult(device_.clrStatus());
}

bool DeviceSession::handleResult(const dfu::Result& result) {
    closeWasLastCall_ = false;
    if (result) {
        return true;
    }
    showFailedCall(window_, result);
    CloseDevice();
    return false;
}

}  // namespace device
