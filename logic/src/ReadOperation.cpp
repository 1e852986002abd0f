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
    KeptLines& window = context_.window;
    if (!sectorTickedOrSaySo(window)) {
        return;
    }
    OperationScope scope(context_);
    if (!scope.openSelectedDevice()) {
        return;
    }
    if (!context_.session.EnterIdleState()) {
        context_.reporter.showOperationLines({"Error: Cannot go in DFU_IDLE state.", ""});
        return;
    }
    std::optional<std::string> fileName = window.runSaveDialog();
    if (!fileName) {
        showMessages(window, "Please select a file first.");
        return;
    }
    auto image = std::make_unique<srec::FlashImage>();
    image->fill(0xFF);
    const std::vector<device::SectorRange> sectors = tickedSectors(window, context_.state);
    flash::Flasher flasher(context_.session, context_.clock, context_.reporter);
    if (flasher.readSectors(sectors, *image).end != flash::End::Completed) {
        return;
    }
    showMessages(window, "Saving into S19 file...");
    const SavedRange range = savedRange(sectors);
    srec::WriteS19File(*image, *fileName, range.start, range.length);
    window.setMessage2("OK !");
    scope.succeeded();
}

}  // namespace logic
