/*
 * Connection owns the raw library handle and the window and runs every step on the one open
 * device: opening the device at the selected row, closing it, bringing it to dfuIDLE, and reading
 * and checking its status. Each library code passes through succeeded, which shows a failure in
 * the window's two lines and then closes the device. check adds a comparison against the rule for
 * its StatusCheck, and on a mismatch it shows that rule's lines and closes the device as well.
 * deviceHandle_ is the state every method shares; CloseDevice sets it to 0 only after a close that
 * succeeded.
 */
#include "device/Connection.h"

namespace device {
namespace {

// What a check accepts (with bStatus 0) and the two lines it shows otherwise.
struct CheckRule {
    // When a check accepts one state only, both fields hold that state.
    std::uint8_t acceptedState;
    std::uint8_t alsoAcceptedState;
    const char* line1;
    const char* line2;
};

// For example, IdleOrDownloadIdle accepts dfuIDLE or dfuDNLOAD_IDLE, while Idle repeats dfuIDLE in
// both fields.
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

bool Connection::open(std::uint32_t deviceIndex) {
    return succeeded(QVDFU_Open(deviceIndex, &deviceHandle_), LibraryCall::Open);
}

// A negative row means that nothing is selected. No open is tried and no message is shown; the
// result is just false.
bool Connection::openSelectedDevice() {
    int row = window_.selectedDeviceRow();
    return row >= 0 && open(window_.deviceIndexOfRow(row));
}

void Connection::CloseDevice() {
    if (deviceHandle_ == 0) {
        return;
    }
    // The library is given the handle's address and may write to it.
    std::uint32_t result = QVDFU_Close(&deviceHandle_);
    if (result == QVDFU_SUCCESS) {
        deviceHandle_ = 0;
    } else {
        showFailedCall(window_, LibraryCall::Close, result);
    }
}

// The close's result is not looked at and nothing is shown.
void Connection::closeSilently() {
    if (deviceHandle_ != 0) {
        QVDFU_Close(&deviceHandle_);
    }
}

bool Connection::EnterIdleState() {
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
    bool sent = status->bState == dfuERROR
                    ? succeeded(QVDFU_Clrstatus(&deviceHandle_), LibraryCall::Clrstatus)
                    : succeeded(QVDFU_Abort(&deviceHandle_), LibraryCall::Abort);
    // The failed request has already been shown and the device closed.
    if (!sent) {
        return false;
    }
    // If the device is still not idle and OK, the result is false with no message and the device
    // stays open.
    status = readStatus();
    return status && isIdleAndOk(*status);
}

std::optional<DfuStatus> Connection::readStatus() {
    // Zero-initialised so that the library fills a known buffer.
    DfuStatus status{};
    if (!succeeded(QVDFU_Getstatus(&deviceHandle_, &status), LibraryCall::Getstatus)) {
        return std::nullopt;
    }
    return status;
}

std::optional<DfuStatus> Connection::check(StatusCheck check) {
    std::optional<DfuStatus> status = readStatus();
    if (!status) {
        return std::nullopt;
    }
    CheckRule rule = ruleOf(check);
    bool accepted = status->bState == rule.acceptedState || status->bState == rule.alsoAcceptedState;
    // A non-zero bStatus fails the check even in an accepted state.
    if (status->bStatus != DFU_STATUS_OK || !accepted) {
        showMessages(window_, rule.line1, rule.line2);
        // The rule's lines are set first, then the close; a failed close replaces them with its
        // own message.
        CloseDevice();
        return std::nullopt;
    }
    return status;
}

bool Connection::succeeded(std::uint32_t result, LibraryCall call) {
    if (result == QVDFU_SUCCESS) {
        return true;
    }
    showFailedCall(window_, call, result);
    // After a failed close, CloseDevice is not called a second time.
    if (call != LibraryCall::Close) {
        CloseDevice();
    }
    return false;
}

}  // namespace device
