// SPDX-License-Identifier: MIT
#include "logic/WriteOperation.h"

#include <memory>

#include "flash/Flasher.h"
#include "flash/WritePlan.h"
#include "logic/OperationScope.h"
#include "logic/Reporting.h"
#include "srec/S19Reader.h"

namespace logic {
namespace {

// The reader's format faults, each in a modal error box.
class ErrorBoxFaults final : public srec::FaultReporter {
  public:
    explicit ErrorBoxFaults(WindowPort& window) : window_(window) {}
    void showFault(const std::string& message) override { window_.showErrorBox(message); }

  private:
    WindowPort& window_;
};

}  // namespace

void WriteOperation::BtnWriteClick() {
    if (!sectorTickedOrSaySo(window_)) {
        return;
    }
    OperationScope scope(devices_, session_, reporter_, window_);
    if (!scope.openSelectedDevice(window_)) {
        return;
    }
    std::optional<std::string> fileName = window_.runOpenDialog();
    if (!fileName) {
        showMessages(window_, "Error: Cannot open the S19 file.");
        return;
    }
    auto image = std::make_unique<srec::FlashImage>();
    ErrorBoxFaults faults(window_);
    if (!srec::ReadS19File(*image, *fileName, faults)) {
        showMessages(window_, "Error: Cannot read the S19 file.");
        return;
    }
    const std::vector<device::SectorRange> sectors = tickedSectors(window_, state_);
    flash::Flasher flasher(session_, clock_, reporter_);
    const flash::WriteOutcome outcome = flasher.write(flash::planWrite(sectors, *image), *image);
    reporter_.showWriteEnd(outcome);
    if (outcome.end == flash::End::Completed && outcome.eraseFailed.empty()) {
        scope.succeeded();
    }
}

}  // namespace logic
