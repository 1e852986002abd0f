// SPDX-License-Identifier: MIT
#include "logic/ReadOperation.h"

#include <memory>

#include "flash/Flasher.h"
#include "logic/OperationScope.h"
#include "logic/Reporting.h"
#include "srec/S19Writer.h"

namespace logic {
namespace {

struct SavedRange {
    std::uint16_t start;
    std::uint16_t length;
};

// The range that was read. Sector 2 ends where sector 1 begins, so the sectors read are one range from
// the first one's start (16-bit sum of their sizes).
SavedRange savedRange(const std::vector<device::SectorRange>& sectors) {
    SavedRange range{sectors.back().start, 0};
    for (const device::SectorRange& sector : sectors) {
        range.length = static_cast<std::uint16_t>(range.length + sector.size);
    }
    return range;
}

}  // namespace

void ReadOperation::BtnReadClick() {
    if (!sectorTickedOrSaySo(window_)) {
        return;
    }
    OperationScope scope(devices_, session_, reporter_, window_);
    if (!scope.openSelectedDevice(window_)) {
        return;
    }
    if (!session_.EnterIdleState()) {
        reporter_.showOperationLines({"Error: Cannot go in DFU_IDLE state.", ""});
        return;
    }
    std::optional<std::string> fileName = window_.runSaveDialog();
    if (!fileName) {
        showMessages(window_, "Please select a file first.");
        return;
    }
    auto image = std::make_unique<srec::FlashImage>();
    image->fill(0xFF);
    const std::vector<device::SectorRange> sectors = tickedSectors(window_, state_);
    flash::Flasher flasher(session_, clock_, reporter_);
    if (flasher.readSectors(sectors, *image).end != flash::End::Completed) {
        return;
    }
    showMessages(window_, "Saving into S19 file...");
    const SavedRange range = savedRange(sectors);
    srec::WriteS19File(*image, *fileName, range.start, range.length);
    window_.setMessage2("OK !");
    scope.succeeded();
}

}  // namespace logic
