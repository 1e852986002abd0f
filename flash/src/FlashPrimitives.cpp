// SPDX-License-Identifier: MIT
#include "flash/FlashPrimitives.h"

#include <algorithm>

#include "uQV8DFU.h"
#include "vondrel/Settings.h"

namespace flash {

using device::StatusCheck;

// 1 and 2 select their own erase block numbers. Any other value, 0 or 3 for example, selects the
// erase-all block number.
std::uint16_t eraseBlockNumber(std::uint8_t sector) {
    switch (sector) {
        case 1:
            return device::kEraseSector1Block;
        case 2:
            return device::kEraseSector2Block;
        default:
            return device::kEraseAllBlock;
    }
}

bool FlashPrimitives::EraseSector(std::uint8_t sector) {
    if (!session_.isOpen()) {
        return false;
    }
    // An erase is a download of the unlock key to the sector's erase block number, after checking
    // for dfuIDLE. The result is the busy time the device announced.
    std::optional<std::uint32_t> wait =
        download(vondrel::kEraseUnlockKey, eraseBlockNumber(sector), StatusCheck::Idle, kEraseWaitLimitMs);
    if (!wait) {
        return false;
    }
    // The device announces how long the erase takes; waiting in steps keeps the window painted, lets
    // the progress show that time, and notices a board that is unplugged meanwhile.
    auto steps = static_cast<int>(*wait / kWaitStepMs);
    events_.eraseWaitStarted(steps);
    for (int step = 1; step <= steps; ++step) {
        events_.eraseWaitStepStarting();
        clock_.Sleep(kWaitStepMs);
        events_.eraseWaitStepDone(step);
        // An unplugged board ends the wait early, and the status check that follows then reports
        // the loss.
        if (!session_.stillAttached()) {
            break;
        }
    }
    events_.eraseWaitEnded();

    // After the wait the device must be in dfuDNLOAD-IDLE. The abort leads it back to dfuIDLE, and
    // the last status read confirms that with status OK.
    if (!session_.check(StatusCheck::DownloadIdle) || !session_.abort()) {
        return false;
    }
    std::optional<DfuStatus> final = session_.readStatus();
    return final && device::isIdleAndOk(*final);
}

bool FlashPrimitives::ProgramBlock(const Block& data, std::uint16_t address, Readiness readiness) {
    if (!session_.isOpen()) {
        return false;
    }
    // With Readiness::Known, no status is read before the download.
    const auto before =
        readiness == Readiness::Check ? std::optional(StatusCheck::IdleOrDownloadIdle) : std::nullopt;
    std::optional<std::uint32_t> wait = download(data, address, before, kProgramWaitLimitMs);
    if (!wait) {
        return false;
    }
    waitInSteps(*wait);
    return session_.check(StatusCheck::DownloadIdle).has_value();
}

std::optional<std::uint32_t> FlashPrimitives::download(std::span<const std::uint8_t> data,
                                                       std::uint16_t blockNumber,
                                                       std::optional<device::StatusCheck> before,
                                                       std::uint32_t waitLimitMs) {
    if (before && !session_.check(*before)) {
        return std::nullopt;
    }
    if (!session_.dnload(data, blockNumber)) {
        return std::nullopt;
    }
    std::optional<DfuStatus> busy = session_.check(StatusCheck::DownloadBusy);
    if (!busy) {
        return std::nullopt;
    }
    // The dfuDNBUSY status carries the wait the device announces before it may be polled again.
    std::uint32_t wait = QVDFU_PollTimeout(&*busy);
    // A longer wait is told as a failure carrying both numbers, for example 5,000 ms announced
    // against the 1,000 ms block limit.
    if (wait > waitLimitMs) {
        session_.fail(device::UnreasonableWait{wait, waitLimitMs});
        return std::nullopt;
    }
    return wait;
}

void FlashPrimitives::waitInSteps(std::uint32_t milliseconds) {
    // Sleeps at least once: 0 ms for a wait of 0 ms.
    std::uint32_t left = milliseconds;
    // 250 ms runs as sleeps of 100, 100 and 50. Attachment is checked only while time is left, so
    // there is no check after the last step.
    do {
        std::uint32_t step = std::min(left, kWaitStepMs);
        clock_.Sleep(step);
        left -= step;
    } while (left > 0 && session_.stillAttached());
}

}  // namespace flash
