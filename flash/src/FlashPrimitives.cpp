#include "flash/FlashPrimitives.h"

#include <algorithm>
#include <optional>
#include <string>

#include "uQV8DFU.h"
#include "vondrel/Settings.h"

namespace flash {

using device::LibraryCall;
using device::StatusCheck;

std::uint16_t eraseBlockNumber(std::uint8_t sector) {
    switch (sector) {
        case 1:
            return 0xFFFE;
        case 2:
            return 0xFFFD;
        default:
            return 0xFFFF;
    }
}

bool FlashPrimitives::EraseSector(std::uint8_t sector) {
    if (!connection_.isOpen() || !connection_.check(StatusCheck::Idle)) {
        return false;
    }
    const auto& key = vondrel::kEraseUnlockKey;
    if (!connection_.succeeded(
            QVDFU_Dnload(connection_.handle(), key.data(), key.size(), eraseBlockNumber(sector)),
            LibraryCall::Dnload)) {
        return false;
    }
    std::optional<DfuStatus> busy = connection_.check(StatusCheck::DownloadBusy);
    if (!busy) {
        return false;
    }
    std::optional<std::uint32_t> wait = announcedWait(*busy, kEraseWaitLimitMs);
    if (!wait) {
        return false;
    }
    // The device announces how long the erase takes; waiting in steps keeps the window painted, lets
    // the progress bar show that time, and notices a board that is unplugged meanwhile.
    auto steps = static_cast<int>(*wait / kWaitStepMs);
    window_.setProgressMax(steps);
    for (int step = 1; step <= steps; ++step) {
        window_.Update();
        clock_.Sleep(kWaitStepMs);
        window_.setProgressPosition(step);
        if (!stillAttached()) {
            break;
        }
    }
    window_.setProgressPosition(0);

    if (!connection_.check(StatusCheck::DownloadIdle) ||
        !connection_.succeeded(QVDFU_Abort(connection_.handle()), LibraryCall::Abort)) {
        return false;
    }
    std::optional<DfuStatus> final = connection_.readStatus();
    return final && device::isIdleAndOk(*final);
}

bool FlashPrimitives::ProgramBlock(const Block& data, std::uint16_t address) {
    if (!connection_.isOpen() || !connection_.check(StatusCheck::IdleOrDownloadIdle)) {
        return false;
    }
    if (!connection_.succeeded(QVDFU_Dnload(connection_.handle(), data.data(), device::kBlockSize, address),
                               LibraryCall::Dnload)) {
        return false;
    }
    std::optional<DfuStatus> busy = connection_.check(StatusCheck::DownloadBusy);
    if (!busy) {
        return false;
    }
    std::optional<std::uint32_t> wait = announcedWait(*busy, kProgramWaitLimitMs);
    if (!wait) {
        return false;
    }
    waitInSteps(*wait);
    return connection_.check(StatusCheck::DownloadIdle).has_value();
}

std::optional<std::uint32_t> FlashPrimitives::announcedWait(const DfuStatus& busy, std::uint32_t limitMs) {
    std::uint32_t wait = QVDFU_PollTimeout(&busy);
    if (wait <= limitMs) {
        return wait;
    }
    device::showMessages(window_, "Error: The device asked for an unreasonable wait.",
                         "(bwPollTimeout = " + std::to_string(wait) + " ms)");
    connection_.CloseDevice();
    return std::nullopt;
}

bool FlashPrimitives::stillAttached() {
    return QVDFU_CheckAttached(connection_.handle()) != QVDFU_ERROR_DEVICE_GONE;
}

void FlashPrimitives::waitInSteps(std::uint32_t milliseconds) {
    // Sleeps at least once: 0 ms for a wait of 0 ms.
    std::uint32_t left = milliseconds;
    do {
        std::uint32_t step = std::min(left, kWaitStepMs);
        clock_.Sleep(step);
        left -= step;
    } while (left > 0 && stillAttached());
}

}  // namespace flash
