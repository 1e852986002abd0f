// SPDX-License-Identifier: MIT
#include "flash/ReadOperation.h"

#include <algorithm>
#include <memory>

#include "device/Reporting.h"
#include "flash/FlashPrimitives.h"
#include "flash/OperationScope.h"
#include "flash/SectorPhase.h"
#include "srec/S19Writer.h"

namespace flash {

using device::Sector;

namespace {

// A flash address and a byte count, as handed to WriteS19File.
struct SavedRange {
    std::uint16_t start;
    std::uint16_t length;
};

// The range that was read. Sector 2 ends where sector 1 begins, so both sectors are one range from the
// start of sector 2.
SavedRange savedRange(bool sector1, bool sector2, const device::ProgramState& state) {
    // The sum is narrowed to 16 bits, so Sector2Size plus kSector1Size must not exceed 0xFFFF for
    // the length to be exact.
    if (sector1 && sector2) {
        return {state.Sector2Start, static_cast<std::uint16_t>(state.Sector2Size + device::kSector1Size)};
    }
    if (sector1) {
        return {device::kSector1Start, device::kSector1Size};
    }
    // This branch is also reached when neither box is ticked; BtnReadClick avoids that with
    // sectorTickedOrSaySo.
    return {state.Sector2Start, state.Sector2Size};
}

const char* readingText(Sector sector) {
    return sector == Sector::One ? "Reading Sector 1..." : "Reading Sector 2...";
}

}  // namespace

// The device is opened and made idle before the save dialog runs, so a cancelled dialog still
// costs an open.
void ReadOperation::BtnReadClick() {
    if (!sectorTickedOrSaySo(window_)) {
        return;
    }
    OperationScope scope(devices_, session_);
    if (!scope.openSelectedDevice()) {
        return;
    }
    if (!session_.EnterIdleState()) {
        device::showMessages(window_, "Error: Cannot go in DFU_IDLE state.");
        return;
    }
    std::optional<std::string> fileName = window_.runSaveDialog();
    if (!fileName) {
        device::showMessages(window_, "Please select a file first.");
        return;
    }
    auto image = std::make_unique<srec::FlashImage>();
    // Bytes of unticked sectors stay 0xFF, the value the write side treats as blank.
    image->fill(0xFF);
    for (Sector sector : {Sector::One, Sector::Two}) {
        // A failed sector returns at once, so nothing is saved, not even a sector already read.
        if (window_.sectorTicked(sector) && !readSector(phaseOf(sector, state_), *image)) {
            return;
        }
    }
    device::showMessages(window_, "Saving into S19 file...");
    SavedRange range =
        savedRange(window_.sectorTicked(Sector::One), window_.sectorTicked(Sector::Two), state_);
    // The saved range is derived from the ticks as they stand after reading.
    srec::WriteS19File(*image, *fileName, range.start, range.length);
    window_.setMessage2("OK !");
}

bool ReadOperation::readSector(const SectorPhase& phase, srec::FlashImage& image) {
    device::showMessages(window_, readingText(phase.sector));
    // The lambda returns false on a failed upload. A false result from forEachBlock then skips
    // resetting the progress bar and finishing the phase.
    bool complete = forEachBlock(window_, phase, [&](std::uint16_t address) {
        Block block{};
        if (!session_.upload(block, address)) {
            return false;
        }
        std::ranges::copy(block, image.begin() + address);
        return true;
    });
    if (!complete) {
        return false;
    }
    window_.setProgressPosition(0);
    device::finishPhase(window_, clock_);
    return true;
}

}  // namespace flash
