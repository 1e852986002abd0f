// SPDX-License-Identifier: MIT
#include "logic/ReadOperation.h"

#include <memory>

#include "flash/Jobs.h"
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

// The Read's steps in the engine's read job: the save dialog once the device is idle, and the save of
// what was read while the device is still open.
class ReadSteps final : public flash::JobSteps<flash::ReadOutcome> {
  public:
    ReadSteps(const OperationContext& context, OperationScope& scope, const srec::FlashImage& image,
              const std::vector<device::SectorRange>& sectors)
        : context_(context), scope_(scope), image_(image), sectors_(sectors) {}

    bool beforeWork() override {
        fileName_ = context_.window.runSaveDialog();
        if (!fileName_) {
            showMessages(context_.window, "Please select a file first.");
            return false;
        }
        return true;
    }

    void workEnded(const flash::ReadOutcome& outcome) override {
        if (flash::stoppedAt(outcome.stoppedAt, flash::Step::GettingIdle)) {
            context_.reporter.showNotIdle();
            return;
        }
        if (outcome.end != flash::End::Completed) {
            return;
        }
        showMessages(context_.window, "Saving into S19 file...");
        const SavedRange range = savedRange(sectors_);
        srec::WriteS19File(image_, *fileName_, range.start, range.length);
        context_.window.setMessage2("OK !");
        scope_.succeeded();
    }

  private:
    const OperationContext& context_;
    OperationScope& scope_;
    const srec::FlashImage& image_;
    const std::vector<device::SectorRange>& sectors_;
    std::optional<std::string> fileName_;
};

}  // namespace

void ReadOperation::BtnReadClick() {
    KeptLines& window = context_.window;
    if (!sectorTickedOrSaySo(window)) {
        return;
    }
    OperationScope scope(context_);
    const std::optional<flash::Opener> device = selectedDevice(window);
    if (!device) {
        return;
    }
    auto image = std::make_unique<srec::FlashImage>();
    image->fill(0xFF);
    // The list is held and a dialog is modal: the ticks and the sector map stay as they are meanwhile.
    const std::vector<device::SectorRange> sectors = tickedSectors(window, context_.state);
    ReadSteps steps(context_, scope, *image, sectors);
    context_.jobs.read(*device, sectors, *image, steps);
}

}  // namespace logic
