#include "flash/FlashPrimitives.h"

#include <optional>

#include "uQV8DFU.h"
#include "vondrel/Settings.h"

namespace flash {

using device::StatusCheck;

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
    if (!session_.isOpen() || !session_.check(StatusCheck::Idle)) {
        return false;
    }
    const auto& key = vondrel::kEraseUnlockKey;
    if (!session_.dnload(key, eraseBlockNumber(sector))) {
        return false;
    }
    std::optional<DfuStatus> busy = session_.check(StatusCheck::DownloadBusy);
    if (!busy) {
        return false;
    }
    // The device announces how long the erase takes; waiting in steps of 100 ms keeps the window
    // painted and lets the progress bar show that time.
    auto steps = static_cast<int>(QVDFU_PollTimeout(&*busy) / 100);
    window_.setProgressMax(steps);
    for (int step = 1; step <= steps; ++step) {
        window_.Update();
        clock_.Sleep(100);
        window_.setProgressPosition(step);
    }
    window_.setProgressPosition(0);

    if (!session_.check(StatusCheck::DownloadIdle) || !session_.abort()) {
        return false;
    }
    std::optional<DfuStatus> final = session_.readStatus();
    return final && device::isIdleAndOk(*final);
}

bool FlashPrimitives::ProgramBlock(const Block& data, std::uint16_t address) {
    if (!session_.isOpen() || !session_.check(StatusCheck::IdleOrDownloadIdle)) {
        return false;
    }
    if (!session_.dnload(data, address)) {
        return false;
    }
    std::optional<DfuStatus> busy = session_.check(StatusCheck::DownloadBusy);
    if (!busy) {
        return false;
    }
    clock_.Sleep(QVDFU_PollTimeout(&*busy));
    return session_.check(StatusCheck::DownloadIdle).has_value();
}

}  // namespace flash
